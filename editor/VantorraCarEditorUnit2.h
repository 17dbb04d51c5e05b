// The editor's one window: the car list, the gear editor, the copy and
// exchange panel and the operations bar, all working on the one car table.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "cardata/car_table.h"
#include "editor/table_history.h"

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

    const cardata::CarTable& carTable() const { return table_; }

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

    // Undo and redo, by keys anywhere in the window and in the car list's
    // context menu.
    void nameForScreenReaders();
    void addUndoActions();
    // Runs `change` on the table and records what it changed as one step.
    template <typename Change>
    void recordStep(const QString& name, std::optional<int> car, Change&& change);
    void undoStep();
    void redoStep();
    void restore(const cardata::CarTable& table, std::optional<int> car);
    // After every change of the table or of known_: the marks and the menu.
    void tableChanged();
    // The cars whose records differ from known_, shown in bold in the list.
    int changedCarCount() const;
    // "export all"; true when vnt.exe was written.
    bool exportAll();
    // Runs an export given the records vnt.exe is expected to hold, the one
    // car's or all. Where another program wrote others there, it asks before
    // replacing them. Returns the table the export was checked against
    // (known_, or what vnt.exe held when the user agreed to replace it), or
    // nothing when the user cancelled.
    template <typename Export>
    std::optional<cardata::CarTable> exportChecked(std::optional<int> car, Export&& exportExpecting);
    // The question whether to replace the records another program wrote:
    // the one car's, or all that differ from known_.
    bool mayReplace(const cardata::CarTable& held, std::optional<int> car);

    // Each field's control and the handler of its changes (none for the
    // mass, which is only shown): what ShowCar fills and the handlers store.
    struct FieldControl {
        QWidget* control;
        QLabel* label;
        cardata::CarField field;
        void (TForm1::*changed)(QObject*);
    };
    std::vector<FieldControl> fieldControls_;
    cardata::CarTable table_{};
    bool activated_ = false;
    TableHistory history_;
    // What vnt.exe holds as far as the editor knows: what it last read or wrote there.
    cardata::CarTable known_{};
    // The table as it was last saved to an all-cars file.
    std::optional<cardata::CarTable> saved_;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
};
