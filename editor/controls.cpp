#include "editor/controls.h"

#include <QFont>
#include <QPalette>
#include <QTextDocument>
#include <algorithm>

namespace controls {

QLabel* label(QWidget* parent, QRect geometry, const QString& caption) {
    auto* widget = place<QLabel>(parent, geometry, caption);
    widget->resize(std::max(geometry.width(), widget->sizeHint().width()), geometry.height());
    return widget;
}

QComboBox* dropDownList(QWidget* parent, QRect geometry, const QStringList& items) {
    auto* box = place<QComboBox>(parent, geometry);
    box->addItems(items);
    box->setCurrentIndex(-1);
    return box;
}

QPlainTextEdit* memo(QWidget* parent, QRect geometry, const QString& text) {
    auto* box = place<QPlainTextEdit>(parent, geometry, text);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setTabChangesFocus(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(2);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    QPalette colours = box->palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Window));
    box->setPalette(colours);
    return box;
}

}  // namespace controls
