// Asking for the game's folder before the window opens (--choose-folder):
// the dialog's title and why a chosen folder is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace session {

inline constexpr std::string_view ChooseFolderTitle = "Choose the game's folder, the one holding vnt.exe";

// Nothing when `folder` holds vnt.exe as the game finds it (VNT.EXE in a
// folder copied from Windows too); else what the player reads before being
// asked again.
std::optional<std::string> folderRefusal(const std::filesystem::path& folder);

}  // namespace session
