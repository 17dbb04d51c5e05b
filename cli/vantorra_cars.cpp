// vantorra-cars: prints the cars of a game executable, an all-cars file or a
// car file, compares two of them, and makes and applies tuning files.
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return cli::run(args, std::cout, std::cerr);
}
