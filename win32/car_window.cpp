#include "win32/car_window.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "session/number_field.h"
#include "session/texts.h"
#include "win32/form_texts.h"
#include "win32/resource.h"
#include "win32/wide_text.h"

using namespace cardata;
namespace captions = session::captions;

namespace win32 {

namespace {

// Started by the first activation, once the window is on the screen.
constexpr UINT StartMessage = WM_APP + 1;

std::string decimalSeparator() {
    wchar_t separator[8] = {};
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    return utf8(separator);
}

// The rows of the car list are as high as a line of the window's font.
int rowHeight(HWND window) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HDC context = GetDC(window);
    const HGDIOBJ previous = SelectObject(context, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, previous);
    ReleaseDC(window, context);
    return static_cast<int>(metrics.tmHeight);
}

std::optional<int> chosenItem(HWND comboBox) {
    const auto item = static_cast<int>(SendMessageW(comboBox, CB_GETCURSEL, 0, 0));
    return item == CB_ERR ? std::nullopt : std::optional(item);
}

}  // namespace

const CarWindow::NumberField CarWindow::numberFields[] = {
    {IDC_SPINEDIT1, IDC_UPDOWN1, CarField::gearsNumber},
    {IDC_SPINEDIT2, IDC_UPDOWN2, CarField::horsePower},
    {IDC_SPINEDIT3, IDC_UPDOWN3, CarField::maxRpm},
    {IDC_SPINEDIT4, IDC_UPDOWN4, CarField::firstGearAccelShort},
    {IDC_SPINEDIT5, IDC_UPDOWN5, CarField::lastGearAccelShort},
    {IDC_SPINEDIT6, IDC_UPDOWN6, CarField::firstGearAccelLong},
    {IDC_SPINEDIT7, IDC_UPDOWN7, CarField::lastGearAccelLong},
};

CarWindow::CarWindow(const std::filesystem::path& gameFolder) : session_(gameFolder, *this) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    keys_ = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_WINDOW_KEYS));
    CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FORM1), nullptr, dialogProcedure, reinterpret_cast<LPARAM>(this));
    if (!window_) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateDialog");
    dialogs_.setOwner(window_);
    session_.whenExportsEnabledChange([this] { refresh(); });
}

CarWindow::~CarWindow() {
    if (window_) DestroyWindow(window_);
    if (boldFont_) DeleteObject(boldFont_);
}

bool CarWindow::takesMessage(MSG& message) {
    if (!window_ || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
    return TranslateAcceleratorW(window_, keys_, &message) || IsDialogMessageW(window_, &message);
}

void deliver(CarWindow& window, MSG& message) {
    if (window.takesMessage(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

INT_PTR CALLBACK CarWindow::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The list's rows are measured while the template is made, before the
    // window knows its view.
    if (message == WM_MEASUREITEM && wParam == IDC_LISTBOX1) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(rowHeight(window));
        return TRUE;
    }
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CarWindow*>(lParam)->window_ = window;
    }
    auto* self = reinterpret_cast<CarWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self) return FALSE;
    // Nothing thrown leaves the window's procedure into the message loop.
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (const std::exception& failure) {
        MessageBoxW(window, wide(session::errorBoxText(failure.what())).c_str(),
                    wide(session::ApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
        return TRUE;
    }
}

INT_PTR CarWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        initialize();
        // The focus goes to the first control in tab order, the car list.
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !std::exchange(activated_, true))
            PostMessageW(window_, StartMessage, 0, 0);
        // The dialog gives the focus back to the control that had it.
        return FALSE;
    case StartMessage:
        perform([this] { session_.start(); });
        return TRUE;
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return TRUE;
    case WM_NOTIFY:
        if (!notify(*reinterpret_cast<const NMHDR*>(lParam))) return FALSE;
        // A notification's answer goes through the dialog's result.
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_DRAWITEM:
        if (wParam != IDC_LISTBOX1) return FALSE;
        drawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CONTEXTMENU: {
        const auto control = reinterpret_cast<HWND>(wParam);
        if (control == item(IDC_LISTBOX1))
            showListMenu(lParam);
        else if (const NumberField* field = numberField(control); field && control == item(field->edit))
            showFieldMenu(control, lParam);
        else
            return FALSE;
        return TRUE;
    }
    case WM_CLOSE: {
        // The close box, the system menu and Alt+F4 ask the session; Escape
        // never comes here.
        bool mayClose = true;
        perform([&] { mayClose = session_.mayClose(); });
        if (mayClose) {
            DestroyWindow(window_);
            PostQuitMessage(0);
        }
        return TRUE;
    }
    case WM_DPICHANGED:
        // The dialog scales its template and its font; the fonts and rows of
        // the window's own follow them.
        makeFonts();
        return FALSE;
    case WM_NCDESTROY:
        window_ = nullptr;
        controls_ = {};
        return FALSE;
    default:
        return FALSE;
    }
}

void CarWindow::initialize() {
    showFormTexts(window_);

    for (const NumberField& field : numberFields) {
        SetWindowSubclass(item(field.edit), fieldProcedure, 0, 0);
        // The arrows' range and position tell screen readers the field's
        // range and value; the steps themselves are the session's.
        const CarFieldInfo& info = fieldInfo(field.field);
        SendMessageW(item(field.upDown), UDM_SETRANGE32, static_cast<WPARAM>(info.minimum), info.maximum);
    }
    for (int memo : {IDC_MEMO1, IDC_MEMO2}) {
        SetWindowSubclass(item(memo), memoProcedure, 0, 0);
        // Each line of the memo's text fits its width in the form's font without the edit's own margins.
        SendMessageW(item(memo), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    }
    makeFonts();
    nameForScreenReaders();
    // No refresh here: the dialog is active as soon as its focus is set, so
    // the start is posted before it is shown, and shows what the session
    // holds before the first paint (the fields' first values with the error
    // box when the read fails).
}

void CarWindow::makeFonts() {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    const HFONT previous = std::exchange(boldFont_, CreateFontIndirectW(&font));
    for (int memo : {IDC_MEMO1, IDC_MEMO2})
        SendMessageW(item(memo), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), TRUE);
    if (previous) DeleteObject(previous);
    SendMessageW(item(IDC_LISTBOX1), LB_SETITEMHEIGHT, 0, rowHeight(window_));
    InvalidateRect(item(IDC_LISTBOX1), nullptr, TRUE);
}

// Screen readers name each input after the label just before it, the memos
// after their hidden labels. The car list, whose caption is its group's, is
// named here, and the memos again: Windows' annotations come first wherever
// a screen reader looks (Wine has none, and reads the labels).
void CarWindow::nameForScreenReaders() {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&services))))
        return;
    const std::pair<int, std::string_view> names[] = {
        {IDC_LISTBOX1, captions::cars}, {IDC_MEMO1, captions::memo1Name}, {IDC_MEMO2, captions::memo2Name}};
    for (const auto& [id, name] : names)
        services->SetHwndPropStr(item(id), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                 wide(name).c_str());
    services->Release();
}

// Under Wine every GetDlgItem asks the wine server for the dialog's
// children; a control's handle stays the same while the window lives.
HWND CarWindow::item(int id) const {
    HWND& control = controls_.at(static_cast<std::size_t>(id - IDC_FIRST));
    if (!control) control = GetDlgItem(window_, id);
    return control;
}

const CarWindow::NumberField* CarWindow::numberField(HWND control) const {
    const int id = GetDlgCtrlID(control);
    const auto found = std::ranges::find_if(
        numberFields, [id](const NumberField& field) { return field.edit == id || field.upDown == id; });
    return found == std::end(numberFields) ? nullptr : found;
}

void CarWindow::command(int id, int notification, HWND control) {
    if (const NumberField* field = control ? numberField(control) : nullptr) {
        if (notification == EN_CHANGE && !refreshing_) typed(control, field->field);
        if (notification == EN_KILLFOCUS) left(control);
        return;
    }
    switch (id) {
    case ID_UNDO:
        perform([this] { session_.undo(); });
        break;
    case ID_REDO:
        perform([this] { session_.redo(); });
        break;
    case IDC_LISTBOX1:
        if (notification == LBN_SELCHANGE)
            perform([&] { session_.pickCar(static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0))); });
        break;
    case IDC_COMBOBOX1:
        if (const std::optional<int> picked = chosenItem(control); notification == CBN_SELCHANGE && picked)
            perform([&] { session_.pickChoice(CarField::drive, *picked); });
        break;
    case IDC_BUTTON1:
        perform([this] { session_.apply(chosenItem(item(IDC_COMBOBOX2)), chosenItem(item(IDC_COMBOBOX3))); });
        break;
    case IDC_BUTTON2:
        perform([this] { session_.saveCar(); });
        break;
    case IDC_BUTTON3:
        perform([this] { session_.loadCar(); });
        break;
    case IDC_BUTTON4:
        perform([this] { session_.setDefaults(); });
        break;
    case IDC_BUTTON5:
        exportKeepingFocus(&session::CarSession::exportAll);
        break;
    case IDC_BUTTON6:
        exportKeepingFocus(&session::CarSession::exportCar);
        break;
    case IDC_BUTTON7:
        perform([this] { session_.loadAll(); });
        break;
    case IDC_BUTTON8:
        perform([this] { session_.saveAll(); });
        break;
    case IDC_BUTTON9:
        perform([this] { session_.about(); });
        break;
    default:
        // Enter and Escape (IDOK and IDCANCEL) press nothing and close nothing.
        break;
    }
}

bool CarWindow::notify(const NMHDR& header) {
    const NumberField* field = numberField(header.hwndFrom);
    if (!field || header.code != UDN_DELTAPOS) return false;
    const int steps = reinterpret_cast<const NMUPDOWN&>(header).iDelta;
    perform([&] { session_.stepField(field->field, steps); });
    // The arrows' position follows the field's text (refresh), not the step.
    return true;
}

// What the player left in a number field goes to the session; what cannot
// stand in a number is not taken, and the caret stays where it was.
void CarWindow::typed(HWND edit, CarField field) {
    const std::wstring text = windowText(edit);
    if (session::typeable(utf8(text), decimalSeparator())) {
        perform([&] { session_.typeField(field, utf8(text)); });
        return;
    }
    DWORD caret = 0;
    SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    const std::wstring kept = wide(session_.fieldText(field));
    const auto added = static_cast<long>(text.size()) - static_cast<long>(kept.size());
    const long keptCaret = std::clamp(static_cast<long>(caret) - added, 0L, static_cast<long>(kept.size()));
    refreshing_ = true;
    SetWindowTextW(edit, kept.c_str());
    refreshing_ = false;
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(keptCaret), keptCaret);
    MessageBeep(MB_OK);
}

// Only the focus moving to another control of the window leaves a field: a
// box, a menu or another program taking it hands it back with the typed
// text as it was. Its own arrows do not leave it either.
void CarWindow::left(HWND edit) {
    const HWND focus = GetFocus();
    if (!focus || !IsChild(window_, focus) || numberField(focus) == numberField(edit)) return;
    perform([this] { session_.leaveField(); });
}

template <typename Operation>
void CarWindow::perform(Operation&& operation) {
    operation();
    refresh();
}

session::Answer CarWindow::ask(const session::Message& message) {
    refresh();
    return questions_->ask(message);
}

std::optional<std::filesystem::path> CarWindow::chooseFile(const session::FileChoice& choice) {
    refresh();
    return questions_->chooseFile(choice);
}

void CarWindow::refresh() {
    // A refresh may run within another, when an export shows its buttons.
    const bool outer = !std::exchange(refreshing_, true);
    const HWND list = item(IDC_LISTBOX1);
    const std::vector<std::string>& names = session_.listTexts();
    // A changed car is bold; screen readers read its entry's text, which says so.
    const auto entryText = [&](std::size_t car, bool changed) {
        return wide(names[car]) + (changed ? L", " + wide(captions::changedCar) : L"");
    };
    if (marked_.size() < names.size()) {
        // The list is filled in one go and drawn once: a visible list
        // otherwise redraws itself and its scroll bar for every entry added.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_INITSTORAGE, names.size() - marked_.size(), 0);
        for (std::size_t car = marked_.size(); car < names.size(); ++car) {
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entryText(car, false).c_str()));
            marked_.push_back(false);
        }
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
    for (std::size_t car = 0; car < marked_.size(); ++car) {
        const bool changed = session_.changed(static_cast<int>(car));
        if (marked_[car] == changed) continue;
        marked_[car] = changed;
        SendMessageW(list, LB_DELETESTRING, car, 0);
        SendMessageW(list, LB_INSERTSTRING, car, reinterpret_cast<LPARAM>(entryText(car, changed).c_str()));
    }
    const int picked = session_.pickedEntry().value_or(-1);
    if (SendMessageW(list, LB_GETCURSEL, 0, 0) != picked) SendMessageW(list, LB_SETCURSEL, picked, 0);

    for (const NumberField& field : numberFields) {
        const std::string& text = session_.fieldText(field.field);
        if (windowText(item(field.edit)) != wide(text)) SetWindowTextW(item(field.edit), wide(text).c_str());
        const CarFieldInfo& info = fieldInfo(field.field);
        const std::int32_t value = session::numberValue(text, {info.minimum, info.maximum});
        SendMessageW(item(field.upDown), UDM_SETPOS32, 0, std::clamp(value, info.minimum, info.maximum));
    }
    if (const std::wstring mass = wide(session_.fieldText(CarField::mass)); windowText(item(IDC_EDIT1)) != mass)
        SetWindowTextW(item(IDC_EDIT1), mass.c_str());
    const int choice = session_.choice(CarField::drive).value_or(-1);
    if (SendMessageW(item(IDC_COMBOBOX1), CB_GETCURSEL, 0, 0) != choice)
        SendMessageW(item(IDC_COMBOBOX1), CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    // "export all" first, then "export car", whether disabled or enabled.
    EnableWindow(item(IDC_BUTTON5), session_.exportsEnabled());
    EnableWindow(item(IDC_BUTTON6), session_.exportsEnabled());
    if (outer) refreshing_ = false;
}

void CarWindow::drawEntry(const DRAWITEMSTRUCT& entry) {
    const auto car = static_cast<int>(entry.itemID);
    if (car >= 0 && car < static_cast<int>(session_.listTexts().size())) {
        const bool selected = entry.itemState & ODS_SELECTED;
        FillRect(entry.hDC, &entry.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetBkMode(entry.hDC, TRANSPARENT);
        SetTextColor(entry.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const auto font =
            session_.changed(car) ? boldFont_ : reinterpret_cast<HFONT>(SendMessageW(entry.hwndItem, WM_GETFONT, 0, 0));
        const HGDIOBJ previous = SelectObject(entry.hDC, font);
        RECT text = entry.rcItem;
        text.left += 2;
        const std::wstring name = wide(session_.listTexts()[static_cast<std::size_t>(car)]);
        DrawTextW(entry.hDC, name.c_str(), static_cast<int>(name.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(entry.hDC, previous);
    }
    if (entry.itemState & ODS_FOCUS) DrawFocusRect(entry.hDC, &entry.rcItem);
}

// Disabling the pressed button during the export takes the focus from it; it
// comes back afterwards, so that Space presses the same button again.
void CarWindow::exportKeepingFocus(void (session::CarSession::*exportOperation)()) {
    const HWND focused = GetFocus();
    perform([&] { (session_.*exportOperation)(); });
    if (window_ && focused && IsWindow(focused) && GetFocus() != focused)
        SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focused), TRUE);
}

namespace {

// Where a menu opened by the keyboard (Shift+F10, the Menu key) stands:
// `at` is (-1, -1) then, and the menu goes to `fallback`, in client
// coordinates of `control`.
POINT menuPlace(HWND control, LPARAM at, POINT fallback) {
    if (at != -1) return {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ClientToScreen(control, &fallback);
    return fallback;
}

void addEntry(HMENU menu, UINT id, const std::string& caption, bool enabled = true) {
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, wide(caption).c_str());
}

}  // namespace

void CarWindow::showListMenu(LPARAM at) {
    const HWND list = item(IDC_LISTBOX1);
    RECT entry{};
    const auto current = static_cast<WPARAM>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    SendMessageW(list, LB_GETITEMRECT, current, reinterpret_cast<LPARAM>(&entry));
    const POINT place = menuPlace(list, at, {entry.left, entry.bottom});
    HMENU menu = CreatePopupMenu();
    addEntry(menu, ID_UNDO, session_.undoCaption(), session_.canUndo());
    addEntry(menu, ID_REDO, session_.redoCaption(), session_.canRedo());
    const auto chosen =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, place.x, place.y, 0, window_, nullptr));
    DestroyMenu(menu);
    if (chosen) command(chosen, 0, nullptr);
}

// The edit's menu with the window's undo and redo in place of its own, then
// the steps up and down.
void CarWindow::showFieldMenu(HWND edit, LPARAM at) {
    RECT bounds{};
    GetClientRect(edit, &bounds);
    const POINT place = menuPlace(edit, at, {bounds.left, bounds.bottom});
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const bool selection = start != end;
    HMENU menu = CreatePopupMenu();
    addEntry(menu, ID_UNDO, session_.undoCaption(), session_.canUndo());
    addEntry(menu, ID_REDO, session_.redoCaption(), session_.canRedo());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    addEntry(menu, ID_CUT, std::string(captions::cut), selection);
    addEntry(menu, ID_COPY, std::string(captions::copy), selection);
    addEntry(menu, ID_PASTE, std::string(captions::paste), IsClipboardFormatAvailable(CF_UNICODETEXT));
    addEntry(menu, ID_DELETE, std::string(captions::deleteText), selection);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    addEntry(menu, ID_SELECT_ALL, std::string(captions::selectAll), GetWindowTextLengthW(edit) > 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    addEntry(menu, ID_STEP_UP, std::string(captions::stepUp));
    addEntry(menu, ID_STEP_DOWN, std::string(captions::stepDown));
    SetFocus(edit);
    const auto chosen =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, place.x, place.y, 0, window_, nullptr));
    DestroyMenu(menu);
    const CarField field = numberField(edit)->field;
    switch (chosen) {
    case ID_CUT:
        SendMessageW(edit, WM_CUT, 0, 0);
        break;
    case ID_COPY:
        SendMessageW(edit, WM_COPY, 0, 0);
        break;
    case ID_PASTE:
        SendMessageW(edit, WM_PASTE, 0, 0);
        break;
    case ID_DELETE:
        SendMessageW(edit, WM_CLEAR, 0, 0);
        break;
    case ID_SELECT_ALL:
        SendMessageW(edit, EM_SETSEL, 0, -1);
        break;
    case ID_STEP_UP:
    case ID_STEP_DOWN:
        perform([&] { session_.stepField(field, chosen == ID_STEP_UP ? 1 : -1); });
        break;
    default:
        if (chosen) command(chosen, 0, nullptr);
    }
}

// A number field takes the window's undo for its own: Alt+Backspace, the
// Ctrl+Z character and the undo message undo the window's last step. They
// and the field's menu go to the window's procedure, which keeps what is
// thrown from the loop.
LRESULT CALLBACK CarWindow::fieldProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    constexpr LPARAM AltHeld = 1 << 29;
    const bool altBackspace =
        (message == WM_SYSKEYDOWN || message == WM_SYSCHAR) && wParam == VK_BACK && (lParam & AltHeld);
    if (message == WM_UNDO || message == EM_UNDO || altBackspace || (message == WM_CHAR && wParam == 0x1A)) {
        if (message != WM_SYSCHAR) SendMessageW(GetParent(edit), WM_COMMAND, ID_UNDO, 0);
        return TRUE;
    }
    if (message == WM_CONTEXTMENU)
        return SendMessageW(GetParent(edit), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), lParam);
    return DefSubclassProc(edit, message, wParam, lParam);
}

// A memo only shows its text: Tab, Enter and Escape are the window's, as in
// any other control (a multi-line edit would take them all, and Escape in
// it would close the window).
LRESULT CALLBACK CarWindow::memoProcedure(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_GETDLGCODE) return DefSubclassProc(memo, message, wParam, lParam) & ~DLGC_WANTALLKEYS;
    return DefSubclassProc(memo, message, wParam, lParam);
}

}  // namespace win32
