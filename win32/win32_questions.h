// The session's questions as Windows programs ask them: a task dialog with
// the session's own buttons for a question, a message box for an error and
// for the about box, and the common file dialogs.
#pragma once

#include <windows.h>

#include "session/questions.h"

namespace win32 {

class Win32Questions : public session::Questions {
public:
    // The boxes and dialogs belong to `owner`, which takes no input while one is open.
    void setOwner(HWND owner) { owner_ = owner; }

    session::Answer ask(const session::Message& message) override;
    std::optional<std::filesystem::path> chooseFile(const session::FileChoice& choice) override;

private:
    session::Answer askQuestion(const session::Message& message);

    HWND owner_ = nullptr;
};

// A dialog's filter as the common file dialogs take it: the description and
// the pattern, each ended by a null character, and one more at the end.
std::wstring filterText(const session::FileFilter& filter);

}  // namespace win32
