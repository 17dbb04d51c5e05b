// The texts of the form's template: its caption, the controls' captions, the
// memos and the choices' items, all of them the session's.
#pragma once

#include <windows.h>

namespace win32 {

void showFormTexts(HWND dialog);

}  // namespace win32
