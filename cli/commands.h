// The commands of vantorra-cars: show, diff and apply, with --help and
// --version, run from the arguments to the exit status.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace cli {

// Runs what the arguments (those after the program's name) ask for: results
// go to `out`, every problem as one line to `err`. Returns the exit status: 0,
// 1 when diff finds differences, apply conflicts or (on Windows) another
// program holds the file that apply replaces, 2 on a usage error, a
// file that cannot be read or written, or output that cannot be written.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace cli
