// The yardstick for the Windows window's first paint: the window's own
// dialog template with the same texts, but no logic: no car table, no load,
// no fonts or drawing of its own, an empty car list.
#include <windows.h>

#include <commctrl.h>

#include "win32/form_texts.h"
#include "win32/resource.h"

namespace {

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        win32::showFormTexts(dialog);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(dialog);
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FORM1), nullptr, dialogProcedure, 0);
    ShowWindow(dialog, show);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        if (!IsDialogMessageW(dialog, &message)) DispatchMessageW(&message);
    return 0;
}
