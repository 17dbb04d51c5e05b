// The yardstick for the Windows window's first paint: the window's own
// dialog template with the same texts, but no logic: no car table, no load,
// no fonts or drawing of its own, an empty car list.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <string_view>
#include <utility>

#include "cardata/car_fields.h"
#include "cardata/car_table.h"
#include "session/texts.h"
#include "win32/resource.h"
#include "win32/wide_text.h"

namespace {

using cardata::CarField;
namespace captions = session::captions;

void setText(HWND dialog, int id, std::string_view text) { SetDlgItemTextW(dialog, id, win32::wide(text).c_str()); }

template <typename Lines>
std::wstring joined(const Lines& lines) {
    std::wstring text;
    for (std::string_view line : lines) text += (text.empty() ? L"" : L"\r\n") + win32::wide(line);
    return text;
}

void addItem(HWND dialog, int id, std::string_view text) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::wide(text).c_str()));
}

void showTexts(HWND dialog) {
    SetWindowTextW(dialog, win32::wide(session::WindowCaption).c_str());
    const std::pair<int, std::string_view> texts[] = {
        {IDC_GROUPBOX1, captions::cars},
        {IDC_GROUPBOX2, captions::gearsEditor},
        {IDC_GROUPBOX3, captions::operations},
        {IDC_LABEL1, session::fieldCaption(CarField::drive)},
        {IDC_LABEL2, session::fieldCaption(CarField::gearsNumber)},
        {IDC_LABEL3, session::fieldCaption(CarField::horsePower)},
        {IDC_LABEL4, session::fieldCaption(CarField::maxRpm)},
        {IDC_LABEL5, session::fieldCaption(CarField::firstGearAccelShort)},
        {IDC_LABEL6, session::fieldCaption(CarField::lastGearAccelShort)},
        {IDC_LABEL10, session::fieldCaption(CarField::firstGearAccelLong)},
        {IDC_LABEL11, session::fieldCaption(CarField::lastGearAccelLong)},
        {IDC_LABEL15, session::fieldCaption(CarField::mass)},
        {IDC_LABEL12, captions::carBase},
        {IDC_LABEL13, captions::source},
        {IDC_BUTTON1, captions::apply},
        {IDC_BUTTON4, captions::setDefaults},
        {IDC_BUTTON6, captions::exportCar},
        {IDC_BUTTON5, captions::exportAll},
        {IDC_BUTTON3, captions::loadCar},
        {IDC_BUTTON7, captions::loadAll},
        {IDC_BUTTON2, captions::saveCar},
        {IDC_BUTTON8, captions::saveAll},
        {IDC_BUTTON9, captions::about},
    };
    for (const auto& [id, text] : texts) setText(dialog, id, text);
    SetDlgItemTextW(dialog, IDC_MEMO1, joined(captions::memo1).c_str());
    SetDlgItemTextW(dialog, IDC_MEMO2, joined(captions::memo2).c_str());
    for (std::string_view name : cardata::fieldInfo(CarField::drive).names) addItem(dialog, IDC_COMBOBOX1, name);
    for (std::string_view operation : captions::panelOperations) addItem(dialog, IDC_COMBOBOX2, operation);
    for (int car = 0; car < cardata::CarCount; ++car) addItem(dialog, IDC_COMBOBOX3, session::carNumberText(car));
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        showTexts(dialog);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(dialog);
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FORM1), nullptr, dialogProcedure, 0);
    ShowWindow(dialog, show);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        if (!IsDialogMessageW(dialog, &message)) DispatchMessageW(&message);
    return 0;
}
