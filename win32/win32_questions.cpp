#include "win32/win32_questions.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "session/texts.h"
#include "win32/wide_text.h"

using session::Answer;
using session::Message;

namespace win32 {

namespace {

// A task dialog's button identifiers: the answers, after the system's IDs;
// the one Escape answers is IDCANCEL, which Escape and the close box press.
constexpr int FirstAnswerId = 100;

int buttonId(const Message& message, Answer answer) {
    return answer == message.escapeAnswer ? IDCANCEL : FirstAnswerId + static_cast<int>(answer);
}

// The about text breaks its lines with bare carriage returns.
std::wstring lineBreaksAsWindowsWrites(std::wstring_view text) {
    std::wstring lines;
    for (wchar_t character : text) {
        lines += character;
        if (character == L'\r') lines += L'\n';
    }
    return lines;
}

}  // namespace

Answer Win32Questions::ask(const Message& message) {
    switch (message.kind) {
    case Message::Kind::error:
        MessageBoxW(owner_, wide(message.text).c_str(), wide(message.caption).c_str(), MB_OK | MB_ICONERROR);
        return Answer::ok;
    case Message::Kind::about:
        // The about box stands on the screen's centre, so it has no owner; it
        // still keeps the window from input while it is open.
        MessageBoxW(nullptr, lineBreaksAsWindowsWrites(wide(message.text)).c_str(), wide(message.caption).c_str(),
                    MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
        return Answer::ok;
    case Message::Kind::question:
        return askQuestion(message);
    }
    return message.escapeAnswer;
}

Answer Win32Questions::askQuestion(const Message& message) {
    std::vector<std::wstring> captions;
    for (Answer answer : message.buttons) captions.push_back(wide(session::buttonCaption(answer)));
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (std::size_t k = 0; k < captions.size(); ++k)
        buttons.push_back({buttonId(message, message.buttons[k]), captions[k].c_str()});
    const std::wstring caption = wide(message.caption);
    const std::wstring text = wide(message.text);

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner_;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = text.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = buttonId(message, message.defaultAnswer);
    int pressed = IDCANCEL;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr)) || pressed == IDCANCEL)
        return message.escapeAnswer;
    return static_cast<Answer>(pressed - FirstAnswerId);
}

std::wstring filterText(const session::FileFilter& filter) {
    return wide(filter.description) + L'\0' + wide(filter.pattern()) + L'\0' + L'\0';
}

std::optional<std::filesystem::path> Win32Questions::chooseFile(const session::FileChoice& choice) {
    const bool open = choice.mode == session::FileChoice::Mode::open;
    const std::wstring filter = filterText(choice.filter);
    const std::wstring folder = choice.folder.wstring();
    // Room for the longest path Windows takes.
    std::wstring name(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = folder.c_str();
    // The session asks about replacing the final file itself, with its extension.
    dialog.Flags =
        OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | (open ? OFN_FILEMUSTEXIST : 0);
    if (!(open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog))) return std::nullopt;
    return std::filesystem::path(name.c_str());
}

}  // namespace win32
