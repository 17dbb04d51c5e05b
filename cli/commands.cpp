/*
 * Turns a parsed request into output and an exit status. run parses the arguments, dispatches
 * through runRequest to show, diff or apply, and maps each kind of exception to a status and one
 * line on err. The commands read car files and tunings through onFile, which adds the file's name
 * to content errors, and leave the formatting to the output functions. show and diff only read;
 * apply has applyTuningToFile do its work before it prints anything, then reports what that call
 * returned.
 */
#include "cli/commands.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cardata/any_car_file.h"
#include "cardata/car_diff.h"
#include "cardata/io_error.h"
#include "cardata/path_text.h"
#include "cardata/tuning.h"
#include "cli/arguments.h"
#include "cli/output.h"

namespace cli {

using namespace cardata;

namespace {

// Runs `work` on one file; a content that does not fit is told with the
// file's name. A failing file operation names its file itself (IoError::path).
template <typename Work>
auto onFile(const std::string& fileName, Work&& work) {
    // Only content errors are rewrapped, as std::runtime_error with the name in front; an IoError
    // passes through unchanged, because it carries its own path and run gives it its own status.
    try {
        return work();
    } catch (const WrongFileKind& error) {
        throw std::runtime_error(fileName + ": " + error.what());
    } catch (const InvalidTuning& error) {
        throw std::runtime_error(fileName + ": " + error.what());
    }
}

// Reads the car file an argument names, converting the UTF-8 argument to a path first; diff treats
// a result with a count of 1 as a car file.
Cars readCarsOf(const std::string& fileName) {
    return onFile(fileName, [&] { return readCars(pathOfUtf8(fileName)); });
}

Tuning readTuningOf(const std::string& fileName) {
    return onFile(fileName, [&] { return readTuningFile(pathOfUtf8(fileName)); });
}

// Every format other than json and csv, tuning included, prints the aligned table; the status is 0
// whenever the file could be read.
int show(const Request& request, std::ostream& out) {
    const Cars cars = readCarsOf(request.files[0]);
    if (request.format == Format::json)
        showJson(out, cars);
    else if (request.format == Format::csv)
        showCsv(out, cars);
    else
        showPlain(out, cars);
    return 0;
}

int diff(const Request& request, std::ostream& out) {
    const std::string& fileA = request.files[0];
    const std::string& fileB = request.files[1];
    const Cars a = readCarsOf(fileA);
    const Cars b = readCarsOf(fileB);
    // Cars are compared by index, so both sides must hold the same number of cars; the message
    // names A when A holds one car, otherwise B.
    if (a.count() != b.count())
        throw std::runtime_error("cannot compare a car file with a table: " + (a.count() == 1 ? fileA : fileB) +
                                 " is a car file");
    const std::vector<CarDifference> differences = compareCars(a, b);
    if (request.format == Format::json)
        diffJson(out, a, b, differences);
    else if (request.format == Format::tuning)
        out << tuningJson(makeTuning(a, b));
    else
        diffPlain(out, a, b, differences);
    // Status 1 means differences were found, in every format; a tuning made from two differing
    // tables therefore also exits with 1.
    return differences.empty() ? 0 : 1;
}

int apply(const Request& request, std::ostream& out) {
    // With --reverse, reversed() replaces the tuning before the target is opened, so every check
    // and write below uses that result.
    Tuning tuning = readTuningOf(request.files[0]);
    if (request.reverse) tuning = reversed(std::move(tuning));
    const std::string& targetFile = request.files[1];
    // Written before anything is told, so that a failed write prints no changes.
    const AppliedTuning applied = onFile(
        targetFile, [&] { return applyTuningToFile(tuning, pathOfUtf8(targetFile), request.force, request.dryRun); });
    const std::string shownTarget = printablePath(targetFile);
    // A target that already holds the tuning is reported and left alone, with status 0, so
    // applying the same tuning twice is not an error.
    if (applied.check.applied) {
        out << shownTarget << ": the tuning is already applied; nothing written\n";
        return 0;
    }
    // Every conflict is listed, whether or not --force lets the write go ahead.
    for (const Conflict& conflict : applied.check.conflicts)
        out << "car " << carIndexText(conflict.carIndex) << "  " << printable(conflict.carName) << "  "
            << conflict.subject << ": expected " << printable(conflict.expected) << ", found "
            << printable(conflict.found) << '\n';
    // Without --force, any conflict ends here with status 1; with --force, the conflicts stay
    // printed and the changes follow.
    if (!applied.check.conflicts.empty() && !request.force) {
        out << shownTarget << ": " << applied.check.conflicts.size()
            << (applied.check.conflicts.size() == 1 ? " conflict" : " conflicts")
            << "; nothing written (--force writes the tuning's values anyway)\n";
        return 1;
    }
    // The changes are shown as a diff between the target before and after, the same listing for a
    // dry run and for a real write.
    diffPlain(out, applied.before, applied.after, compareCars(applied.before, applied.after));
    if (!applied.written) {
        out << shownTarget << ": dry run; nothing written\n";
        return 0;
    }
    out << shownTarget << ": tuning applied";
    // The backup lies beside the target: its name replaces the file name in the target's path,
    // which is turned back into UTF-8 for printing. An empty name means there is no backup to
    // report.
    if (!applied.backupName.empty())
        out << "; the executable before it is in "
            << printablePath(utf8Text(pathOfUtf8(targetFile).replace_filename(applied.backupName)));
    out << '\n';
    return 0;
}

// Parsing has picked one action; the final return of 2 is reached only by a value outside the
// enum.
int runRequest(const Request& request, std::ostream& out) {
    switch (request.action) {
    case Action::help:
        out << usage;
        return 0;
    case Action::version:
        // VANTORRA_VERSION must expand to a string literal, joined to its neighbours at compile
        // time.
        out << "vantorra-cars " VANTORRA_VERSION "\n";
        return 0;
    case Action::show:
        return show(request, out);
    case Action::diff:
        return diff(request, out);
    case Action::apply:
        return apply(request, out);
    }
    return 2;
}

}  // namespace

// UsageError derives from std::runtime_error, so its clause must come before the general one, or
// usage errors would lose the --help hint.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    try {
        // A command's status, 1 included, is replaced by 2 when the output cannot be flushed.
        const int status = runRequest(parseArguments(args), out);
        // Output cut short by a full disk must not pass for a complete listing.
        if (!out.flush()) {
            err << "vantorra-cars: cannot write the output\n";
            return 2;
        }
        return status;
    } catch (const UsageError& error) {
        err << "vantorra-cars: " << printablePath(error.what()) << " (see vantorra-cars --help)\n";
        return 2;
    } catch (const IoError& error) {
        err << "vantorra-cars: " << printablePath(utf8Text(error.path()) + ": " + error.what()) << '\n';
        // A program holding the file is a moment's obstacle, not a fault.
        return error.kind() == IoFailure::inUse ? 1 : 2;
    } catch (const std::runtime_error& error) {
        // Messages name files: on Windows their backslashes show as they are.
        err << "vantorra-cars: " << printablePath(error.what()) << '\n';
        return 2;
    }
}

}  // namespace cli
