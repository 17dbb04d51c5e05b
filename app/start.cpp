/*
 * Builds the window icon from every PNG under the :/icons resource folder, and asks for the game's
 * folder in a loop. Each chosen folder is put to session::folderRefusal. A refusal is shown in a
 * warning box and the dialog reopens, while the first folder with no refusal is stored under
 * gameFolder and returned.
 */
#include "app/start.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <filesystem>

#include "editor/boxes.h"
#include "session/folder_choice.h"
#include "session/texts.h"

namespace {
const char* const GameFolderKey = "gameFolder";
}

QIcon applicationIcon() {
    QIcon icon;
    for (QDirIterator png(":/icons", {"*.png"}, QDir::Files, QDirIterator::Subdirectories); png.hasNext();)
        icon.addFile(png.next());
    return icon;
}

std::optional<QString> chooseGameFolder(QSettings& settings) {
    // With no folder stored yet, the first dialog opens at the home folder.
    QString start = settings.value(GameFolderKey, QDir::homePath()).toString();
    for (;;) {
        FileDialog dialog(nullptr, QString::fromUtf8(session::ChooseFolderTitle.data()), start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // The same dialog as the editor's own file dialogs, on every desktop.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Cancelling, or accepting with nothing selected, leaves the stored folder as it was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString folder = dialog.selectedFiles().constFirst();
        const std::optional<std::string> refusal =
            session::folderRefusal(std::filesystem::path(QFile::encodeName(folder).toStdString()));
        if (!refusal) {
            settings.setValue(GameFolderKey, folder);
            return folder;
        }
        MessageBox reason(QMessageBox::Warning, QString::fromUtf8(session::ApplicationTitle.data()),
                          QString::fromStdString(*refusal));
        reason.exec();
        // The next round opens at the refused folder rather than the stored one.
        start = folder;
    }
}
