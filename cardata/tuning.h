// Tuning files: the differences between two tables, or two car files, that
// can be applied to a third one after checking that it holds the values the
// tuning starts from, and taken back the same way. The format is described in
// docs/tuning-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cardata/any_car_file.h"

namespace cardata {

struct FieldChange {
    CarField field;
    unsigned from;
    unsigned to;
};

// A byte of the record outside every named field (name area included).
struct ByteChange {
    std::size_t offset;
    std::uint8_t from;
    std::uint8_t to;
};

struct CarChange {
    int carIndex;
    // The car's list text before and after, in UTF-8.
    std::string nameFrom;
    std::string nameTo;
    std::vector<FieldChange> fields;
    std::vector<ByteChange> bytes;
};

struct Tuning {
    std::vector<CarChange> cars;
};

// A tuning file that cannot be read; what() names the place, for example
// "cars[2].fields.horsePower.to: 70000 is out of range 0 to 65535".
class InvalidTuning : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What turns a into b. A car file goes only with a car file (WrongFileKind).
Tuning makeTuning(const Cars& a, const Cars& b);

std::string tuningJson(const Tuning& tuning);
Tuning parseTuning(std::string_view json);

// Reads and parses a tuning file, opened for reading only. A file larger than
// 16 MB is InvalidTuning before it is read.
Tuning readTuningFile(const std::filesystem::path& fileName);

// Every from and to swapped: the tuning that takes this one back.
Tuning reversed(Tuning tuning);

// A value of the target that is not the one the tuning starts from.
struct Conflict {
    int carIndex;
    // The car's name the tuning starts from, in UTF-8.
    std::string carName;
    // "name", the field's label, or "byte N" with N the record offset.
    std::string subject;
    std::string expected;
    std::string found;
};

struct TuningCheck {
    // Every value of the target is already the one the tuning leads to.
    bool applied;
    std::vector<Conflict> conflicts;
};

// A car file takes only a tuning of one car, or of none (WrongFileKind).
TuningCheck checkTuning(const Tuning& tuning, const Cars& target);

// Sets every value the tuning names to its `to`, whatever the target held.
void applyTuning(const Tuning& tuning, Cars& target);

// What applying a tuning to a file found, and whether it wrote.
struct AppliedTuning {
    TuningCheck check;
    // The target as it was read, and with the tuning's values.
    Cars before;
    Cars after;
    bool written = false;
    // The name of the backup beside a game executable that an export kept
    // the game before it in; empty for any other target.
    std::filesystem::path backupName;
};

// Reads the target, checks the tuning against it and writes the tuning's
// values, unless they are there already, the check found conflicts and
// `force` is false, or `dryRun` is true. A game executable is read, checked
// and written as one export under the export lock, so that the check sees
// exactly the bytes that the write replaces; other files are saved.
AppliedTuning applyTuningToFile(const Tuning& tuning, const std::filesystem::path& target, bool force, bool dryRun);

}  // namespace cardata
