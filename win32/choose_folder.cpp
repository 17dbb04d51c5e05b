/*
 * Asks the player for the game folder with the shell's folder picker and remembers the last
 * accepted folder in the current user's registry settings. chooseGameFolder reads the remembered
 * folder, opens the picker there, and checks the pick with the session's folderRefusal. An
 * accepted folder is stored and returned. A refused one is shown in a warning box, and the picker
 * reopens at it. Cancelling, or failing to create the picker (for example without COM initialized
 * on the thread), returns nothing.
 */
#include "win32/choose_folder.h"

#include <windows.h>

#include <shobjidl.h>

#include <string>

#include "session/folder_choice.h"
#include "session/texts.h"
#include "win32/wide_text.h"

namespace win32 {

namespace {

// Where Windows programs keep a user's settings.
constexpr const wchar_t* SettingsKey = L"Software\\Vantorra Car Editor";
// The string value under SettingsKey that holds the folder's path.
constexpr const wchar_t* GameFolderValue = L"GameFolder";

// Reads the value in two calls: the first, with no buffer, only gets its size in bytes; the second
// fills a buffer of that size. A missing key, a missing value or a value that is not a string
// gives nothing.
std::optional<std::filesystem::path> lastChosen() {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey, GameFolderValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The size is in bytes and counts the terminating null, so a 10-character path gives 22 bytes
    // and an 11-character buffer.
    std::wstring folder(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey, GameFolderValue, RRF_RT_REG_SZ, nullptr, folder.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // Building from c_str() stops at the first null, which drops the terminator RegGetValueW
    // wrote.
    return std::filesystem::path(folder.c_str());
}

void keepChosen(const std::filesystem::path& folder) {
    const std::wstring& text = folder.native();
    // The size counts the terminating null. A failed write is ignored, so the folder is then just
    // not remembered.
    RegSetKeyValueW(HKEY_CURRENT_USER, SettingsKey, GameFolderValue, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The folder dialog once, opening at `start` where there is one.
std::optional<std::filesystem::path> askForFolder(const std::optional<std::filesystem::path>& start) {
    IFileOpenDialog* dialog = nullptr;
    // A picker that cannot be created ends like a cancel.
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))))
        return std::nullopt;
    std::optional<std::filesystem::path> chosen;
    FILEOPENDIALOGOPTIONS options = 0;
    // Keeps the picker's default options and adds folder picking, file-system paths only, and an
    // existing path.
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(wide(session::ChooseFolderTitle).c_str());
    IShellItem* folder = nullptr;
    // A start folder that cannot be parsed into a shell item is skipped, and the picker opens
    // where it would by default.
    if (start && SUCCEEDED(SHCreateItemFromParsingName(start->c_str(), nullptr, IID_IShellItem,
                                                       reinterpret_cast<void**>(&folder)))) {
        dialog->SetFolder(folder);
        folder->Release();
    }
    IShellItem* result = nullptr;
    // Show fails when the player cancels, which leaves chosen empty.
    if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(&result))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            chosen = std::filesystem::path(path);
            CoTaskMemFree(path);
        }
        result->Release();
    }
    dialog->Release();
    return chosen;
}

}  // namespace

std::optional<std::filesystem::path> chooseGameFolder() {
    std::optional<std::filesystem::path> start = lastChosen();
    for (;;) {
        const std::optional<std::filesystem::path> folder = askForFolder(start);
        if (!folder) return std::nullopt;
        const std::optional<std::string> refusal = session::folderRefusal(*folder);
        if (!refusal) {
            keepChosen(*folder);
            return folder;
        }
        MessageBoxW(nullptr, wide(*refusal).c_str(), wide(session::ApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
        // Reopens the picker at the refused folder so the player can move on from it.
        start = folder;
    }
}

}  // namespace win32
