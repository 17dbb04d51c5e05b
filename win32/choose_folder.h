// Asking for the game's folder before the window opens (--choose-folder).
#pragma once

#include <filesystem>
#include <optional>

namespace win32 {

// Asks for the folder holding vnt.exe, starting at the one chosen last time,
// and asks again with the reason while the chosen folder is refused. Returns
// the folder and keeps it in the user's settings for next time, or nothing
// when the player cancels.
std::optional<std::filesystem::path> chooseGameFolder();

}  // namespace win32
