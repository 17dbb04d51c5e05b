// The yardstick for the editor's start-up: an empty window of the editor's
// size that quits as soon as it has been activated.
#include <QApplication>
#include <QWidget>

#include "bench/first_activation.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(593, 337);
    QuitAfterFirstActivation quit(&window);
    window.show();
    return QApplication::exec();
}
