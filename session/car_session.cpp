#include "session/car_session.h"

#include <algorithm>
#include <cstdio>

#include "cardata/windows1252.h"

using namespace cardata;

namespace session {

namespace {

bool sameRecord(const CarTable& a, const CarTable& b, int car) {
    return std::ranges::equal(recordBytes(a, car), recordBytes(b, car));
}

// The field's caption without its colon.
std::string stepName(CarField field) {
    const std::string_view caption = fieldInfo(field).caption;
    return std::string(caption.substr(0, caption.size() - 1));
}

// How many cars a question names before it only counts the rest.
constexpr std::size_t NamedCars = 5;

std::string countOfCars(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

}  // namespace

void CarSession::loaded(const CarTable& table, int listed) {
    table_ = table;
    known_ = table;
    listTexts_.clear();
    for (int car = 0; car < listed; ++car) listTexts_.push_back(utf8FromWindows1252(listText(record(table, car))));
}

void CarSession::editField(int car, CarField field, std::int32_t value) {
    const CarTable before = table_;
    writeField(record(table_, car), field, value);
    history_.recordEdit(stepName(field), car, field, before, table_);
}

void CarSession::pickField(int car, CarField field, std::int32_t value) {
    change(stepName(field), car, [&](CarTable& table) { writeField(record(table, car), field, value); });
}

void CarSession::change(const std::string& name, std::optional<int> car, const std::function<void(CarTable&)>& change) {
    const CarTable before = table_;
    change(table_);
    history_.record(name, car, before, table_);
}

const TableHistory::Step* CarSession::undo() {
    if (!history_.nextUndo()) return nullptr;
    const TableHistory::Step& step = history_.undo();
    table_ = step.before;
    return &step;
}

const TableHistory::Step* CarSession::redo() {
    if (!history_.nextRedo()) return nullptr;
    const TableHistory::Step& step = history_.redo();
    table_ = step.after;
    return &step;
}

bool CarSession::changed(int car) const { return !sameRecord(table_, known_, car); }

std::optional<std::string> CarSession::closeQuestion() const {
    std::size_t count = 0;
    for (int car = 0; car < CarCount; ++car) count += changed(car);
    if (count == 0 || (saved_ && sameTable(*saved_, table_))) return std::nullopt;
    return countOfCars(count, " car has", " cars have") +
           " changes that are not in vnt.exe.\nDo you want to export all cars before closing?";
}

bool CarSession::exportAll(const Export& exportExpecting, const Ask& mayReplace) {
    if (!exportChecked(std::nullopt, exportExpecting, mayReplace)) return false;
    known_ = table_;
    return true;
}

bool CarSession::exportCar(int car, const Export& exportExpecting, const Ask& mayReplace) {
    if (!exportChecked(car, exportExpecting, mayReplace)) return false;
    // Only the record written is known anew: where another program changed
    // others, the next export still asks about them.
    std::ranges::copy(recordBytes(table_, car), recordBytes(known_, car).begin());
    return true;
}

bool CarSession::exportChecked(std::optional<int> car, const Export& exportExpecting, const Ask& mayReplace) {
    CarTable expected = known_;
    while (const std::optional<CarTable> held = exportExpecting(expected)) {
        if (!mayReplace(replaceQuestion(*held, car))) return false;
        expected = *held;
    }
    return true;
}

std::string CarSession::replaceQuestion(const CarTable& held, std::optional<int> car) const {
    std::vector<int> differing;
    if (car)
        differing.push_back(*car);
    else
        for (int other = 0; other < CarCount; ++other)
            if (!sameRecord(held, known_, other)) differing.push_back(other);
    std::string names;
    for (std::size_t k = 0; k < std::min(differing.size(), NamedCars); ++k)
        names += (k == 0 ? "" : ", ") + carName(differing[k]);
    if (differing.size() > NamedCars) names += " and " + std::to_string(differing.size() - NamedCars) + " more";
    return "vnt.exe was changed by another program: " + countOfCars(differing.size(), " car differs", " cars differ") +
           " from what the editor last read or wrote there: " + names + ".\nDo you want to replace " +
           (differing.size() == 1 ? "it?" : "them?");
}

std::string CarSession::carName(int car) const {
    char number[4];
    std::snprintf(number, sizeof number, "%02d", car);
    const auto index = static_cast<std::size_t>(car);
    if (index >= listTexts_.size() || listTexts_[index].empty()) return number;
    return std::string(number) + " (" + listTexts_[index] + ")";
}

}  // namespace session
