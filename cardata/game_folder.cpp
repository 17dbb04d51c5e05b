/*
 * Passes a game file's name to the I/O layer's case-ignoring lookup.
 */
#include "cardata/game_folder.h"

#include "cardata/file_io.h"

namespace cardata {

std::filesystem::path findAsWindowsDoes(const std::filesystem::path& name) { return io::findIgnoringCase(name); }

}  // namespace cardata
