/*
 * Turns the command-line words into a Request. Help and version words are looked for anywhere in
 * the line first, then the command word is read. Every later word is then either a file or an
 * option, looked up by its name together with the command. An option either sets an apply switch
 * or chooses the single output format. Last, the number of files is checked against what the
 * command takes.
 */
#include "cli/arguments.h"

#include <algorithm>

namespace cli {

const std::string_view usage =
    "usage: vantorra-cars show FILE [--json|--csv]\n"
    "       vantorra-cars diff A B [--json|--tuning]\n"
    "       vantorra-cars apply TUNING TARGET [--dry-run] [--reverse] [--force]\n"
    "       vantorra-cars --help | --version\n"
    "\n"
    "A file's kind is told by its size: a car file has 176 bytes, an all-cars or\n"
    "defaults file 5984, a game executable at least 1864812.\n"
    "\n"
    "show   prints every car: index, name, drive, gears, mass, horse power, max RPM\n"
    "       and, as short 1st to long last, the accelerations of the first and last\n"
    "       gear of the short and the long gear set (1 fast, 255 slow). Name bytes\n"
    "       that do not print, and the backslash, are shown as \\xNN.\n"
    "diff   lists car by car the fields that differ from A to B, how many other\n"
    "       spec bytes differ, and the names that differ. --tuning writes the\n"
    "       differences as a tuning file instead. Exit status is 0 when the\n"
    "       tables are equal, 1 when they differ, 2 on an error.\n"
    "apply  writes a tuning into TARGET: a game executable (backed up to vnt.bak\n"
    "       beside it first), an all-cars file, or a car file for a tuning of one\n"
    "       car. Every value the tuning starts from is checked first; a value\n"
    "       that differs is a conflict, and then nothing is written.\n"
    "       --dry-run  shows what would change and writes nothing\n"
    "       --reverse  takes the tuning back: from and to swap\n"
    "       --force    writes the tuning's values despite conflicts\n"
    "       Exit status is 0 when the tuning is applied (or was already), 1 on\n"
    "       conflicts, 2 on an error.\n"
    "show and diff only read their files.\n";

namespace {

// One option accepted by one command. The same name may appear once per command, as --json does
// for show and diff.
struct Option {
    std::string_view name;
    Action action;
    // The output format it chooses, or the apply switch it sets.
    Format format;
    // The bool member of Request that an apply switch sets. It is null for format options, which
    // set format instead.
    bool Request::*flag;
};

constexpr Option options[] = {
    {"--json", Action::show, Format::json, nullptr},    {"--csv", Action::show, Format::csv, nullptr},
    {"--json", Action::diff, Format::json, nullptr},    {"--tuning", Action::diff, Format::tuning, nullptr},
    {"--dry-run", Action::apply, {}, &Request::dryRun}, {"--reverse", Action::apply, {}, &Request::reverse},
    {"--force", Action::apply, {}, &Request::force},
};

}  // namespace

Request parseArguments(std::span<const std::string_view> args) {
    Request request;
    // -h and /? as the short forms Linux and Windows users try first, and
    // help as a command.
    const auto asksForHelp = [](std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "/?"; };
    // A help word anywhere returns the Request as default-constructed, before version, command or
    // any other check, even after an unknown command. "help" counts only as the first word.
    if (std::ranges::any_of(args, asksForHelp) || (!args.empty() && args[0] == "help")) return request;
    // --version anywhere comes after help but before every other check, so "show --version" gives
    // the version without needing a file.
    if (std::ranges::find(args, "--version") != args.end()) {
        request.action = Action::version;
        return request;
    }
    // Reached only when the line holds no help or version word.
    if (args.empty()) throw UsageError("no command given");
    const std::string_view command = args[0];
    if (command == "show")
        request.action = Action::show;
    else if (command == "diff")
        request.action = Action::diff;
    else if (command == "apply")
        request.action = Action::apply;
    else
        throw UsageError("unknown command '" + std::string(command) + "'");

    bool formatGiven = false;
    for (std::string_view arg : args.subspan(1)) {
        // Every word without a leading '-' is a file, and every word with one is looked up as an
        // option. So a lone "-" is an unknown option.
        if (!arg.starts_with('-')) {
            request.files.emplace_back(arg);
            continue;
        }
        // Matching the action as well means --csv after diff, or --force after show, is reported
        // as an unknown option.
        const auto* option =
            std::ranges::find_if(options, [&](const Option& o) { return o.name == arg && o.action == request.action; });
        if (option == std::end(options)) throw UsageError("unknown option '" + std::string(arg) + "'");
        // A repeated switch only sets it true again.
        if (option->flag != nullptr) {
            request.*(option->flag) = true;
            continue;
        }
        // A format given twice, even "--json --json", fails here too.
        if (formatGiven) throw UsageError("more than one output format given");
        formatGiven = true;
        request.format = option->format;
    }
    // show takes exactly one file, and diff and apply take exactly two. Too few and too many both
    // throw: "apply t.json" gives "apply takes two files".
    const std::size_t fileCount = request.action == Action::show ? 1 : 2;
    if (request.files.size() != fileCount)
        throw UsageError(std::string(command) + (fileCount == 1 ? " takes one file" : " takes two files"));
    return request;
}

}  // namespace cli
