#include "cardata/car_export.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "cardata/car_table.h"
#include "cardata/file_io.h"
#include "cardata/io_error.h"

namespace cardata {

namespace {

namespace fs = std::filesystem;

const fs::path BackupName = "vnt.bak";

bool sameTables(const CarTable& a, const CarTable& b) { return std::ranges::equal(tableBytes(a), tableBytes(b)); }

// Exports of one game take turns across processes, through any of its names,
// so that each one's backup is the game as the one before left it: each holds
// the game file's export lock, and once it holds it the file must still be
// the one named vnt.exe (an export that held it before may have put a new
// file in its place).
io::File openLocked(const fs::path& executable) {
    for (;;) {
        io::File exe = io::File::openForExport(executable);
        exe.lockForExport();
        if (exe.isNamedBy(executable)) return exe;
    }
}

}  // namespace

// The table the change makes replaces the bytes of the game executable from
// CarTableOffset on; the export only chooses the way it is written.
void expectExportable(const fs::path& executable) {
    if (io::markedReadOnly(executable)) throw IoError::readOnly(executable);
    const fs::path backup = fs::path(executable).replace_filename(BackupName);
    if (io::markedReadOnly(backup)) throw IoError::readOnlyBackup(backup);
}

std::optional<io::Exported> exportChanged(const fs::path& given, const std::function<bool(CarTable& table)>& change) {
    // By the name the folder stores, whatever the spelling given: a FUSE
    // driver of a drive that finds names in any case gives the kernel a file
    // for each spelling, each with its own lock and cached bytes.
    const fs::path executable = io::findIgnoringCase(given);
    expectExportable(executable);
    std::optional<io::Exported> exported;
    io::inExportTurn(executable, [&] {
        io::File exe = openLocked(executable);
        // The splice cannot reproduce a shorter file faithfully.
        if (exe.size() < static_cast<io::Offset>(CarTableEnd)) throw IoError::tooShortForCarTable(executable);
        CarTable table;
        if (exe.readAt(CarTableOffset, tableBytes(table)) != CarTableSize) throw IoError::beyondEnd(executable);
        if (!change(table)) return;
        exported = io::exportInto(exe, executable, BackupName, CarTableOffset, tableBytes(std::as_const(table)));
    });
    return exported;
}

io::WayTaken exportAllCars(const CarTable& table, const fs::path& executable) {
    const auto allCars = [&](CarTable& held) {
        held = table;
        return true;
    };
    return exportChanged(executable, allCars)->way;
}

io::WayTaken exportCar(const CarTable& table, int carIndex, const fs::path& executable) {
    const auto oneCar = [&](CarTable& held) {
        record(held, carIndex) = record(table, carIndex);
        return true;
    };
    return exportChanged(executable, oneCar)->way;
}

std::optional<CarTable> exportAllCars(const CarTable& table, const CarTable& expected, const fs::path& executable) {
    std::optional<CarTable> found;
    exportChanged(executable, [&](CarTable& held) {
        if (!sameTables(held, expected)) {
            found = held;
            return false;
        }
        held = table;
        return true;
    });
    return found;
}

std::optional<CarTable> exportCar(const CarTable& table, int carIndex, const CarTable& expected,
                                  const fs::path& executable) {
    std::optional<CarTable> found;
    exportChanged(executable, [&](CarTable& held) {
        if (!std::ranges::equal(recordBytes(held, carIndex), recordBytes(expected, carIndex))) {
            found = held;
            return false;
        }
        record(held, carIndex) = record(table, carIndex);
        return true;
    });
    return found;
}

}  // namespace cardata
