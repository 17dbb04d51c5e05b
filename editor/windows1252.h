#pragma once

#include <QString>
#include <string_view>

// The game stores car names in the Windows-1252 code page.
QString fromWindows1252(std::string_view bytes);
