#include "cardata/game_folder.h"

#include "cardata/file_io.h"

namespace cardata {

std::filesystem::path findAsWindowsDoes(const std::filesystem::path& name) {
    io::Folder folder(name.parent_path());
    return folder.pathOf(folder.findIgnoringCase(name.filename()));
}

}  // namespace cardata
