#include "cardata/tuning.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "cardata/car_diff.h"
#include "cardata/car_fields.h"
#include "cardata/windows1252.h"

namespace cardata {

namespace {

// Ordered, so that the first problem found is the first in the file.
using Json = nlohmann::ordered_json;

constexpr std::string_view formatName = "vantorra-tuning";
constexpr unsigned formatVersion = 1;

std::string utf8Name(const CarRecord& car) { return utf8FromWindows1252(listText(car)); }

// A car file holds its one car as car 0, whatever index the tuning gives it.
int recordIndex(const Cars& target, const CarChange& car) {
    return target.kind == CarFileKind::carFile ? 0 : car.carIndex;
}

void expectFits(const Tuning& tuning, const Cars& target) {
    // An empty tuning, made from two equal files, fits every target.
    if (target.kind == CarFileKind::carFile && tuning.cars.size() > 1)
        throw WrongFileKind("a car file takes a tuning of one car, and this tuning has " +
                            std::to_string(tuning.cars.size()) + " cars");
}

// Reading: every check names the place of what it refuses, and quotes at
// most a short piece of what the file holds there, so that a file of
// megabytes cannot flood the terminal with one message.

constexpr std::size_t shortPieceBytes = 32;

// The format's deepest value is a field's from or to, inside five levels:
// the document, cars, a car, its fields and the field.
constexpr std::size_t deepestLevel = 5;

std::string shortPiece(std::string_view text) {
    if (text.size() <= shortPieceBytes) return std::string(text);
    std::size_t cut = shortPieceBytes;
    // Never inside a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string shown(const Json& value) { return shortPiece(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

std::string keyPlace(const std::string& place, std::string_view key) {
    return place.empty() ? shortPiece(key) : place + '.' + shortPiece(key);
}

[[noreturn]] void refuse(const std::string& place, const std::string& problem) {
    throw InvalidTuning(place.empty() ? problem : place + ": " + problem);
}

// Follows the parser through the document, so that what is refused while
// reading (nesting deeper than the format needs, a key written twice in one
// object, a number beyond every range) is named by its place too.
class ReadingPlace {
public:
    // The place of the value being read now.
    std::string current() const {
        if (levels_.empty()) return "";
        const Level& level = levels_.back();
        return level.isArray ? level.place + '[' + std::to_string(level.index) + ']' : keyPlace(level.place, level.key);
    }

    bool follow(Json::parse_event_t event, const Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // Refused before it is read, so that no depth can exhaust the stack.
            if (levels_.size() == deepestLevel)
                refuse(current(), "nested deeper than " + std::to_string(deepestLevel) + " levels");
            levels_.push_back({current(), event == Json::parse_event_t::array_start, 0, {}, {}});
            break;
        case Json::parse_event_t::key:
            levels_.back().key = parsed.get<std::string>();
            if (!levels_.back().keys.insert(levels_.back().key).second) refuse(current(), "key written twice");
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            levels_.pop_back();
            valueRead();
            break;
        case Json::parse_event_t::value:
            valueRead();
            break;
        }
        return true;
    }

private:
    struct Level {
        std::string place;
        bool isArray;
        std::size_t index;
        std::string key;
        std::set<std::string> keys;
    };

    void valueRead() {
        if (!levels_.empty() && levels_.back().isArray) ++levels_.back().index;
    }

    std::vector<Level> levels_;
};

// Refuses any key but these, and any of these that is missing.
void expectKeys(const Json& value, const std::string& place, std::initializer_list<std::string_view> keys) {
    if (!value.is_object()) refuse(place, "not an object");
    for (const auto& member : value.items())
        if (std::ranges::find(keys, member.key()) == keys.end()) refuse(keyPlace(place, member.key()), "unknown key");
    for (std::string_view key : keys)
        if (!value.contains(key)) refuse(keyPlace(place, key), "missing");
}

unsigned wholeNumber(const Json& value, const std::string& place, unsigned minimum, unsigned maximum) {
    const std::string outOfRange = " is out of range " + std::to_string(minimum) + " to " + std::to_string(maximum);
    // Beyond 64 bits the parser gives a whole number as a floating one.
    if (const double number = value.is_number_float() ? value.get<double>() : 0;
        std::trunc(number) == number && (number < minimum || number > maximum))
        refuse(place, shown(value) + outOfRange);
    if (!value.is_number_integer()) refuse(place, shown(value) + " is not a whole number");
    // The parser reads a number with a minus as signed: below 0, or -0.
    const std::uint64_t number = value.is_number_unsigned() ? value.get<std::uint64_t>() : 0;
    if ((!value.is_number_unsigned() && value.get<std::int64_t>() < 0) || number < minimum || number > maximum)
        refuse(place, shown(value) + outOfRange);
    return static_cast<unsigned>(number);
}

std::string text(const Json& value, const std::string& place) {
    if (!value.is_string()) refuse(place, shown(value) + " is not a string");
    return value.get<std::string>();
}

// A name the name area can hold: one character per byte. Also keeps every
// message that quotes a name short.
std::string carName(const Json& value, const std::string& place) {
    std::string name = text(value, place);
    if (std::ranges::count_if(name, [](char c) { return (c & 0xC0) != 0x80; }) > static_cast<long>(CarNameSize))
        refuse(place, shown(value) + " is longer than a car's name (" + std::to_string(CarNameSize) + " characters)");
    return name;
}

// The from and to of one change, each checked against the same range.
std::pair<unsigned, unsigned> fromTo(const Json& value, const std::string& place, unsigned maximum) {
    return {wholeNumber(value.at("from"), place + ".from", 0, maximum),
            wholeNumber(value.at("to"), place + ".to", 0, maximum)};
}

CarChange readCar(const Json& value, const std::string& place) {
    expectKeys(value, place, {"car", "name", "fields", "bytes"});
    CarChange car;
    car.carIndex = static_cast<int>(wholeNumber(value.at("car"), place + ".car", 0, CarCount - 1));

    const Json& name = value.at("name");
    expectKeys(name, place + ".name", {"from", "to"});
    car.nameFrom = carName(name.at("from"), place + ".name.from");
    car.nameTo = carName(name.at("to"), place + ".name.to");

    const Json& fields = value.at("fields");
    if (!fields.is_object()) refuse(place + ".fields", "not an object");
    for (const auto& member : fields.items()) {
        const std::string fieldPlace = keyPlace(place + ".fields", member.key());
        const auto* info = std::ranges::find(carFields, member.key(), &CarFieldInfo::key);
        if (info == carFields.end()) refuse(fieldPlace, "unknown field");
        expectKeys(member.value(), fieldPlace, {"from", "to"});
        const auto [from, to] = fromTo(member.value(), fieldPlace, fieldLimit(info->field));
        car.fields.push_back({info->field, from, to});
    }

    const Json& bytes = value.at("bytes");
    if (!bytes.is_array()) refuse(place + ".bytes", "not an array");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string bytePlace = place + ".bytes[" + std::to_string(i) + ']';
        expectKeys(bytes[i], bytePlace, {"offset", "from", "to"});
        const unsigned offset = wholeNumber(bytes[i].at("offset"), bytePlace + ".offset", 0, CarRecordSize - 1);
        if (const CarFieldInfo* info = fieldAt(offset))
            refuse(bytePlace + ".offset",
                   std::to_string(offset) + " lies in the field " + std::string(info->key) + ", named under fields");
        if (std::ranges::find(car.bytes, offset, &ByteChange::offset) != car.bytes.end())
            refuse(bytePlace + ".offset", std::to_string(offset) + " appears twice");
        const auto [from, to] = fromTo(bytes[i], bytePlace, 255);
        car.bytes.push_back({offset, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to)});
    }
    return car;
}

// nlohmann's message is "[json.exception.parse_error.101] parse error at
// line 3, column 5: ...; last read: '...'"; the place and the reason are what
// the user needs, and of the text read last a short piece.
std::string syntaxError(const Json::parse_error& error) {
    constexpr std::string_view lead = "parse error at ";
    constexpr std::string_view lastRead = "; last read: '";
    std::string_view message = error.what();
    if (const std::size_t start = message.find(lead); start != std::string_view::npos)
        message.remove_prefix(start + lead.size());
    const std::size_t token = message.find(lastRead);
    if (token == std::string_view::npos) return "not valid JSON: " + std::string(message);
    const std::size_t tokenStart = token + lastRead.size();
    std::size_t tokenEnd = message.rfind("'; expected ");
    if (tokenEnd == std::string_view::npos || tokenEnd < tokenStart) tokenEnd = message.size() - 1;
    return "not valid JSON: " + std::string(message.substr(0, tokenStart)) +
           shortPiece(message.substr(tokenStart, tokenEnd - tokenStart)) + std::string(message.substr(tokenEnd));
}

std::string quoted(const std::string& value) { return Json(value).dump(); }

}  // namespace

Tuning makeTuning(const Cars& a, const Cars& b) {
    Tuning tuning;
    for (const CarDifference& difference : compareCars(a, b)) {
        const CarRecord& carA = record(a.table, difference.carIndex);
        const CarRecord& carB = record(b.table, difference.carIndex);
        CarChange car = {difference.carIndex, utf8Name(carA), utf8Name(carB), {}, {}};
        for (CarField field : difference.fields)
            car.fields.push_back({field, readField(carA, field), readField(carB, field)});
        const std::span<const std::uint8_t> bytesA = recordBytes(a.table, difference.carIndex);
        const std::span<const std::uint8_t> bytesB = recordBytes(b.table, difference.carIndex);
        for (std::size_t offset : difference.otherBytes) car.bytes.push_back({offset, bytesA[offset], bytesB[offset]});
        tuning.cars.push_back(std::move(car));
    }
    return tuning;
}

// Written by hand rather than dumped, so that each change stays on one line.
std::string tuningJson(const Tuning& tuning) {
    std::string json = "{\n  \"format\": " + quoted(std::string(formatName)) +
                       ",\n  \"version\": " + std::to_string(formatVersion) + ",\n  \"cars\": [";
    for (std::size_t c = 0; c < tuning.cars.size(); ++c) {
        const CarChange& car = tuning.cars[c];
        json += c == 0 ? "\n" : ",\n";
        json += "    {\n      \"car\": " + std::to_string(car.carIndex) +
                ",\n      \"name\": {\"from\": " + quoted(car.nameFrom) + ", \"to\": " + quoted(car.nameTo) +
                "},\n      \"fields\": {";
        for (std::size_t f = 0; f < car.fields.size(); ++f) {
            const FieldChange& change = car.fields[f];
            json += (f == 0 ? "\n        \"" : ",\n        \"") + std::string(fieldInfo(change.field).key) +
                    "\": {\"from\": " + std::to_string(change.from) + ", \"to\": " + std::to_string(change.to) + '}';
        }
        json += car.fields.empty() ? "},\n" : "\n      },\n";
        json += "      \"bytes\": [";
        for (std::size_t b = 0; b < car.bytes.size(); ++b) {
            const ByteChange& change = car.bytes[b];
            json += (b == 0 ? "\n        {\"offset\": " : ",\n        {\"offset\": ") + std::to_string(change.offset) +
                    ", \"from\": " + std::to_string(change.from) + ", \"to\": " + std::to_string(change.to) + '}';
        }
        json += car.bytes.empty() ? "]\n    }" : "\n      ]\n    }";
    }
    json += tuning.cars.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return json;
}

Tuning parseTuning(std::string_view json) {
    Json document;
    ReadingPlace reading;
    try {
        document = Json::parse(json, [&reading](int, Json::parse_event_t event, const Json& parsed) {
            return reading.follow(event, parsed);
        });
    } catch (const Json::parse_error& error) {
        throw InvalidTuning(syntaxError(error));
    } catch (const Json::out_of_range&) {
        // The one range error of reading: a number beyond what a double holds.
        refuse(reading.current(), "number out of range");
    }
    if (!document.is_object()) throw InvalidTuning("not a JSON object");
    if (!document.contains("format")) refuse("format", "missing");
    const Json& format = document.at("format");
    if (!format.is_string() || format.get<std::string>() != formatName)
        refuse("format", shown(format) + " is not " + quoted(std::string(formatName)));
    if (!document.contains("version")) refuse("version", "missing");
    const Json& version = document.at("version");
    if (!version.is_number_unsigned() || version.get<std::uint64_t>() != formatVersion)
        refuse("version", shown(version) + " is not supported; this program reads version 1");
    for (const auto& member : document.items())
        if (member.key() != "format" && member.key() != "version" && member.key() != "cars")
            refuse(keyPlace("", member.key()), "unknown key");
    if (!document.contains("cars")) refuse("cars", "missing");
    const Json& cars = document.at("cars");
    if (!cars.is_array()) refuse("cars", "not an array");

    Tuning tuning;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        const std::string place = "cars[" + std::to_string(i) + ']';
        CarChange car = readCar(cars[i], place);
        if (std::ranges::find(tuning.cars, car.carIndex, &CarChange::carIndex) != tuning.cars.end())
            refuse(place + ".car", std::to_string(car.carIndex) + " appears twice");
        tuning.cars.push_back(std::move(car));
    }
    return tuning;
}

Tuning reversed(Tuning tuning) {
    for (CarChange& car : tuning.cars) {
        std::swap(car.nameFrom, car.nameTo);
        for (FieldChange& change : car.fields) std::swap(change.from, change.to);
        for (ByteChange& change : car.bytes) std::swap(change.from, change.to);
    }
    return tuning;
}

TuningCheck checkTuning(const Tuning& tuning, const Cars& target) {
    expectFits(tuning, target);
    TuningCheck check = {true, {}};
    for (const CarChange& car : tuning.cars) {
        const int index = recordIndex(target, car);
        const CarRecord& held = record(target.table, index);
        auto compare = [&](bool atFrom, bool atTo, std::string subject, std::string expected, std::string found) {
            check.applied = check.applied && atTo;
            if (!atFrom)
                check.conflicts.push_back(
                    {car.carIndex, car.nameFrom, std::move(subject), std::move(expected), std::move(found)});
        };
        const std::string name = utf8Name(held);
        compare(name == car.nameFrom, name == car.nameTo, "name", car.nameFrom, name);
        for (const FieldChange& change : car.fields) {
            const unsigned value = readField(held, change.field);
            compare(value == change.from, value == change.to, std::string(fieldInfo(change.field).label),
                    fieldValueText(change.field, change.from), fieldValueText(change.field, value));
        }
        const std::span<const std::uint8_t> bytes = recordBytes(target.table, index);
        for (const ByteChange& change : car.bytes) {
            const std::uint8_t value = bytes[change.offset];
            compare(value == change.from, value == change.to, "byte " + std::to_string(change.offset),
                    std::to_string(change.from), std::to_string(value));
        }
    }
    return check;
}

void applyTuning(const Tuning& tuning, Cars& target) {
    expectFits(tuning, target);
    for (const CarChange& car : tuning.cars) {
        const int index = recordIndex(target, car);
        for (const FieldChange& change : car.fields)
            writeField(record(target.table, index), change.field, static_cast<std::int32_t>(change.to));
        for (const ByteChange& change : car.bytes) recordBytes(target.table, index)[change.offset] = change.to;
    }
}

AppliedTuning applyTuningToFile(const Tuning& tuning, const std::filesystem::path& target, bool force, bool dryRun) {
    AppliedTuning result{{}, readCars(target), {}, false};
    auto decide = [&] {
        result.check = checkTuning(tuning, result.before);
        result.after = result.before;
        applyTuning(tuning, result.after);
        return !dryRun && !result.check.applied && (force || result.check.conflicts.empty());
    };
    // A dry run writes nothing, so it needs no lock and works on a file the user may only read.
    if (result.before.kind != CarFileKind::gameExecutable || dryRun) {
        result.written = decide();
        if (result.written) writeCars(result.after, target);
        return result;
    }
    exportChanged(target, [&](CarTable& table) {
        result.before.table = table;
        result.written = decide();
        table = result.after.table;
        return result.written;
    });
    return result;
}

}  // namespace cardata
