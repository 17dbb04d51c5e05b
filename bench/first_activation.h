// Ends the program once a window's first activation has been handled and the
// window has been painted with what it then shows. Both start-up programs use
// it, so they stop at the same point.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

class QuitAfterFirstActivation : public QObject {
public:
    explicit QuitAfterFirstActivation(QWidget* window) : window_(window) { window->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            window_->removeEventFilter(this);
            // Queued, so it runs after the window's own handler of this event.
            QTimer::singleShot(0, window_, [window = window_] {
                window->repaint();
                QApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* window_;
};
