// The program's message boxes and file dialogs. Each is sized once and placed
// once, before the window system first sees it: over the window it belongs to
// (the screen when it belongs to none), wholly on the screen's available
// area with its title bar, whatever the font and the scale.
#pragma once

#include <QFileDialog>
#include <QMessageBox>

// Every box the program shows is one of these: the error box, its questions,
// the about box.
class MessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// Every file and folder dialog the program shows.
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
