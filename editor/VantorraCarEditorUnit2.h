// The editor's one window: the car list, the gear editor, the copy and
// exchange panel and the operations bar, all working on the one car table.
#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "cardata/car_fields.h"
#include "cardata/car_table.h"
#include "editor/qt_questions.h"
#include "session/car_session.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TBevel;
class TSpinEdit;

// A view of the session: it passes on what the player does and shows what
// the session then holds; every rule and text is the session's.
class TForm1 : public QWidget, private session::Questions {
    Q_OBJECT

public:
    // Works on the game in `gameFolder`, whatever the current folder.
    explicit TForm1(const std::filesystem::path& gameFolder, QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QListWidget* ListBox1;
    QGroupBox* GroupBox2;
    TSpinEdit* SpinEdit1;
    TSpinEdit* SpinEdit2;
    TSpinEdit* SpinEdit3;
    TSpinEdit* SpinEdit4;
    TSpinEdit* SpinEdit5;
    TSpinEdit* SpinEdit6;
    TSpinEdit* SpinEdit7;
    QComboBox* ComboBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    TBevel* Bevel1;
    QComboBox* ComboBox2;
    QLabel* Label13;
    QComboBox* ComboBox3;
    QPushButton* Button1;
    QGroupBox* GroupBox3;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    TBevel* Bevel2;
    TBevel* Bevel3;
    TBevel* Bevel4;
    QLabel* Label15;
    QLineEdit* Edit1;
    TBevel* Bevel5;
    TBevel* Bevel6;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;
    TBevel* Bevel7;
    TBevel* Bevel8;
    TBevel* Bevel9;
    TBevel* Bevel10;

    void FormActivate(QObject* Sender);
    void ShowCar(std::uint8_t carNumber);
    void ListBox1Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void ComboBox1Change(QObject* Sender);
    void SpinEdit1Change(QObject* Sender);
    void SpinEdit2Change(QObject* Sender);
    void SpinEdit3Change(QObject* Sender);
    void SpinEdit4Change(QObject* Sender);
    void SpinEdit5Change(QObject* Sender);
    void SpinEdit6Change(QObject* Sender);
    void SpinEdit7Change(QObject* Sender);
    void Button5Click(QObject* Sender);
    void Button6Click(QObject* Sender);
    void Button9Click(QObject* Sender);
    void Button7Click(QObject* Sender);
    void Button8Click(QObject* Sender);

    const cardata::CarTable& carTable() const { return session_.table(); }

    // The questions go to `questions` from now on instead of the window's
    // own boxes and dialogs (dialogs()), as the tests answer them.
    void answerWith(session::Questions& questions) { questions_ = &questions; }
    session::Questions& dialogs() { return dialogs_; }

protected:
    bool event(QEvent* event) override;
    // Asks before changes that are nowhere but in the window are lost.
    void closeEvent(QCloseEvent* event) override;

private:
    // Every box and dialog shows the window as the session holds it then.
    session::Answer ask(const session::Message& message) override;
    std::optional<std::filesystem::path> chooseFile(const session::FileChoice& choice) override;

    // Shows what the session holds, each control changed only where it
    // differs; no change a program makes counts as the player's.
    void refresh();
    // Runs one of the session's operations and shows its outcome.
    template <typename Operation>
    void perform(Operation&& operation);
    // What the player left in a number field goes to the session.
    void storeTyped(TSpinEdit* edit);
    void exportKeepingFocus(void (session::CarSession::*exportOperation)());
    void nameForScreenReaders();
    void addUndoActions();

    // Each field's control (the mass's only shows it) and its label.
    struct FieldControl {
        QWidget* control;
        QLabel* label;
        cardata::CarField field;
    };
    std::vector<FieldControl> fieldControls_;
    QtQuestions dialogs_{this};
    session::Questions* questions_ = &dialogs_;
    session::CarSession session_;
    bool activated_ = false;
    bool refreshing_ = false;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
};
