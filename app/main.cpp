#include <QApplication>
#include <QIcon>

#include "editor/VantorraCarEditorUnit2.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    QApplication::setWindowIcon(QIcon(":/vantorra-car-editor.xpm"));
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
