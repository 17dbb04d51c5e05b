// The Windows window in-process, headless on Wine's null graphics driver:
// keys go through the window's own message loop, the session's questions
// are answered from a table, and the real boxes and dialogs by a hook that
// presses their keys and buttons as they open.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleacc.h>

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iostream>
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
using win32::utf8;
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

// Runs work when the thread's messages reach it: posted after the messages
// already waiting, it runs after them, in whichever loop takes them then
// (the window's, or a box's while one is open).
class Courier {
public:
    Courier() {
        const WNDCLASSW type{0,       procedure, 0,       0,       GetModuleHandleW(nullptr),
                             nullptr, nullptr,   nullptr, nullptr, L"vantorra window test courier"};
        RegisterClassW(&type);
        window_ = CreateWindowW(type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, this);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Courier() { DestroyWindow(window_); }
    Courier(const Courier&) = delete;
    Courier& operator=(const Courier&) = delete;

    void post(std::function<void()> work) {
        works_.push_back(std::move(work));
        PostMessageW(window_, WM_APP, 0, 0);
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Courier*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message != WM_APP || !self) return DefWindowProcW(window, message, wParam, lParam);
        const std::function<void()> work = std::move(self->works_.front());
        self->works_.pop_front();
        work();
        return 0;
    }

    HWND window_;
    std::deque<std::function<void()>> works_;
};

Courier& courier() {
    static Courier theCourier;
    return theCourier;
}

// Every message posted so far handled.
void pump(win32::CarWindow& window) {
    bool handled = false;
    courier().post([&] { handled = true; });
    ASSERT_TRUE(pumpUntil(window, [&] { return handled; }));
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
    // F10 and the keys pressed with Alt come as system keys.
    const bool system = alt || key == VK_F10;
    const LPARAM context = alt ? 1 << 29 : 0;
    const HWND focus = GetFocus();
    PostMessageW(focus, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | context);
    PostMessageW(focus, system ? WM_SYSKEYUP : WM_KEYUP, key, 1 | context | 0xC0000000);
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
        // Answered once the box has handled what it posted itself as it opened.
        if (code == HCBT_ACTIVATE && current_ && box && box != current_->editor_)
            courier().post([self = current_, box] { self->answer(box); });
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
        // A box no step was written for is closed, so that the test fails on
        // what it saw rather than waiting for it.
        if (next_ < steps_.size())
            steps_[next_++](box);
        else
            PostMessageW(box, WM_CLOSE, 0, 0);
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
    void open(const std::optional<CarTable>& game = knownTable(), const fs::path& gameFolder = {},
              bool realBoxes = false) {
        if (!gameFolder.empty()) {
            folder_ = gameFolder;
            fs::create_directories(folder_);
        }
        if (game) {
            const testsupport::CurrentDirectory inGame(folder_);
            testsupport::writeGame(*game);
        }
        window_ = std::make_unique<win32::CarWindow>(folder_);
        window_->answerWith(realBoxes ? window_->dialogs() : questions);
        ShowWindow(window_->handle(), SW_SHOW);
        SetForegroundWindow(window_->handle());
        if (!realBoxes) {
            ASSERT_TRUE(pumpUntil(*window_, [&] { return entries() > 0 || !questions.asked.empty(); }));
        }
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
    // Screen readers read a number field's range and value from its arrows.
    int minimum = 0;
    int maximum = 0;
    SendMessageW(item(IDC_UPDOWN3), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum),
                 reinterpret_cast<LPARAM>(&maximum));
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(0, 10000));
    EXPECT_EQ(SendMessageW(item(IDC_UPDOWN3), UDM_GETPOS32, 0, 0), 6000);
    EXPECT_TRUE(questions.asked.empty());
}

// What a number field shows and stores after the player's keys: typing is
// kept as typed, leaving settles it, the arrows step from what is typed.
struct FieldCase {
    const char* name;
    int edit;
    CarField field;
    // Typed over the whole text, then the keys.
    std::wstring typed;
    std::vector<WORD> keys;
    std::wstring shown;
    unsigned stored;
};

TEST_F(WindowTest, NumberFieldsKeepTypingSettleWhenLeftAndStepFromTheTypedValue) {
    const FieldCase cases[] = {
        {"typed beyond the range is kept while typing",
         IDC_SPINEDIT4,
         CarField::firstGearAccelShort,
         L"300",
         {},
         L"300",
         44},
        {"leaving settles into the range", IDC_SPINEDIT4, CarField::firstGearAccelShort, L"300", {VK_TAB}, L"255", 255},
        {"below the range settles to the minimum", IDC_SPINEDIT2, CarField::horsePower, L"-5", {VK_TAB}, L"0", 0},
        {"a letter is not taken", IDC_SPINEDIT2, CarField::horsePower, L"4a", {}, L"4", 4},
        {"the up arrow steps from the typed value", IDC_SPINEDIT2, CarField::horsePower, L"12", {VK_UP}, L"13", 13},
        {"the down arrow steps too", IDC_SPINEDIT3, CarField::maxRpm, L"", {VK_DOWN}, L"5999", 5999},
        {"no step beyond the maximum", IDC_SPINEDIT1, CarField::gearsNumber, L"7", {VK_UP}, L"7", 7},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        focus(c.edit);
        if (!c.typed.empty()) {
            SendMessageW(item(c.edit), EM_SETSEL, 0, -1);
            type(*window_, c.typed);
        }
        for (WORD key : c.keys) press(*window_, key);
        EXPECT_EQ(shown(c.edit), c.shown);
        EXPECT_EQ(stored(0, c.field), c.stored);
        window_.reset();
    }
}

TEST_F(WindowTest, ShowingACarClampsWhatItShowsAndWritesNothing) {
    CarTable game = knownTable();
    writeField(record(game, 9), CarField::gearsNumber, 9);
    writeField(record(game, 9), CarField::maxRpm, 12000);
    writeField(record(game, 9), CarField::drive, 2);
    open(game);
    pickEntry(9);
    EXPECT_EQ(shown(IDC_SPINEDIT1), L"7");
    EXPECT_EQ(shown(IDC_SPINEDIT3), L"10000");
    EXPECT_EQ(shown(IDC_COMBOBOX1), L"");
    EXPECT_EQ(stored(9, CarField::gearsNumber), 9u);
    EXPECT_EQ(stored(9, CarField::maxRpm), 12000u);
    // The program's own texts are no change of the player's.
    for (int car = 0; car < CarCount; ++car) EXPECT_EQ(entryText(car).find(L"changed"), std::wstring::npos);
}

// Undo and redo by the window's keys, also in the midst of typing, where the
// edit's own undo (Alt+Backspace) is the window's too.
TEST_F(WindowTest, UndoAndRedoKeysWorkAlsoWhileTyping) {
    struct Press {
        WORD key;
        std::initializer_list<BYTE> held;
    };
    const struct {
        const char* name;
        std::vector<Press> presses;
        unsigned horsePower;
    } cases[] = {
        {"Ctrl+Z undoes the typing", {{'Z', {VK_CONTROL}}}, 100},
        {"Ctrl+Y redoes it", {{'Z', {VK_CONTROL}}, {'Y', {VK_CONTROL}}}, 123},
        {"Ctrl+Shift+Z redoes it", {{'Z', {VK_CONTROL}}, {'Z', {VK_CONTROL, VK_SHIFT}}}, 123},
        {"Alt+Backspace undoes as the window's undo", {{VK_BACK, {VK_MENU}}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        focus(IDC_SPINEDIT2);
        SendMessageW(item(IDC_SPINEDIT2), EM_SETSEL, 0, -1);
        type(*window_, L"123");
        for (const Press& p : c.presses) press(*window_, p.key, p.held);
        EXPECT_EQ(stored(0, CarField::horsePower), c.horsePower);
        EXPECT_EQ(shown(IDC_SPINEDIT2), std::to_wstring(c.horsePower));
        window_.reset();
    }
}

// The pixels the window draws for a list entry that are not its background.
int inkOfEntry(HWND window, HWND list, int car) {
    RECT row{};
    SendMessageW(list, LB_GETITEMRECT, car, reinterpret_cast<LPARAM>(&row));
    OffsetRect(&row, -row.left, -row.top);
    HDC screen = GetDC(nullptr);
    HDC context = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, row.right, row.bottom);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ previous = SelectObject(context, bitmap);
    DRAWITEMSTRUCT entry{ODT_LISTBOX, IDC_LISTBOX1, static_cast<UINT>(car), ODA_DRAWENTIRE, 0, list, context, row, 0};
    SendMessageW(window, WM_DRAWITEM, IDC_LISTBOX1, reinterpret_cast<LPARAM>(&entry));
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    int ink = 0;
    for (int x = 0; x < row.right; ++x)
        for (int y = 0; y < row.bottom; ++y) ink += GetPixel(context, x, y) != background;
    SelectObject(context, previous);
    DeleteObject(bitmap);
    DeleteDC(context);
    return ink;
}

TEST_F(WindowTest, AChangedCarIsBoldAndSaysSoToScreenReaders) {
    open();
    const int plain = inkOfEntry(window_->handle(), item(IDC_LISTBOX1), 0);
    focus(IDC_SPINEDIT2);
    type(*window_, L"7");
    EXPECT_EQ(entryText(0), L"Car 00, " + wide(session::captions::changedCar));
    EXPECT_GT(inkOfEntry(window_->handle(), item(IDC_LISTBOX1), 0), plain);
    EXPECT_EQ(entryText(1), L"Car 01");
    press(*window_, 'Z', {VK_CONTROL});
    EXPECT_EQ(entryText(0), L"Car 00");
    EXPECT_EQ(inkOfEntry(window_->handle(), item(IDC_LISTBOX1), 0), plain);
}

TEST_F(WindowTest, EnterAndEscapeNeverCloseTheWindow) {
    open();
    for (int id : {IDC_LISTBOX1, IDC_SPINEDIT2, IDC_MEMO1, IDC_MEMO2, IDC_COMBOBOX2}) {
        focus(id);
        for (WORD key : {VK_RETURN, VK_ESCAPE}) {
            press(*window_, key);
            ASSERT_TRUE(IsWindow(window_->handle())) << id << " " << key;
        }
    }
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_TRUE(IsWindowVisible(window_->handle()));
}

TEST_F(WindowTest, TabGoesThroughTheControlsInTheFormsOrder) {
    open();
    const std::vector<int> order = {IDC_COMBOBOX1, IDC_SPINEDIT1, IDC_SPINEDIT2, IDC_SPINEDIT3, IDC_SPINEDIT4,
                                    IDC_SPINEDIT5, IDC_SPINEDIT6, IDC_SPINEDIT7, IDC_COMBOBOX2, IDC_COMBOBOX3,
                                    IDC_BUTTON1,   IDC_MEMO1,     IDC_MEMO2,     IDC_BUTTON4,   IDC_BUTTON6,
                                    IDC_BUTTON5,   IDC_BUTTON3,   IDC_BUTTON7,   IDC_BUTTON2,   IDC_BUTTON8,
                                    IDC_BUTTON9,   IDC_LISTBOX1};
    focus(IDC_LISTBOX1);
    std::vector<int> visited;
    for (std::size_t k = 0; k < order.size(); ++k) {
        press(*window_, VK_TAB);
        visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(visited, order);
}

// Each question in a task dialog with the session's buttons: Enter answers
// its default, Escape its cancel, a click the button.
TEST_F(WindowTest, ClosingWithChangesAsksWithItsButtonsDefaultAndEscape) {
    const struct {
        const char* name;
        BoxAnswers::Step answer;
        bool closed;
        bool exported;
    } cases[] = {
        {"Escape cancels", key(VK_ESCAPE), false, false},
        {"Enter answers the default, Cancel", key(VK_RETURN), false, false},
        {"close without exporting", click(session::buttonCaption(Answer::closeWithoutExporting)), true, false},
        {"export all, then close", click(session::buttonCaption(Answer::exportAll)), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(knownTable(), {}, true);
        ASSERT_TRUE(pumpUntil(*window_, [&] { return entries() > 0; }));
        focus(IDC_SPINEDIT2);
        type(*window_, L"7");
        BoxAnswers boxes(window_->handle(), {c.answer});
        PostMessageW(window_->handle(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(pumpUntil(*window_, [&] { return boxes.allAnswered() && !InSendMessage(); }));
        pump(*window_);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].caption, wide(session::ApplicationTitle));
        const std::vector<std::wstring>& texts = boxes.seen[0].texts;
        for (Answer button : {Answer::exportAll, Answer::closeWithoutExporting, Answer::cancel})
            EXPECT_NE(std::ranges::find(texts, wide(session::buttonCaption(button))), texts.end());
        EXPECT_EQ(window_->handle() == nullptr, c.closed);
        const testsupport::Bytes game = testsupport::readFile(folder_ / "vnt.exe");
        EXPECT_EQ(
            readField(record(testsupport::tableOf(std::span(game).subspan(CarTableOffset)), 0), CarField::horsePower),
            c.exported ? 7u : 100u);
        window_.reset();
    }
}

// A file dialog as the player sees it: where it opens and its one file type;
// then the name typed and OK pressed.
struct FileDialogSeen {
    std::wstring folder;
    std::wstring fileType;
};

BoxAnswers::Step chooseName(std::wstring name, FileDialogSeen& seen) {
    return [name = std::move(name), &seen](HWND dialog) {
        std::wstring folder(MAX_PATH, L'\0');
        SendMessageW(dialog, CDM_GETFOLDERPATH, folder.size(), reinterpret_cast<LPARAM>(folder.data()));
        seen.folder = folder.c_str();
        const HWND types = GetDlgItem(dialog, cmb1);
        std::wstring type(256, L'\0');
        SendMessageW(types, CB_GETLBTEXT, SendMessageW(types, CB_GETCURSEL, 0, 0),
                     reinterpret_cast<LPARAM>(type.data()));
        seen.fileType = type.c_str();
        // The name's field is a combo box in newer dialogs, an edit in older ones.
        if (!SetDlgItemTextW(dialog, cmb13, name.c_str())) SetDlgItemTextW(dialog, edt1, name.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
}

// The save dialogs in a game folder named in three scripts: they open there
// with the button's file type, and the name chosen gets its extension.
TEST_F(WindowTest, SaveDialogsOpenInTheGameFolderWithTheirFileTypeAndNameTheFile) {
    CarTable game = knownTable();
    testsupport::setName(record(game, 0),
                         "\xDC"
                         "bung");
    const fs::path unicodeFolder = scratch_.path() / fs::path(u8"Spiele Übung Ωμέγα 車");
    open(game, unicodeFolder, true);
    ASSERT_TRUE(pumpUntil(*window_, [&] { return entries() > 0; }));
    EXPECT_EQ(entryText(0), L"Übung");

    const struct {
        int button;
        std::wstring fileType;
        fs::path written;
        std::size_t size;
    } cases[] = {
        {IDC_BUTTON8, L"All cars file (*.acf)", u8"mycars.acf", CarTableSize},
        {IDC_BUTTON2, L"Car file (*.cÜb)", u8"x.cÜb", CarRecordSize},
    };
    for (const auto& c : cases) {
        FileDialogSeen seen;
        BoxAnswers boxes(window_->handle(), {chooseName(c.written.stem().wstring(), seen)});
        clickButton(c.button);
        ASSERT_TRUE(pumpUntil(*window_, [&] { return boxes.allAnswered(); }));
        pump(*window_);
        EXPECT_EQ(fs::path(seen.folder), folder_);
        EXPECT_EQ(seen.fileType, c.fileType);
        EXPECT_EQ(fs::file_size(folder_ / c.written), c.size) << c.written;
    }
}

// The session's other questions in their task dialogs: replacing what
// another program wrote into vnt.exe, and a file the save would replace.
TEST_F(WindowTest, TheReplaceQuestionsAnswerTheirDefaultEscapeAndButtons) {
    const struct {
        const char* name;
        int button;
        BoxAnswers::Step answer;
        bool replaced;
    } cases[] = {
        {"vnt.exe: Escape cancels", IDC_BUTTON5, key(VK_ESCAPE), false},
        {"vnt.exe: Enter answers the default, Cancel", IDC_BUTTON5, key(VK_RETURN), false},
        {"vnt.exe: replace", IDC_BUTTON5, click(session::buttonCaption(Answer::replace)), true},
        {"save all: Escape answers No", IDC_BUTTON8, key(VK_ESCAPE), false},
        {"save all: Enter answers the default, No", IDC_BUTTON8, key(VK_RETURN), false},
        {"save all: yes", IDC_BUTTON8, click(session::buttonCaption(Answer::yes)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(knownTable(), {}, true);
        ASSERT_TRUE(pumpUntil(*window_, [&] { return entries() > 0; }));
        testsupport::TableQuestions files(&window_->dialogs());
        window_->answerWith(files);
        focus(IDC_SPINEDIT2);
        type(*window_, L"7");
        // What the editor would replace: another program's vnt.exe, or a file saved before.
        const fs::path target = folder_ / (c.button == IDC_BUTTON5 ? "vnt.exe" : "mine.acf");
        if (c.button == IDC_BUTTON5) {
            CarTable theirs = knownTable();
            writeField(record(theirs, 0), CarField::horsePower, 555);
            const testsupport::CurrentDirectory inGame(folder_);
            testsupport::writeGame(theirs);
        } else {
            files.files.push_back(folder_ / "mine");
            testsupport::writeFile(target, testsupport::Bytes(10, 1));
        }
        const testsupport::Bytes before = testsupport::readFile(target);
        BoxAnswers boxes(window_->handle(), {c.answer});
        clickButton(c.button);
        ASSERT_TRUE(pumpUntil(*window_, [&] { return boxes.allAnswered(); }));
        pump(*window_);
        EXPECT_EQ(testsupport::readFile(target) != before, c.replaced);
        EXPECT_EQ(boxes.seen.at(0).caption, wide(session::ApplicationTitle));
        EXPECT_TRUE(files.unexpected.empty());
        window_.reset();
    }
}

// The error box and the about box: their captions and texts, one OK.
TEST_F(WindowTest, ErrorAndAboutBoxesShowTheSessionsTexts) {
    const struct {
        const char* name;
        int button;
        std::string_view caption;
        std::wstring text;
    } cases[] = {
        {"a load that fails", IDC_BUTTON7, session::ApplicationTitle, L"File not found."},
        {"about", IDC_BUTTON9, session::AboutCaption,
         L"Vantorra Car Editor - version 1.2 (English) for patch 5.30\r\n"},
    };
    open();
    testsupport::TableQuestions files(&window_->dialogs());
    window_->answerWith(files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.files.push_back(folder_ / "missing.acf");
        BoxAnswers boxes(window_->handle(), {key(VK_RETURN)});
        clickButton(c.button);
        ASSERT_TRUE(pumpUntil(*window_, [&] { return boxes.allAnswered(); }));
        pump(*window_);
        files.files.clear();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].caption, wide(c.caption));
        const std::vector<std::wstring>& texts = boxes.seen[0].texts;
        EXPECT_TRUE(std::ranges::any_of(texts, [&](const std::wstring& text) { return text.starts_with(c.text); }));
        EXPECT_EQ(std::ranges::count(texts, wide(session::buttonCaption(Answer::ok))), 1);
    }
}

TEST_F(WindowTest, WithoutTheGameTheErrorBoxShowsAndTheFieldsKeepTheirFirstValues) {
    // The window reads the game once it is active, and its loop runs.
    open(std::nullopt, {}, true);
    BoxAnswers boxes(window_->handle(), {key(VK_RETURN)});
    ASSERT_TRUE(pumpUntil(*window_, [&] { return boxes.allAnswered(); }));
    pump(*window_);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, wide(session::ApplicationTitle));
    EXPECT_NE(std::ranges::find(boxes.seen[0].texts, L"File not found."), boxes.seen[0].texts.end());
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(shown(IDC_SPINEDIT1), L"6");
    for (int id : {IDC_SPINEDIT2, IDC_SPINEDIT7}) EXPECT_EQ(shown(id), L"0");
    EXPECT_EQ(shown(IDC_EDIT1), L"");
    EXPECT_EQ(shown(IDC_COMBOBOX1), L"");
}

// What Wine's screen-reader support shows: an input is named after the
// label before it and gives its text as its value; the memos have their names.
TEST_F(WindowTest, InputsAreNamedAfterTheirLabels) {
    open();
    const auto read = [&](int id, HRESULT (STDMETHODCALLTYPE IAccessible::*property)(VARIANT, BSTR*)) {
        IAccessible* accessible = nullptr;
        if (FAILED(AccessibleObjectFromWindow(item(id), static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                              reinterpret_cast<void**>(&accessible))))
            return std::wstring(L"(none)");
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR text = nullptr;
        const HRESULT result = (accessible->*property)(self, &text);
        std::wstring read = SUCCEEDED(result) && text ? text : L"(none)";
        SysFreeString(text);
        accessible->Release();
        return read;
    };
    for (int edit : {IDC_SPINEDIT1, IDC_SPINEDIT2, IDC_SPINEDIT5}) {
        EXPECT_EQ(read(edit, &IAccessible::get_accName), windowText(GetWindow(item(edit), GW_HWNDPREV))) << edit;
        EXPECT_EQ(read(edit, &IAccessible::get_accValue), shown(edit)) << edit;
    }
    EXPECT_EQ(read(IDC_MEMO1, &IAccessible::get_accName), wide(session::captions::memo1Name));
    EXPECT_EQ(read(IDC_MEMO2, &IAccessible::get_accName), wide(session::captions::memo2Name));
}

// Whatever the density the window runs at (the prefix's LogPixels: the
// tests run at 96, 144 and 192 DPI), every caption fits its control, the
// memos show all their lines and the list's rows are as high as a line.
TEST_F(WindowTest, NothingIsClippedAtThisDensity) {
    open();
    const HWND window = window_->handle();
    const auto textSize = [](HWND control, const std::wstring& text, UINT format) {
        HDC context = GetDC(control);
        const HGDIOBJ previous =
            SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        RECT bounds{};
        DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds, format | DT_CALCRECT);
        SelectObject(context, previous);
        ReleaseDC(control, context);
        return SIZE{bounds.right, bounds.bottom};
    };
    const auto clientSize = [](HWND control) {
        RECT client{};
        GetClientRect(control, &client);
        return SIZE{client.right, client.bottom};
    };
    // Room a push button's frame takes on either side, a group box's caption before its text.
    const int frame = GetSystemMetrics(SM_CXEDGE) + 1;
    for (HWND control = GetWindow(window, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        GetClassNameW(control, className, 32);
        const std::wstring kind = className;
        const std::wstring text = windowText(control);
        const SIZE room = clientSize(control);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        if (kind == L"Static" && !text.empty()) {
            const SIZE needed = textSize(control, text, DT_SINGLELINE);
            EXPECT_LE(needed.cx, room.cx) << utf8(text);
            EXPECT_LE(needed.cy, room.cy) << utf8(text);
        } else if (kind == L"Button" && (style & BS_TYPEMASK) == BS_GROUPBOX) {
            EXPECT_LE(textSize(control, text, DT_SINGLELINE).cx + 4 * frame, room.cx) << utf8(text);
        } else if (kind == L"Button") {
            const SIZE needed = textSize(control, text, DT_SINGLELINE);
            EXPECT_LE(needed.cx + 2 * frame, room.cx) << utf8(text);
            EXPECT_LE(needed.cy + frame, room.cy) << utf8(text);
        }
    }
    for (int memo : {IDC_MEMO1, IDC_MEMO2}) {
        RECT shown{};
        SendMessageW(item(memo), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
        const auto lines = static_cast<int>(SendMessageW(item(memo), EM_GETLINECOUNT, 0, 0));
        const SIZE line = textSize(item(memo), L"Xy", DT_SINGLELINE);
        EXPECT_LE(lines * line.cy, shown.bottom - shown.top) << memo;
    }
    // The widest value of each number field beside its arrows.
    for (int edit : {IDC_SPINEDIT1, IDC_SPINEDIT2, IDC_SPINEDIT3, IDC_SPINEDIT4}) {
        RECT shown{};
        SendMessageW(item(edit), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
        EXPECT_LE(textSize(item(edit), L"65535", DT_SINGLELINE).cx, shown.right - shown.left) << edit;
    }
    for (int comboBox : {IDC_COMBOBOX1, IDC_COMBOBOX2, IDC_COMBOBOX3}) {
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        GetComboBoxInfo(item(comboBox), &parts);
        for (int k = 0; k < static_cast<int>(SendMessageW(item(comboBox), CB_GETCOUNT, 0, 0)); ++k) {
            std::wstring text(static_cast<std::size_t>(SendMessageW(item(comboBox), CB_GETLBTEXTLEN, k, 0)), L'\0');
            SendMessageW(item(comboBox), CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text.data()));
            EXPECT_LE(textSize(item(comboBox), text, DT_SINGLELINE).cx, parts.rcItem.right - parts.rcItem.left)
                << utf8(text);
        }
    }
    const SIZE line = textSize(item(IDC_LISTBOX1), L"Xy", DT_SINGLELINE);
    EXPECT_EQ(SendMessageW(item(IDC_LISTBOX1), LB_GETITEMHEIGHT, 0, 0), line.cy);
    std::cout << "client area at " << GetDpiForWindow(window) << " DPI: " << clientSize(window).cx << " x "
              << clientSize(window).cy << "\n";
}

// An export disables both export buttons while it runs; the focus comes
// back to the button pressed, so that Space presses it again.
TEST_F(WindowTest, AnExportGivesTheFocusBackToItsButton) {
    open();
    for (int button : {IDC_BUTTON5, IDC_BUTTON6}) {
        focus(IDC_SPINEDIT2);
        SendMessageW(item(IDC_SPINEDIT2), EM_SETSEL, 0, -1);
        type(*window_, std::to_wstring(200 + button % 10));
        focus(button);
        press(*window_, VK_SPACE);
        EXPECT_EQ(GetFocus(), item(button)) << button;
        EXPECT_TRUE(IsWindowEnabled(item(IDC_BUTTON5)) && IsWindowEnabled(item(IDC_BUTTON6)));
        const testsupport::Bytes game = testsupport::readFile(folder_ / "vnt.exe");
        EXPECT_EQ(
            readField(record(testsupport::tableOf(std::span(game).subspan(CarTableOffset)), 0), CarField::horsePower),
            200u + button % 10);
    }
    EXPECT_TRUE(questions.asked.empty());
}

TEST_F(WindowTest, TheProgramCarriesItsIconInEverySizeAndItsVersion) {
    for (int size : {16, 32, 48, 256}) {
        const HANDLE icon =
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON, size, size, 0);
        EXPECT_NE(icon, nullptr) << size;
        DestroyIcon(static_cast<HICON>(icon));
    }
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::vector<BYTE> information(GetFileVersionInfoSizeW(program, nullptr));
    ASSERT_FALSE(information.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program, 0, static_cast<DWORD>(information.size()), information.data()));
    wchar_t* version = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(information.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&version), &length));
    EXPECT_EQ(std::wstring(version), wide(VANTORRA_VERSION));
}

// The menus that Shift+F10 opens (Windows' Menu key opens them too; under
// Wine it opens none, so it is not pressed here): the list's and a number
// field's, whose undo is the window's. A menu opened is answered with Down
// and Enter, which choose its first entry.
class MenuAnswers {
public:
    MenuAnswers() {
        current_ = this;
        hook_ = SetWindowsHookExW(WH_CBT, created, nullptr, GetCurrentThreadId());
    }
    ~MenuAnswers() {
        UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    MenuAnswers(const MenuAnswers&) = delete;
    MenuAnswers& operator=(const MenuAnswers&) = delete;

    // The entries of the menu shown, as its captions.
    std::vector<std::wstring> entries;

private:
    static LRESULT CALLBACK created(int code, WPARAM wParam, LPARAM lParam) {
        const auto menu = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_CREATEWND && current_ &&
            reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass == MAKEINTATOM(0x8000)) {
            courier().post([self = current_, menu] {
                const auto items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
                for (int k = 0; k < GetMenuItemCount(items); ++k) {
                    wchar_t caption[128] = {};
                    GetMenuStringW(items, static_cast<UINT>(k), caption, 128, MF_BYPOSITION);
                    self->entries.push_back(caption);
                }
                for (WORD key : {VK_DOWN, VK_RETURN}) {
                    PostMessageW(menu, WM_KEYDOWN, key, 1);
                    PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
                }
            });
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline MenuAnswers* current_ = nullptr;
    HHOOK hook_;
};

TEST_F(WindowTest, ShiftF10OpensMenusWhoseUndoIsTheWindows) {
    const struct {
        const char* name;
        int control;
        WORD key;
        std::initializer_list<BYTE> held;
        std::vector<std::wstring> entries;
    } cases[] = {
        {"Shift+F10 on the field being typed in",
         IDC_SPINEDIT2,
         VK_F10,
         {VK_SHIFT},
         {L"Undo horse power", L"Redo", L"", L"Cu&t", L"&Copy", L"&Paste", L"&Delete", L"", L"Select &All", L"",
          L"&Step up", L"Step &down"}},
        {"Shift+F10 on the list", IDC_LISTBOX1, VK_F10, {VK_SHIFT}, {L"Undo horse power", L"Redo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        focus(IDC_SPINEDIT2);
        type(*window_, L"7");
        focus(c.control);
        MenuAnswers menus;
        press(*window_, c.key, c.held);
        ASSERT_TRUE(pumpUntil(*window_, [&] { return stored(0, CarField::horsePower) == 100; }));
        EXPECT_EQ(menus.entries, c.entries);
        window_.reset();
    }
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
