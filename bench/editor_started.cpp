// The editor started as app/main.cpp starts it, ending once its first
// activation has loaded the car table and shown car 1. Fails unless it has.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <cstdio>

#include "app/start.h"
#include "bench/first_activation.h"
#include "editor/VantorraCarEditorUnit2.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    QApplication::setWindowIcon(applicationIcon());
    TForm1 Form1(std::filesystem::current_path());
    QuitAfterFirstActivation quit(&Form1);
    Form1.show();
    QApplication::exec();

    const auto& firstCar = cardata::record(Form1.carTable(), 0);
    const QString shownMass = QString::number(cardata::readField(firstCar, cardata::CarField::mass));
    if (Form1.ListBox1->count() != cardata::CarCount || Form1.Edit1->text() != shownMass) {
        std::fputs("the editor did not load the table and show car 1\n", stderr);
        return 1;
    }
    return 0;
}
