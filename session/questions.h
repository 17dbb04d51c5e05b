// What the session asks of the player through the window: a message box with
// buttons, or a file to open or save. Each window implements it with its
// toolkit's own boxes and dialogs; the tests answer from a table.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace session {

// The buttons of the program's boxes; their captions are the session's
// (buttonCaption), what each means is the toolkit's role for it.
enum class Answer { ok, yes, no, cancel, exportAll, closeWithoutExporting, replace, takeTheirs };

struct Message {
    // An error box, a question, or the about box (whose lines break only
    // where its text breaks them).
    enum class Kind { error, question, about };
    Kind kind;
    std::string caption;
    // Lines end in "\n"; the about text's in "\r".
    std::string text;
    std::vector<Answer> buttons;
    // What Enter and Escape answer.
    Answer defaultAnswer;
    Answer escapeAnswer;
};

// One file type of a file dialog: a '*', a fixed text, and maybe a '*' after
// it, as "*.c*" or "*.acf".
struct FileFilter {
    // What the player reads, such as "Car file (*.c*)".
    std::string description;
    std::string fixedText;
    bool anythingAfter = false;

    std::string pattern() const { return "*" + fixedText + (anythingAfter ? "*" : ""); }
    // Whether the dialog lists a file of this name.
    bool lists(std::string_view fileName) const;
};

struct FileChoice {
    enum class Mode { open, save };
    Mode mode;
    // The dialog's name on the window: "OpenDialog1" or "SaveDialog1".
    std::string dialogName;
    FileFilter filter;
    // Where the dialog opens: the game's folder.
    std::filesystem::path folder;
};

class Questions {
public:
    // Shows the box until the player presses one of its buttons.
    virtual Answer ask(const Message& message) = 0;
    // The full path of the chosen file, or nothing when the player cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileChoice& choice) = 0;

protected:
    ~Questions() = default;
};

}  // namespace session
