// vantorra-car-editor.exe: the arguments, then the window and its message
// loop. Without a console, --help, --version and a wrong argument are told
// in a message box.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cardata/path_text.h"
#include "session/texts.h"
#include "win32/car_window.h"
#include "win32/choose_folder.h"
#include "win32/wide_text.h"

namespace {

int tell(std::string_view text, UINT icon, int status) {
    MessageBoxW(nullptr, win32::wide(text).c_str(), win32::wide(session::ApplicationTitle).c_str(), MB_OK | icon);
    return status;
}

int usageError(const std::string& problem) { return tell(session::usageErrorText(problem), MB_ICONERROR, 2); }

// The arguments after the program's name, as the C runtime split the
// command line before wWinMain and as vantorra-cars.exe gets them:
// CommandLineToArgvW would load the shell's library at start.
std::vector<std::wstring> arguments() {
    return std::vector<std::wstring>(__wargv + std::min(__argc, 1), __wargv + __argc);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    bool chooseFolder = false;
    std::optional<std::wstring> folder;
    for (const std::wstring& argument : arguments()) {
        if (argument == L"--help") return tell(session::HelpText, MB_ICONINFORMATION, 0);
        if (argument == L"--version") return tell(session::VersionText, MB_ICONINFORMATION, 0);
        if (argument == L"--choose-folder")
            chooseFolder = true;
        else if (argument.starts_with(L'-'))
            return usageError("unknown option " + win32::utf8(argument));
        else if (folder)
            return usageError("more than one game folder given");
        else
            folder = argument;
    }
    if (chooseFolder && folder) return usageError("--choose-folder takes no game folder");

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);

    // The game's folder is fixed here, whatever the current folder becomes.
    std::filesystem::path gameFolder = std::filesystem::current_path();
    if (folder) {
        std::error_code failure;
        gameFolder = std::filesystem::absolute(*folder, failure);
        if (!failure && !std::filesystem::is_directory(gameFolder, failure))
            failure = std::make_error_code(std::errc::not_a_directory);
        if (failure) return tell(win32::utf8(*folder) + ": " + failure.message(), MB_ICONERROR, 2);
    }
    if (chooseFolder) {
        const std::optional<std::filesystem::path> chosen = win32::chooseGameFolder();
        if (!chosen) return 0;
        gameFolder = *chosen;
    }

    win32::CarWindow window(gameFolder);
    ShowWindow(window.handle(), show);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) win32::deliver(window, message);
    return static_cast<int>(message.wParam);
}
