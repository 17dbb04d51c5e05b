// The editor's one window on Windows: a dialog made from the template of
// the resource script, a view of the session. It passes on what the player
// does and shows what the session then holds; every rule and text is the
// session's, the window keeps only layout, fonts, keys, focus and what
// screen readers are told.
#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "cardata/car_fields.h"
#include "session/car_session.h"
#include "win32/resource.h"
#include "win32/win32_questions.h"

namespace win32 {

class CarWindow : private session::Questions {
public:
    // Works on the game in `gameFolder`, whatever the current folder. The
    // window is made hidden; the car table is read when it first becomes active.
    explicit CarWindow(const std::filesystem::path& gameFolder);
    ~CarWindow();
    CarWindow(const CarWindow&) = delete;
    CarWindow& operator=(const CarWindow&) = delete;

    // Null once the window is closed.
    HWND handle() const { return window_; }
    // Takes a message of the loop before it is dispatched: the window's own
    // keys first, then the dialog's (Tab, arrows, Enter). True when taken.
    bool takesMessage(MSG& message);

    const cardata::CarTable& carTable() const { return session_.table(); }
    // The questions go to `questions` from now on instead of the window's
    // own boxes and dialogs (dialogs()), as the tests answer them.
    void answerWith(session::Questions& questions) { questions_ = &questions; }
    session::Questions& dialogs() { return dialogs_; }

private:
    static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK fieldProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK memoProcedure(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void initialize();
    void command(int id, int notification, HWND control);
    bool notify(const NMHDR& header);
    void drawEntry(const DRAWITEMSTRUCT& item);
    void makeFonts();
    void nameForScreenReaders();

    // Every box and dialog shows the window as the session holds it then.
    session::Answer ask(const session::Message& message) override;
    std::optional<std::filesystem::path> chooseFile(const session::FileChoice& choice) override;

    // Shows what the session holds, each control changed only where it
    // differs; no change the window makes counts as the player's.
    void refresh();
    // Runs one of the session's operations and shows its outcome.
    template <typename Operation>
    void perform(Operation&& operation);
    void typed(HWND edit, cardata::CarField field);
    void left(HWND edit);
    void exportKeepingFocus(void (session::CarSession::*exportOperation)());
    void showListMenu(LPARAM at);
    void showFieldMenu(HWND edit, LPARAM at);
    HWND item(int id) const;

    struct NumberField {
        int edit;
        int upDown;
        cardata::CarField field;
    };
    static const NumberField numberFields[];
    const NumberField* numberField(HWND control) const;

    Win32Questions dialogs_;
    session::Questions* questions_ = &dialogs_;
    session::CarSession session_;
    HWND window_ = nullptr;
    HACCEL keys_ = nullptr;
    HFONT boldFont_ = nullptr;
    // The controls' handles, each looked up on first use.
    mutable std::array<HWND, IDC_LAST - IDC_FIRST + 1> controls_{};
    // The marks the list shows, one a car: whether it is changed.
    std::vector<bool> marked_;
    bool activated_ = false;
    bool refreshing_ = false;
};

// Passes a message of the loop on: to the window if it takes it, else as
// every Windows program does.
void deliver(CarWindow& window, MSG& message);

}  // namespace win32
