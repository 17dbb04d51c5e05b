#include <QApplication>
#include <QFile>
#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "app/start.h"
#include "editor/VantorraCarEditorUnit2.h"
#include "session/texts.h"

namespace {

int usageError(std::string_view message) {
    std::cerr << session::usageErrorText(message) << '\n';
    return 2;
}

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether Qt would look for an X or Wayland display that is not there. Qt
// itself would print a plugin message and abort; a platform that needs no
// display (offscreen, say) is left to Qt.
bool noDisplay() {
    const std::string_view platform = isSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    const bool needsDisplay = platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
    return needsDisplay && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments are read before Qt starts, so that --help, --version and
    // their errors need no display.
    bool chooseFolder = false;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::cout << session::HelpText;
            return 0;
        }
        if (argument == "--version") {
            std::cout << session::VersionText << '\n';
            return 0;
        }
        if (argument == "--choose-folder")
            chooseFolder = true;
        else if (argument.starts_with('-'))
            return usageError("unknown option " + std::string(argument));
        else if (folder)
            return usageError("more than one game folder given");
        else
            folder = argv[i];
    }
    if (chooseFolder && folder) return usageError("--choose-folder takes no game folder");
    // The game's folder is fixed here, whatever the current folder becomes.
    std::filesystem::path gameFolder = std::filesystem::current_path();
    if (folder) {
        std::error_code failure;
        gameFolder = std::filesystem::absolute(folder, failure);
        const std::filesystem::file_status status = std::filesystem::status(gameFolder, failure);
        if (!failure && !std::filesystem::is_directory(status))
            failure = std::make_error_code(std::errc::not_a_directory);
        if (failure) {
            std::cerr << "vantorra-car-editor: " << folder << ": " << failure.message() << '\n';
            return 2;
        }
    }

    if (noDisplay()) {
        std::cerr << "vantorra-car-editor: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n";
        return 1;
    }

    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    QApplication::setWindowIcon(applicationIcon());
    // Ties the window to the menu entry, whose icon Wayland desktops show for it.
    QGuiApplication::setDesktopFileName("vantorra-car-editor");
    if (chooseFolder) {
        QSettings settings("vantorra-car-editor", "vantorra-car-editor");
        const std::optional<QString> chosen = chooseGameFolder(settings);
        if (!chosen) return 0;
        gameFolder = QFile::encodeName(*chosen).toStdString();
    }
    TForm1 Form1(gameFolder);
    Form1.show();
    return QApplication::exec();
}
