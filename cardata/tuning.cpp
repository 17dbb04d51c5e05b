#include "cardata/tuning.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <utility>

#include "cardata/car_diff.h"
#include "cardata/car_export.h"
#include "cardata/car_fields.h"
#include "cardata/file_io.h"
#include "cardata/io_error.h"
#include "cardata/windows1252.h"

namespace cardata {

namespace {

using Json = nlohmann::json;

constexpr std::string_view formatName = "vantorra-tuning";
constexpr unsigned formatVersion = 1;

// A tuning of every byte of every car takes about 300 kilobytes written as
// diff writes it, and a few megabytes indented by another tool; 16 MB leaves
// room for any of them.
constexpr io::Offset largestTuningFile = io::Offset{16} << 20;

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

std::string quoted(const std::string& value) { return Json(value).dump(); }

// Reading: every check names the place of what it refuses, and quotes at
// most a short piece of what the file holds there, so that a file of
// megabytes cannot flood the terminal with one message.

constexpr std::size_t shortPieceBytes = 32;

std::string shortPiece(std::string_view text) {
    if (text.size() <= shortPieceBytes) return std::string(text);
    std::size_t cut = shortPieceBytes;
    // Never inside a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// A string as JSON writes it, as far as a short piece of it needs: a string
// of megabytes is never written whole. A character cut at the end of the
// beginning taken lies beyond the short piece.
std::string jsonString(std::string_view text) {
    const std::string beginning(text.substr(0, shortPieceBytes + 8));
    return Json(beginning).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string jsonText(const Json& value) {
    return value.is_string() ? jsonString(value.get_ref<const std::string&>())
                             : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string shown(const Json& value) { return shortPiece(jsonText(value)); }

std::string keyPlace(const std::string& place, std::string_view key) {
    return place.empty() ? shortPiece(key) : place + '.' + shortPiece(key);
}

[[noreturn]] void refuse(const std::string& place, const std::string& problem) {
    throw InvalidTuning(place.empty() ? problem : place + ": " + problem);
}

// The checks of one value tell their problem without its place, which the
// reader adds.

unsigned wholeNumber(const Json& value, unsigned minimum, unsigned maximum) {
    auto outOfRange = [&] {
        return InvalidTuning(shown(value) + " is out of range " + std::to_string(minimum) + " to " +
                             std::to_string(maximum));
    };
    // Beyond 64 bits the parser gives a whole number as a floating one.
    if (const double number = value.is_number_float() ? value.get<double>() : 0;
        std::trunc(number) == number && (number < minimum || number > maximum))
        throw outOfRange();
    if (!value.is_number_integer()) throw InvalidTuning(shown(value) + " is not a whole number");
    // The parser reads a number with a minus as signed: below 0, or -0.
    const std::uint64_t number = value.is_number_unsigned() ? value.get<std::uint64_t>() : 0;
    if ((!value.is_number_unsigned() && value.get<std::int64_t>() < 0) || number < minimum || number > maximum)
        throw outOfRange();
    return static_cast<unsigned>(number);
}

// A name the name area can hold: one character per byte. Also keeps every
// message that quotes a name short.
std::string carName(Json&& value) {
    if (!value.is_string()) throw InvalidTuning(shown(value) + " is not a string");
    std::string name = std::move(value.get_ref<std::string&>());
    if (std::ranges::count_if(name, [](char c) { return (c & 0xC0) != 0x80; }) > static_cast<long>(CarNameSize))
        throw InvalidTuning(shortPiece(jsonString(name)) + " is longer than a car's name (" +
                            std::to_string(CarNameSize) + " characters)");
    return name;
}

// nlohmann's message is "[json.exception.parse_error.101] parse error at
// line 3, column 5: ...; last read: '...'"; the place and the reason are what
// the user needs, and of the text read last a short piece.
std::string syntaxError(std::string_view message) {
    constexpr std::string_view lead = "parse error at ";
    constexpr std::string_view lastRead = "; last read: '";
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

// The line and column of a byte, counted as the parser counts them.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t lineStart = before.rfind('\n') + 1;  // 0 on the first line
    return "line " + std::to_string(std::ranges::count(before, '\n') + 1) + ", column " +
           std::to_string(offset - lineStart + 1);
}

// What each value of the format is; `quoted` is an object or array where a
// string or number belongs, `skipped` anything read after the first problem.
enum class Part {
    document,
    formatName,
    version,
    cars,
    car,
    carIndex,
    name,
    carName,
    fields,
    change,
    changeValue,
    bytes,
    byteChange,
    offset,
    byteValue,
    quoted,
    skipped
};

constexpr std::array<std::string_view, 3> documentKeys = {"format", "version", "cars"};
constexpr std::array<std::string_view, 4> carKeys = {"car", "name", "fields", "bytes"};
constexpr std::array<std::string_view, 2> fromToKeys = {"from", "to"};
constexpr std::array<std::string_view, 3> byteChangeKeys = {"offset", "from", "to"};

// The keys every object of the part must have, in the order a missing one is
// told; the keys of `fields` are the fields' own, each optional.
std::span<const std::string_view> requiredKeys(Part part) {
    switch (part) {
    case Part::document:
        return documentKeys;
    case Part::car:
        return carKeys;
    case Part::name:
    case Part::change:
        return fromToKeys;
    case Part::byteChange:
        return byteChangeKeys;
    default:
        return {};
    }
}

Part memberPart(Part object, std::size_t member) {
    switch (object) {
    case Part::document:
        return std::array{Part::formatName, Part::version, Part::cars}[member];
    case Part::car:
        return std::array{Part::carIndex, Part::name, Part::fields, Part::bytes}[member];
    case Part::name:
        return Part::carName;
    case Part::fields:
        return Part::change;
    case Part::change:
        return Part::changeValue;
    default:
        return member == 0 ? Part::offset : Part::byteValue;
    }
}

// What is told of a value of the wrong kind, after the value.
std::string wrongKind(Part part) {
    switch (part) {
    case Part::formatName:
        return " is not " + quoted(std::string(formatName));
    case Part::version:
        return " is not supported; this program reads version " + std::to_string(formatVersion);
    case Part::carName:
        return " is not a string";
    default:
        return " is not a whole number";
    }
}

// Builds the tuning while nlohmann's SAX parser reads the file, in one pass:
// time stays within a constant per byte, and memory within the tuning (which
// the format bounds) and what the parser keeps of the text it reads. The
// first problem of the format is kept and what follows only read, because a
// file that cannot be read at all (not JSON, nesting deeper than the format,
// a number beyond every range) is told as such wherever the problem lies.
class TuningReader {
public:
    // The format's deepest value is a field's from or to, inside five levels:
    // the document, cars, a car, its fields and the field.
    static constexpr std::size_t deepestLevel = 5;

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(Json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return scalar(value); }
    bool string(std::string& value) { return scalar(std::move(value)); }
    bool binary(Json::binary_t&) { return true; }  // only in binary formats
    bool start_object(std::size_t) { return start(false); }
    bool start_array(std::size_t) { return start(true); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(std::string& key) {
        Frame& frame = frames_.back();
        frame.key = shortPiece(key);
        if (frame.part == Part::quoted) {
            quote((frame.members++ > 0 ? "," : "") + jsonString(key) + ':');
            return true;
        }
        check([&] {
            const std::span<const std::string_view> keys = requiredKeys(frame.part);
            const std::size_t member =
                frame.part == Part::fields
                    ? static_cast<std::size_t>(std::ranges::find(carFields, key, &CarFieldInfo::key) -
                                               carFields.begin())
                    : static_cast<std::size_t>(std::ranges::find(keys, key) - keys.begin());
            if (member == (frame.part == Part::fields ? carFields.size() : keys.size()))
                refuse(current(), frame.part == Part::fields ? "unknown field" : "unknown key");
            if ((frame.membersRead & (1u << member)) != 0) refuse(current(), "key written twice");
            frame.membersRead |= 1u << member;
            frame.member = member;
            frame.memberPart = memberPart(frame.part, member);
        });
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // The one range error of reading: a number beyond what a double holds.
        if (dynamic_cast<const Json::out_of_range*>(&error) != nullptr) refuse(current(), "number out of range");
        throw InvalidTuning(syntaxError(error.what()));
    }

    Tuning tuning() && {
        if (problem_) throw InvalidTuning(*problem_);
        return std::move(tuning_);
    }

private:
    struct Frame {
        Part part;
        bool isArray;
        // Arrays: the element read now.
        std::size_t index = 0;
        // Objects: the key read now (cut short), and of the format's keys
        // that one's number, and those read so far, one bit each.
        std::string key = {};
        std::size_t member = 0;
        unsigned membersRead = 0;
        // What the value read now is.
        Part memberPart = Part::skipped;
        // Quoted objects: the members written so far.
        std::size_t members = 0;
    };

    // The place of the value read now inside the first `depth` levels,
    // built only when it is needed: a file of a million values has as many places.
    std::string placeIn(std::size_t depth) const {
        std::string place;
        for (std::size_t level = 0; level < depth; ++level) {
            const Frame& frame = frames_[level];
            if (frame.isArray)
                place += '[' + std::to_string(frame.index) + ']';
            else
                place += (place.empty() ? "" : ".") + frame.key;
        }
        return place;
    }

    // The place of the value being read now.
    std::string current() const { return placeIn(frames_.size()); }

    Part currentPart() const { return frames_.empty() ? Part::document : frames_.back().memberPart; }

    bool quoting() const { return !frames_.empty() && frames_.back().part == Part::quoted; }

    // Runs a check of the format until the first problem, which is kept.
    template <typename Check>
    void check(Check&& format) {
        if (problem_) return;
        try {
            format();
        } catch (const InvalidTuning& problem) {
            problem_ = problem.what();
        }
    }

    // Writes the beginning of a quoted value as JSON does, as far as a short piece of it needs.
    void quote(const std::string& text) {
        if (quote_.size() <= shortPieceBytes) quote_ += text;
    }

    std::string elementSeparator() const {
        return !frames_.empty() && frames_.back().isArray && frames_.back().index > 0 ? "," : "";
    }

    void valueRead() {
        if (!frames_.empty() && frames_.back().isArray) ++frames_.back().index;
    }

    bool start(bool isArray) {
        // Refused before it is read, so that no depth can exhaust the stack.
        if (frames_.size() == deepestLevel)
            refuse(current(), "nested deeper than " + std::to_string(deepestLevel) + " levels");
        Part part = Part::skipped;
        if (quoting()) {
            quote(elementSeparator() + (isArray ? '[' : '{'));
            part = Part::quoted;
        } else {
            check([&] { part = opened(isArray); });
        }
        Frame frame = {part, isArray};
        if (part == Part::cars) frame.memberPart = Part::car;
        if (part == Part::bytes) frame.memberPart = Part::byteChange;
        frames_.push_back(std::move(frame));
        return true;
    }

    // What an object or array read at the current place is.
    Part opened(bool isArray) {
        const Part part = currentPart();
        switch (part) {
        case Part::document:
            if (isArray) throw InvalidTuning("not a JSON object");
            return part;
        case Part::cars:
        case Part::bytes:
            if (!isArray) refuse(current(), "not an array");
            return part;
        case Part::car:
        case Part::name:
        case Part::fields:
        case Part::change:
        case Part::byteChange:
            if (isArray) refuse(current(), "not an object");
            if (part == Part::car) {
                car_ = {};
                offsetsNamed_.reset();
            }
            if (part == Part::change) change_ = {carFields[frames_.back().member].field, 0, 0};
            if (part == Part::byteChange) byte_ = {};
            return part;
        case Part::quoted:
        case Part::skipped:
            return Part::skipped;
        default:
            quotedPlace_ = current();
            quotedPart_ = part;
            quote_ = isArray ? "[" : "{";
            return Part::quoted;
        }
    }

    bool end() {
        const Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.part == Part::quoted) {
            quote(frame.isArray ? "]" : "}");
            if (!quoting()) check([&] { refuse(quotedPlace_, shortPiece(quote_) + wrongKind(quotedPart_)); });
        } else {
            check([&] { finish(frame); });
        }
        valueRead();
        return true;
    }

    // Every key the object needs is there, and what it holds is complete;
    // `frame` is the one just closed.
    void finish(const Frame& frame) {
        const std::span<const std::string_view> keys = requiredKeys(frame.part);
        for (std::size_t member = 0; member < keys.size(); ++member)
            if ((frame.membersRead & (1u << member)) == 0)
                refuse(keyPlace(placeIn(frames_.size()), keys[member]), "missing");
        if (frame.part == Part::car) tuning_.cars.push_back(std::move(car_));
        if (frame.part == Part::change) car_.fields.push_back(change_);
        if (frame.part == Part::byteChange) {
            car_.bytes.push_back(byte_);
            offsetsNamed_.set(byte_.offset);
        }
    }

    bool scalar(Json&& value) {
        if (quoting()) {
            quote(elementSeparator() + jsonText(value));
        } else {
            check([&] { read(std::move(value)); });
        }
        valueRead();
        return true;
    }

    // A problem of the value read now is told with its place, which is
    // built only then.
    void read(Json&& value) {
        try {
            take(std::move(value));
        } catch (const InvalidTuning& problem) {
            refuse(current(), problem.what());
        }
    }

    void take(Json&& value) {
        const Part part = currentPart();
        const std::size_t member = frames_.empty() ? 0 : frames_.back().member;
        switch (part) {
        case Part::document:
            throw InvalidTuning("not a JSON object");
        case Part::cars:
        case Part::bytes:
            throw InvalidTuning("not an array");
        case Part::car:
        case Part::name:
        case Part::fields:
        case Part::change:
        case Part::byteChange:
            throw InvalidTuning("not an object");
        case Part::formatName:
            if (!value.is_string() || value.get_ref<const std::string&>() != formatName)
                throw InvalidTuning(shown(value) + wrongKind(part));
            break;
        case Part::version:
            if (!value.is_number_unsigned() || value.get<std::uint64_t>() != formatVersion)
                throw InvalidTuning(shown(value) + wrongKind(part));
            break;
        case Part::carIndex:
            car_.carIndex = static_cast<int>(wholeNumber(value, 0, CarCount - 1));
            if (std::ranges::find(tuning_.cars, car_.carIndex, &CarChange::carIndex) != tuning_.cars.end())
                throw InvalidTuning(std::to_string(car_.carIndex) + " appears twice");
            break;
        case Part::carName:
            (member == 0 ? car_.nameFrom : car_.nameTo) = carName(std::move(value));
            break;
        case Part::changeValue:
            (member == 0 ? change_.from : change_.to) = wholeNumber(value, 0, fieldLimit(change_.field));
            break;
        case Part::offset:
            byte_.offset = wholeNumber(value, 0, CarRecordSize - 1);
            if (const CarFieldInfo* info = fieldAt(byte_.offset))
                throw InvalidTuning(std::to_string(byte_.offset) + " lies in the field " + std::string(info->key) +
                                    ", named under fields");
            if (offsetsNamed_.test(byte_.offset)) throw InvalidTuning(std::to_string(byte_.offset) + " appears twice");
            break;
        case Part::byteValue:
            (member == 1 ? byte_.from : byte_.to) = static_cast<std::uint8_t>(wholeNumber(value, 0, 255));
            break;
        case Part::quoted:
        case Part::skipped:
            break;
        }
    }

    std::vector<Frame> frames_;
    Tuning tuning_;
    CarChange car_;
    FieldChange change_ = {};
    ByteChange byte_ = {};
    // The offsets of the car's byte changes read so far.
    std::bitset<CarRecordSize> offsetsNamed_;
    // The object or array read where a string or number belongs: its place,
    // what belongs there, and the beginning of it as JSON writes it.
    std::string quotedPlace_;
    Part quotedPart_ = Part::skipped;
    std::string quote_;
    std::optional<std::string> problem_;
};

// A tuning file's text as nlohmann's lexer reads it: an input of a type of
// its own, for the lexer's quote below.
class TuningText : public nlohmann::detail::iterator_input_adapter<const char*> {
public:
    explicit TuningText(std::string_view text) : iterator_input_adapter(text.data(), text.data() + text.size()) {}
};

}  // namespace

}  // namespace cardata

// nlohmann's syntax errors quote what the lexer read since the last value
// began, each control character written as 8 characters, and copy that text
// several times into the message: a file of megabytes of line breaks before
// a stray letter would take seconds and 30 times its size in memory. The
// message shows only a short piece of it, so of a tuning file the lexer
// quotes just enough for that piece, written as nlohmann writes it.
template <>
std::string nlohmann::detail::lexer<nlohmann::json, cardata::TuningText>::get_token_string() const {
    std::string result;
    for (const char c : token_string) {
        // One byte past the short piece: shortPiece cuts it to the same text.
        if (result.size() > cardata::shortPieceBytes) break;
        if (static_cast<unsigned char>(c) <= 0x1F) {
            std::array<char, 9> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "<U+%.4X>", static_cast<unsigned char>(c));
            result += escaped.data();
        } else {
            result += c;
        }
    }
    return result;
}

namespace cardata {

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
    TuningReader reader;
    nlohmann::detail::parser<Json, TuningText>(TuningText(json)).sax_parse(&reader);
    // The parser takes a NUL byte for the end of the input. Anywhere in the
    // document it is an error already, so one in a file read without error
    // lies after the document.
    if (const std::size_t nul = json.find('\0'); nul != std::string_view::npos)
        throw InvalidTuning("not valid JSON: " + lineAndColumn(json, nul) + ": a NUL byte after the document");
    return std::move(reader).tuning();
}

Tuning readTuningFile(const std::filesystem::path& fileName) {
    io::File file = io::File::openReadOnly(fileName);
    if (file.size() > largestTuningFile)
        throw InvalidTuning(std::to_string(file.size()) + " bytes, more than any tuning file holds (16 MB)");
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    text.resize(file.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
    file.close();
    return parseTuning(text);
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
    AppliedTuning result{{}, readCars(target), {}, false, {}};
    auto decide = [&] {
        result.check = checkTuning(tuning, result.before);
        result.after = result.before;
        applyTuning(tuning, result.after);
        return !dryRun && !result.check.applied && (force || result.check.conflicts.empty());
    };
    // A dry run writes nothing, so it needs no lock and works on a file the
    // user may only read; but it refuses what the player marked read-only,
    // as the write would.
    if (result.before.kind == CarFileKind::gameExecutable && dryRun) expectExportable(target);
    if (result.before.kind != CarFileKind::gameExecutable && io::markedReadOnly(target))
        throw IoError::readOnly(target);
    if (result.before.kind != CarFileKind::gameExecutable || dryRun) {
        result.written = decide();
        if (result.written) writeCars(result.after, target);
        return result;
    }
    const std::optional<io::Exported> exported = exportChanged(target, [&](CarTable& table) {
        result.before.table = table;
        result.written = decide();
        table = result.after.table;
        return result.written;
    });
    if (exported) result.backupName = exported->backupName;
    return result;
}

}  // namespace cardata
