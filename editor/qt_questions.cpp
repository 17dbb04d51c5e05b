#include "editor/qt_questions.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <utility>

#include "editor/boxes.h"
#include "session/texts.h"

using session::Answer;

namespace {

// Each answer as the standard button whose role it has; the caption is the session's.
constexpr std::pair<Answer, QMessageBox::StandardButton> StandardButtons[] = {
    {Answer::ok, QMessageBox::Ok},          {Answer::yes, QMessageBox::Yes},
    {Answer::no, QMessageBox::No},          {Answer::cancel, QMessageBox::Cancel},
    {Answer::exportAll, QMessageBox::Save}, {Answer::closeWithoutExporting, QMessageBox::Discard},
    {Answer::replace, QMessageBox::Yes},    {Answer::takeTheirs, QMessageBox::Reset},
};

QMessageBox::StandardButton standardButton(Answer answer) {
    return std::ranges::find(StandardButtons, answer, &std::pair<Answer, QMessageBox::StandardButton>::first)->second;
}

QMessageBox::Icon icon(session::Message::Kind kind) {
    switch (kind) {
    case session::Message::Kind::error:
        return QMessageBox::Critical;
    case session::Message::Kind::question:
        return QMessageBox::Question;
    case session::Message::Kind::about:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Lists the folders and the files the filter lists. Qt reads the patterns out
// of a filter's description, and misreads a description whose characters it
// does not expect (non-ASCII letters, parentheses, blanks), so the patterns it
// hands the folder's model only grey entries out here; what is listed and can
// be picked is decided by the filter itself.
class FileNameFilter : public QSortFilterProxyModel {
public:
    explicit FileNameFilter(session::FileFilter filter) : filter_(std::move(filter)) {}

    void setSourceModel(QAbstractItemModel* model) override {
        if (auto* files = qobject_cast<QFileSystemModel*>(model)) files->setNameFilterDisables(true);
        QSortFilterProxyModel::setSourceModel(model);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QSortFilterProxyModel::flags(index) | Qt::ItemIsEnabled;
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
        const QModelIndex entry = files->index(row, 0, parent);
        return files->isDir(entry) || filter_.lists(files->fileName(entry).toStdString());
    }

private:
    session::FileFilter filter_;
};

QString qtText(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

Answer QtQuestions::ask(const session::Message& message) {
    const bool about = message.kind == session::Message::Kind::about;
    // The about box stands on the screen's centre, so it has no parent; it is
    // still modal to the whole program.
    MessageBox box(icon(message.kind), QString::fromUtf8(message.caption), {}, QMessageBox::NoButton,
                   about ? nullptr : window_);
    if (about) {
        // Its lines break only at the carriage returns, never inside a line.
        const QString lines = QString::fromUtf8(message.text).replace('\r', '\n').toHtmlEscaped();
        box.setTextFormat(Qt::RichText);
        box.setText("<p style=\"white-space:pre\">" + lines + "</p>");
    } else {
        box.setText(QString::fromUtf8(message.text));
    }
    for (Answer answer : message.buttons)
        box.addButton(standardButton(answer))->setText(QString::fromUtf8(session::buttonCaption(answer).data()));
    box.setDefaultButton(standardButton(message.defaultAnswer));
    box.setEscapeButton(box.button(standardButton(message.escapeAnswer)));
    const int pressed = box.exec();
    for (Answer answer : message.buttons)
        if (standardButton(answer) == pressed) return answer;
    return message.escapeAnswer;
}

std::optional<std::filesystem::path> QtQuestions::chooseFile(const session::FileChoice& choice) {
    const bool open = choice.mode == session::FileChoice::Mode::open;
    // A new dialog for every use, deleted when it closes: it opens with an
    // empty name, and nothing of it (such as the name field's list of
    // matching names) stays on the screen afterwards.
    FileDialog dialog(window_);
    dialog.setObjectName(QString::fromStdString(choice.dialogName));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The session asks about replacing the final file itself, with its extension.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FileNameFilter(choice.filter));
    // setNameFilter() would split a description at ";;".
    dialog.setNameFilters({QString::fromUtf8(choice.filter.description)});
    dialog.setDirectory(qtText(choice.folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
}
