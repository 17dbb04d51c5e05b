#pragma once

#include <filesystem>

namespace cardata {

// A fixed name of the game's folder (vnt.exe, vnt.bak, vnt_cars.all) as
// Windows, and so the game, finds it: the exact name, else the one entry of
// its folder that matches it ignoring ASCII case (VNT.EXE, Vnt.exe), else the
// name itself. Two matching entries are an I/O failure naming both.
std::filesystem::path findAsWindowsDoes(const std::filesystem::path& name);

}  // namespace cardata
