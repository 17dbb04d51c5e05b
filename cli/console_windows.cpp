#include <windows.h>

#include <conio.h>

#include "cli/console.h"

namespace cli {

bool aloneOnConsole() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitForKey() { _getch(); }

}  // namespace cli
