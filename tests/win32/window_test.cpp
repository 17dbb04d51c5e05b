// The Windows window in-process, headless on Wine's null graphics driver:
// keys go through the window's own message loop, the session's questions
// are answered from a table, and the real boxes and dialogs by a hook that
// presses their keys and buttons as they open.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleacc.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cardata/car_fields.h"
#include "session/texts.h"
#include "tests/plain_test_support.h"
#include "tests/table_questions.h"
#include "win32/car_window.h"
#include "win32/resource.h"
#include "win32/wide_text.h"

using namespace cardata;
using session::Answer;
using testsupport::knownTable;
using win32::wide;
using win32::windowText;

namespace fs = std::filesystem;

namespace {

// How long a test waits for what must come before it fails; on a busy
// machine Wine may be slow, it is never expected to take this long.
constexpr auto Patience = std::chrono::seconds(30);

// Hands every message waiting for the thread to the window's loop until
// `done` holds; false when it did not within Patience.
bool pumpUntil(win32::CarWindow& window, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    for (;;) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message != WM_QUIT) win32::deliver(window, message);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

// Every message posted so far handled: posted messages come in order, so
// when the marker posted last arrives, all before it have been handled.
void pump(win32::CarWindow& window) {
    bool marked = false;
    const UINT marker = RegisterWindowMessageW(L"vantorra window test: posted messages handled");
    PostThreadMessageW(GetCurrentThreadId(), marker, 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!marked && std::chrono::steady_clock::now() < deadline) {
        MSG message{};
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        if (message.message == marker && message.hwnd == nullptr)
            marked = true;
        else if (message.message != WM_QUIT)
            win32::deliver(window, message);
    }
    ASSERT_TRUE(marked);
}

// The keys held while a key is pressed, as the thread's keyboard state.
class KeysHeld {
public:
    explicit KeysHeld(std::initializer_list<BYTE> keys) : keys_(keys) { set(0x80); }
    ~KeysHeld() { set(0); }
    KeysHeld(const KeysHeld&) = delete;
    KeysHeld& operator=(const KeysHeld&) = delete;

private:
    void set(BYTE down) {
        BYTE state[256];
        GetKeyboardState(state);
        for (BYTE key : keys_) state[key] = down;
        SetKeyboardState(state);
    }
    std::vector<BYTE> keys_;
};

// A key pressed and released on the control with the focus, through the
// window's loop; `held` are the modifiers.
void press(win32::CarWindow& window, WORD key, std::initializer_list<BYTE> held = {}) {
    const KeysHeld modifiers(held);
    const bool alt = std::ranges::find(held, static_cast<BYTE>(VK_MENU)) != held.end();
    constexpr LPARAM AltContext = 1 << 29;
    const HWND focus = GetFocus();
    PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | (alt ? AltContext : 0));
    PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, key, 1 | (alt ? AltContext : 0) | 0xC0000000);
    pump(window);
}

// Characters typed on the control with the focus, each as the keyboard
// gives it after a key press.
void type(win32::CarWindow& window, std::wstring_view text) {
    for (wchar_t character : text) PostMessageW(GetFocus(), WM_CHAR, character, 1);
    pump(window);
}

// Answers the boxes and dialogs the thread opens, one a step, as they
// become active: what each shows is kept, then its step runs.
class BoxAnswers {
public:
    struct Seen {
        std::wstring caption;
        // The texts of its children in order: the message and the buttons.
        std::vector<std::wstring> texts;
    };
    using Step = std::function<void(HWND box)>;

    // Every window activated but `editor`.
    BoxAnswers(HWND editor, std::vector<Step> steps) : editor_(editor), steps_(std::move(steps)) {
        current_ = this;
        hook_ = SetWindowsHookExW(WH_CBT, activated, nullptr, GetCurrentThreadId());
    }
    ~BoxAnswers() {
        UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    std::vector<Seen> seen;
    bool allAnswered() const { return next_ == steps_.size(); }

private:
    static LRESULT CALLBACK activated(int code, WPARAM wParam, LPARAM lParam) {
        const auto box = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_ACTIVATE && current_ && box != current_->editor_) current_->answer(box);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void answer(HWND box) {
        if (std::ranges::find(answered_, box) != answered_.end()) return;
        answered_.push_back(box);
        Seen shown{windowText(box), {}};
        EnumChildWindows(
            box,
            [](HWND child, LPARAM texts) {
                if (const std::wstring text = windowText(child); !text.empty())
                    reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(text);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&shown.texts));
        seen.push_back(shown);
        if (next_ < steps_.size()) steps_[next_++](box);
    }

    static inline BoxAnswers* current_ = nullptr;
    HWND editor_;
    HHOOK hook_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<HWND> answered_;
};

// The steps: a key on the box, or a click on its button of that caption.
BoxAnswers::Step key(WORD key) {
    return [key](HWND box) {
        PostMessageW(box, WM_KEYDOWN, key, 1);
        PostMessageW(box, WM_KEYUP, key, 0xC0000001);
    };
}

BoxAnswers::Step click(std::string_view caption) {
    return [text = wide(caption)](HWND box) {
        struct Search {
            std::wstring text;
            HWND button = nullptr;
        } search{text};
        EnumChildWindows(
            box,
            [](HWND child, LPARAM found) {
                auto& search = *reinterpret_cast<Search*>(found);
                if (windowText(child) == search.text) search.button = child;
                return search.button ? FALSE : TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.button)
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(search.button));
    };
}

class WindowTest : public testing::Test {
protected:
    WindowTest() : folder_(scratch_.path()) {}

    // The window on `game` (none: no vnt.exe), started as the player sees it
    // start: shown, active, the table read.
    void open(const std::optional<CarTable>& game = knownTable(), const fs::path& gameFolder = {}) {
        if (!gameFolder.empty()) {
            folder_ = gameFolder;
            fs::create_directories(folder_);
        }
        if (game) {
            const testsupport::CurrentDirectory inGame(folder_);
            testsupport::writeGame(*game);
        }
        window_ = std::make_unique<win32::CarWindow>(folder_);
        window_->answerWith(questions);
        ShowWindow(window_->handle(), SW_SHOW);
        SetForegroundWindow(window_->handle());
        ASSERT_TRUE(pumpUntil(*window_, [&] { return entries() > 0 || !questions.asked.empty(); }));
    }

    HWND item(int id) const { return GetDlgItem(window_->handle(), id); }
    int entries() const { return static_cast<int>(SendMessageW(item(IDC_LISTBOX1), LB_GETCOUNT, 0, 0)); }
    std::wstring entryText(int car) const {
        std::wstring text(static_cast<std::size_t>(SendMessageW(item(IDC_LISTBOX1), LB_GETTEXTLEN, car, 0)), L'\0');
        SendMessageW(item(IDC_LISTBOX1), LB_GETTEXT, car, reinterpret_cast<LPARAM>(text.data()));
        return text;
    }
    std::wstring shown(int id) const { return windowText(item(id)); }
    unsigned stored(int car, CarField field) const { return readField(record(window_->carTable(), car), field); }
    void focus(int id) {
        SendMessageW(window_->handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(id)), TRUE);
        pump(*window_);
    }
    void clickButton(int id) {
        PostMessageW(window_->handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item(id)));
        pump(*window_);
    }
    void pickEntry(int car) {
        focus(IDC_LISTBOX1);
        SendMessageW(item(IDC_LISTBOX1), LB_SETCURSEL, car, 0);
        PostMessageW(window_->handle(), WM_COMMAND, MAKEWPARAM(IDC_LISTBOX1, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(item(IDC_LISTBOX1)));
        pump(*window_);
    }

    testsupport::TempFolder scratch_;
    fs::path folder_;
    testsupport::TableQuestions questions;
    std::unique_ptr<win32::CarWindow> window_;
};

TEST_F(WindowTest, StartShowsTheCarsAndTheFirstCarWithNoEntryPicked) {
    open();
    EXPECT_EQ(windowText(window_->handle()), wide(session::WindowCaption));
    ASSERT_EQ(entries(), CarCount);
    EXPECT_EQ(entryText(0), L"Car 00");
    EXPECT_EQ(entryText(33), L"Car 33");
    EXPECT_EQ(SendMessageW(item(IDC_LISTBOX1), LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(GetFocus(), item(IDC_LISTBOX1));
    const std::pair<int, std::wstring> fields[] = {
        {IDC_SPINEDIT1, L"3"},   {IDC_SPINEDIT2, L"100"},       {IDC_SPINEDIT3, L"6000"},     {IDC_SPINEDIT4, L"10"},
        {IDC_SPINEDIT5, L"50"},  {IDC_SPINEDIT6, L"90"},        {IDC_SPINEDIT7, L"130"},      {IDC_EDIT1, L"900"},
        {IDC_COMBOBOX1, L"FWD"}, {IDC_LABEL3, L"horse power:"}, {IDC_BUTTON6, L"export car"},
    };
    for (const auto& [id, text] : fields) EXPECT_EQ(shown(id), text) << id;
    EXPECT_TRUE(questions.asked.empty());
}

}  // namespace

int main(int argc, char** argv) {
    // As the program itself starts: COM for the dialogs and screen readers, the common controls.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
