/*
 * Fills the dialog made from the template with the session's texts: its caption, each listed
 * control's caption by its id, the two memos' lines and the items of the three combo boxes. It
 * must run once, after the dialog's controls exist. A second run would add every combo box item
 * again, because CB_ADDSTRING adds to what is there.
 */
#include "win32/form_texts.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "cardata/car_fields.h"
#include "cardata/car_table.h"
#include "session/texts.h"
#include "win32/resource.h"
#include "win32/wide_text.h"

using cardata::CarField;
namespace captions = session::captions;

namespace win32 {

namespace {

// A memo's lines as a multi-line edit takes them.
template <std::size_t Count>
std::wstring lines(const std::array<std::string_view, Count>& items) {
    std::wstring text;
    // Puts CR LF between items, the break a multi-line edit shows, and none before the first, so
    // {"a", "b"} becomes "a\r\nb".
    for (std::string_view item : items) text += (text.empty() ? L"" : L"\r\n") + wide(item);
    return text;
}

void addItem(HWND comboBox, std::string_view text) {
    // The temporary wide string lives until SendMessageW returns, so the pointer it passes stays
    // valid for the call.
    SendMessageW(comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(text).c_str()));
}

}  // namespace

void showFormTexts(HWND dialog) {
    SetWindowTextW(dialog, wide(session::WindowCaption).c_str());
    // Each pair gives a control's id and its caption. Each is set on its own, so the order is
    // free.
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
        {IDC_MEMO1_NAME, captions::memo1Name},
        {IDC_MEMO2_NAME, captions::memo2Name},
    };
    for (const auto& [id, caption] : texts) SetDlgItemTextW(dialog, id, wide(caption).c_str());
    SetDlgItemTextW(dialog, IDC_MEMO1, lines(captions::memo1).c_str());
    SetDlgItemTextW(dialog, IDC_MEMO2, lines(captions::memo2).c_str());
    // The drive choice lists the drive field's names in the order its field info holds them.
    for (std::string_view name : cardata::fieldInfo(CarField::drive).names)
        addItem(GetDlgItem(dialog, IDC_COMBOBOX1), name);
    for (std::string_view operation : captions::panelOperations) addItem(GetDlgItem(dialog, IDC_COMBOBOX2), operation);
    // One item per car, from 0 to CarCount - 1, so an item's position matches the car number given
    // to carNumberText.
    for (int car = 0; car < cardata::CarCount; ++car)
        addItem(GetDlgItem(dialog, IDC_COMBOBOX3), session::carNumberText(car));
}

}  // namespace win32
