// The command line of vantorra-cars turned into a request, or refused.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Action { help, version, show, diff, apply };

enum class Format { plain, json, csv, tuning };

struct Request {
    Action action = Action::help;
    // show: the file; diff: A and B; apply: the tuning and the target.
    std::vector<std::string> files;
    Format format = Format::plain;
    bool dryRun = false;
    bool reverse = false;
    bool force = false;
};

// Arguments that make no request; what() is the problem, in a few words.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of --help.
extern const std::string_view usage;

// The arguments after the program's name. --help (or -h, /?) and --version
// win over everything else, wherever they stand; help as the command is
// --help.
Request parseArguments(std::span<const std::string_view> args);

}  // namespace cli
