/*
 * Accepts a chosen folder only when vnt.exe, looked up as findAsWindowsDoes looks it up, is a
 * regular file there.
 */
#include "session/folder_choice.h"

#include <system_error>

#include "cardata/game_folder.h"
#include "cardata/io_error.h"
#include "cardata/path_text.h"

namespace session {

namespace {
constexpr std::string_view ChooseAgain = ".\nChoose the folder the game is installed in.";
}

std::optional<std::string> folderRefusal(const std::filesystem::path& folder) {
    try {
        std::error_code failure;
        // With an error code, a failed status check gives false instead of throwing, so it ends in
        // the "holds no vnt.exe" refusal.
        if (std::filesystem::is_regular_file(cardata::findAsWindowsDoes(folder / "vnt.exe"), failure))
            return std::nullopt;
    } catch (const cardata::IoError& error) {
        // The lookup's own message becomes the refusal, followed by the request to choose again.
        return error.what() + std::string(ChooseAgain);
    }
    return cardata::utf8Text(folder) + " holds no vnt.exe" + std::string(ChooseAgain);
}

}  // namespace session
