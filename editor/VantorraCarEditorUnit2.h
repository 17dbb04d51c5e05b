// The editor's one window: the car list, the gear editor, the copy and
// exchange panel and the operations bar, all working on the one car table.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cardata/car_load.h"
#include "cardata/car_table.h"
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

// The program's own title, the caption of every error box; the window's
// caption names another version on purpose.
inline constexpr const char* ApplicationTitle = "Vantorra Car Editor - v1.0";
inline constexpr const char* WindowCaption = "Vantorra Car Editor - v1.2";

// The about text: seven lines separated by single carriage returns.
extern const char* const AboutText;

// The error box's text: the message, with a full stop when its last character
// sorts after the full stop.
QString errorBoxText(const QString& message);

class TForm1 : public QWidget, private cardata::CarLoadListener {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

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

    // For the tests that need only the user's answer, not the dialog or the
    // box that asks for it: while answers are queued here, the next file
    // dialog takes the first file (its full path, or an empty text for
    // "Cancel") and the next question the first button, neither being shown.
    struct NextAnswers {
        QStringList files;
        QList<QMessageBox::StandardButton> buttons;
    };
    NextAnswers nextAnswers;

protected:
    bool event(QEvent* event) override;
    // Asks before changes that are nowhere but in the window are lost.
    void closeEvent(QCloseEvent* event) override;

private:
    void carBegins(int carIndex) override;
    void nameByte(int carIndex, int position, std::uint8_t value) override;

    // The car of the list's current entry; car index 0 until the user picks
    // one, and no car at all while the list is empty.
    std::optional<int> selectedCar() const;
    void showSelectedCar();
    // Stores what the field's control holds into the selected car.
    void storeField(QWidget* control);
    // Settles the field being edited as leaving it would: its text clamped
    // into its range and stored, its edit step ended. Every operation that
    // writes, replaces or closes runs this first, whether or not the focus
    // left the field.
    void settleField();
    // Runs a handler's work; a failure ends it and is shown in the error box.
    template <typename Work>
    void guarded(Work&& work);
    // One file type of a file dialog: the description that the user reads and
    // the names that it lists.
    struct FileFilter {
        QString description;
        QRegularExpression names;
    };
    // The chosen file's full path, or an empty text when the user cancelled.
    // The dialog exists while it is shown, named OpenDialog1 or SaveDialog1.
    QString chooseFile(QFileDialog::AcceptMode mode, const FileFilter& filter);
    // Shows one of the program's questions and returns the button chosen.
    int ask(QMessageBox& question);
    // True when `fileName` is new or the user agrees to replace it.
    bool mayWrite(const QString& fileName);

    // Undo and redo, by keys anywhere in the window, in the car list's
    // context menu and in the spin edits' own.
    void nameForScreenReaders();
    void addUndoActions();
    // Runs `change` on the table as one step and shows the selected car.
    void recordStep(const QString& name, std::optional<int> car, const std::function<void(cardata::CarTable&)>& change);
    void undoStep();
    void redoStep();
    // Shows a step's car, where it changed one, else the selected car.
    void restore(const session::TableHistory::Step& step);
    // After every change of the table or of what vnt.exe holds: the marks and the menu.
    void tableChanged();
    // "export all"; true when vnt.exe was written.
    bool exportAll();
    // The question whether to replace the records another program wrote.
    bool mayReplace(const std::string& question);

    // Each field's control and the handler of its changes (none for the
    // mass, which is only shown): what ShowCar fills and the handlers store.
    struct FieldControl {
        QWidget* control;
        QLabel* label;
        cardata::CarField field;
        void (TForm1::*changed)(QObject*);
    };
    std::vector<FieldControl> fieldControls_;
    session::CarSession session_;
    bool activated_ = false;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
};
