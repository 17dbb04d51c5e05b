// Shared by the window's tests: a temporary game folder as the current
// directory, the real window, and answers to the modal boxes and dialogs it
// opens. Files and tables come from the helpers shared with the car data tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "cardata/car_table.h"
#include "editor/VantorraCarEditorUnit2.h"
#include "session/texts.h"
#include "tests/plain_test_support.h"
#include "tests/table_questions.h"

namespace fixture {

using namespace cardata;
using namespace testsupport;
using session::sameTable;

// How long a wait for the window system may last on a busy machine; a passing
// test is done with each wait long before.
inline constexpr int Patience = 60000;

// A fresh folder that is the current directory for the life of the object.
class GameFolder {
public:
    QString path(const QString& name) const {
        return QDir(QString::fromStdString(folder_.path().string())).filePath(name);
    }

private:
    TempFolder folder_;
    CurrentDirectory inside_{folder_.path()};
};

inline std::filesystem::path toPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

using Step = std::function<void(QWidget*)>;

// Answers the modal windows that open, in order, one step each. A modal
// window that no step is left for, or that its step left open, is closed
// and noted, so that a test can tell that nothing more was shown.
class ModalScript {
public:
    explicit ModalScript(std::vector<Step> steps = {}) : steps_(std::move(steps)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::size_t answered() const { return next_; }
    const QStringList& unexpected() const { return unexpected_; }

private:
    void poll() {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (busy_ || !modal || !modal->isVisible()) return;
        busy_ = true;
        if (next_ < steps_.size()) steps_[next_++](modal);
        if (modal && modal->isVisible()) {
            unexpected_ << describe(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
                dialog->reject();
            else
                modal->close();
        }
        busy_ = false;
    }

    static QString describe(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) return "message box: " + box->text();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) return "file dialog: " + dialog->nameFilters().join(';');
        return modal->metaObject()->className();
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QStringList unexpected_;
    QTimer timer_;
    bool busy_ = false;
};

// What a message box showed.
struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Notes what the message box shows and presses `answer`; a box without that
// button stays open for the script to report.
inline Step messageBoxStep(BoxSeen& seen, QMessageBox::StandardButton answer = QMessageBox::Ok) {
    return [&seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        if (QAbstractButton* button = box->button(answer)) button->click();
    };
}

// Notes that its object has been activated once.
class ActivationSeen : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) seen = true;
        return false;
    }
};

// The offscreen platform gives the activation back to no window when a
// modal box or dialog closes; a desktop would give it back to ours.
inline bool activeAgain(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, Patience);
}

// The real window on the game in the current folder. Questions queued in
// nextAnswers are answered from there without a box or dialog being shown;
// the others are shown.
class TestWindow : public TForm1 {
public:
    TestWindow() : TForm1(std::filesystem::current_path()) { answerWith(nextAnswers); }
    TableQuestions nextAnswers{&dialogs()};
};

// The real window, shown, once its first activation has been handled; the
// test fails when that never comes.
inline std::unique_ptr<TestWindow> openWindow() {
    auto window = std::make_unique<TestWindow>();
    ActivationSeen activation;
    window->installEventFilter(&activation);
    window->show();
    if (!QTest::qWaitFor([&] { return activation.seen; }, Patience))
        QTest::qFail("the window was never activated", __FILE__, __LINE__);
    window->removeEventFilter(&activation);
    return window;
}

}  // namespace fixture
