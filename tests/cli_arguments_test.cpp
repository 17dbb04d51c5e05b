// The command line of vantorra-cars turned into requests, and every way it
// can be refused, in-process.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"

namespace {

using namespace cli;

// A request in a few words, so that one table row holds all of it.
std::string described(const Request& request) {
    // Both arrays are indexed by the enumerator's integer value, so their order has to follow the
    // declaration order of the action and format enumerations.
    static constexpr std::string_view actions[] = {"help", "version", "show", "diff", "apply"};
    static constexpr std::string_view formats[] = {"plain", "json", "csv", "tuning"};
    std::string text(actions[static_cast<int>(request.action)]);
    // Files appear in the order given, so "diff a --tuning b" shows "a b".
    for (const std::string& file : request.files) text += " " + file;
    // The format is always written, and it is "plain" when no format option was given.
    text += " " + std::string(formats[static_cast<int>(request.format)]);
    // Flags are appended in a fixed order whatever their order on the command line.
    if (request.dryRun) text += " dry-run";
    if (request.reverse) text += " reverse";
    if (request.force) text += " force";
    return text;
}

// A refusal is turned into text so that successes and refusals share one expected column; any
// exception other than UsageError escapes and fails the test.
std::string outcome(const std::vector<std::string_view>& args) {
    try {
        return described(parseArguments(args));
    } catch (const UsageError& error) {
        return std::string("refused: ") + error.what();
    }
}

// A help option anywhere wins, even over an unknown command, and so does --version over a later
// unknown option. The word "help" counts only as the first argument, and after show it is taken as
// a file name. Each format is accepted only by the commands that list it, and --dry-run only by
// apply. Repeating --force is accepted, but repeating a format is refused. A lone "-" counts as an
// option, not a file.
TEST(Arguments, BecomeRequestsOrAreRefused) {
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"--help"}, "help plain"},
        {{"show", "x", "--help"}, "help plain"},
        {{"bogus", "--help"}, "help plain"},
        {{"-h"}, "help plain"},
        {{"show", "a", "-h"}, "help plain"},
        {{"/?"}, "help plain"},
        {{"apply", "/?", "t"}, "help plain"},
        {{"help"}, "help plain"},
        {{"help", "show"}, "help plain"},
        {{"show", "help"}, "show help plain"},
        {{"--version"}, "version plain"},
        {{"diff", "--version", "--xml"}, "version plain"},
        {{"show", "a"}, "show a plain"},
        {{"show", "a", "--json"}, "show a json"},
        {{"show", "--csv", "a"}, "show a csv"},
        {{"diff", "a", "b"}, "diff a b plain"},
        {{"diff", "a", "b", "--json"}, "diff a b json"},
        {{"diff", "a", "--tuning", "b"}, "diff a b tuning"},
        {{"apply", "t", "x"}, "apply t x plain"},
        {{"apply", "--force", "t", "--reverse", "x", "--dry-run"}, "apply t x plain dry-run reverse force"},
        {{"apply", "t", "x", "--force", "--force"}, "apply t x plain force"},
        {{}, "refused: no command given"},
        {{"list", "a"}, "refused: unknown command 'list'"},
        {{"--json"}, "refused: unknown command '--json'"},
        {{"show", "a", "--xml"}, "refused: unknown option '--xml'"},
        {{"diff", "a", "b", "--csv"}, "refused: unknown option '--csv'"},
        {{"show", "a", "--tuning"}, "refused: unknown option '--tuning'"},
        {{"apply", "t", "a", "--json"}, "refused: unknown option '--json'"},
        {{"diff", "a", "b", "--dry-run"}, "refused: unknown option '--dry-run'"},
        {{"show", "a", "-"}, "refused: unknown option '-'"},
        {{"show", "a", "--json", "--csv"}, "refused: more than one output format given"},
        {{"show", "a", "--json", "--json"}, "refused: more than one output format given"},
        {{"diff", "a", "b", "--tuning", "--json"}, "refused: more than one output format given"},
        {{"show"}, "refused: show takes one file"},
        {{"show", "a", "b"}, "refused: show takes one file"},
        {{"diff", "a"}, "refused: diff takes two files"},
        {{"diff", "a", "b", "c"}, "refused: diff takes two files"},
        {{"apply", "t", "--force"}, "refused: apply takes two files"},
    };
    for (const auto& [args, expected] : cases) {
        std::string shown;
        // Joins the arguments with spaces, so a failing row can be told apart in the trace.
        for (std::string_view arg : args) shown.append(arg).append(" ");
        SCOPED_TRACE(shown);
        EXPECT_EQ(outcome(args), expected);
    }
}

}  // namespace
