// The console of vantorra-cars.exe on Windows.
#pragma once

namespace cli {

// Whether the program is the only one on its console: Explorer made the
// window for it, and the window closes when the program ends.
bool aloneOnConsole();

// Waits for a key pressed in the console.
void waitForKey();

}  // namespace cli
