// Shared by the window's tests: a temporary game folder as the current
// directory, game files made from a known table, the real window, and answers
// to the modal boxes and dialogs it opens.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "cardata/car_table.h"
#include "editor/VantorraCarEditorUnit2.h"

namespace fixture {

using namespace cardata;

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void setName(CarRecord& car, const char* name) {
    car.name.fill(0);
    std::memcpy(car.name.data(), name, std::strlen(name));
}

// Cars named "Car 00" to "Car 33" whose fields tell them apart: horse power
// 100 + k, gears 3 + k % 5, and every other spec byte a pattern of k.
inline CarTable knownTable() {
    CarTable table{};
    for (int k = 0; k < CarCount; ++k) {
        CarRecord& car = record(table, k);
        for (std::size_t i = 0; i < CarSpecSize; ++i)
            car.spec[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(k) * 7 + i);
        setName(car, QStringLiteral("Car %1").arg(k, 2, 10, QChar('0')).toLatin1().constData());
        writeField(car, CarField::drive, k % 2);
        writeField(car, CarField::gearsNumber, 3 + k % 5);
        writeField(car, CarField::mass, 900 + k);
        writeField(car, CarField::maxRpm, 6000 + k);
        writeField(car, CarField::horsePower, 100 + k);
        writeField(car, CarField::firstGearAccelShort, 10 + k);
        writeField(car, CarField::lastGearAccelShort, 50 + k);
        writeField(car, CarField::firstGearAccelLong, 90 + k);
        writeField(car, CarField::lastGearAccelLong, 130 + k);
    }
    return table;
}

// A game executable holding `table`, cut after `length` bytes.
inline void writeGame(const CarTable& table, std::size_t length = CarTableEnd + 1000) {
    std::vector<std::uint8_t> exe(std::max(length, CarTableEnd), 0x5A);
    std::span<const std::uint8_t> image = tableBytes(table);
    std::copy(image.begin(), image.end(), exe.begin() + CarTableOffset);
    exe.resize(length);
    writeFile("vnt.exe", exe);
}

// A fresh folder that is the current directory for the life of the object.
class GameFolder {
public:
    GameFolder() : previous_(QDir::currentPath()) {
        QVERIFY2(folder_.isValid(), "no temporary folder");
        QDir::setCurrent(folder_.path());
    }
    ~GameFolder() { QDir::setCurrent(previous_); }
    QString path(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QString previous_;
};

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

// The real window, shown, once its first activation has been handled.
inline std::unique_ptr<TForm1> openWindow() {
    auto window = std::make_unique<TForm1>();
    ActivationSeen activation;
    window->installEventFilter(&activation);
    window->show();
    if (!QTest::qWaitFor([&] { return activation.seen; })) qWarning("the window was never activated");
    window->removeEventFilter(&activation);
    return window;
}

}  // namespace fixture
