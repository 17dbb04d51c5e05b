#include "app/start.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <filesystem>

#include "cardata/game_folder.h"
#include "cardata/io_error.h"

#include "editor/boxes.h"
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
    QString start = settings.value(GameFolderKey, QDir::homePath()).toString();
    for (;;) {
        FileDialog dialog(nullptr, "Choose the game's folder, the one holding vnt.exe", start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // The same dialog as the editor's own file dialogs, on every desktop.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString folder = dialog.selectedFiles().constFirst();
        QString problem = QString("%1 holds no vnt.exe.\nChoose the folder the game is installed in.")
                              .arg(QDir::toNativeSeparators(folder));
        try {
            // vnt.exe as the game finds it: VNT.EXE in a folder copied from Windows.
            const std::filesystem::path game =
                cardata::findAsWindowsDoes(std::filesystem::path(QFile::encodeName(folder).toStdString()) / "vnt.exe");
            if (QFileInfo(QFile::decodeName(game.c_str())).isFile()) {
                settings.setValue(GameFolderKey, folder);
                return folder;
            }
        } catch (const cardata::IoError& error) {
            problem = QString::fromUtf8(error.what()) + ".\nChoose the folder the game is installed in.";
        }
        MessageBox reason(QMessageBox::Warning, QString::fromUtf8(session::ApplicationTitle.data()), problem);
        reason.exec();
        start = folder;
    }
}
