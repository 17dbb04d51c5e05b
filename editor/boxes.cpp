#include "editor/boxes.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTreeView>
#include <QWindow>
#include <algorithm>

namespace {

// The frame that the window manager will draw around a window it has not
// seen yet: that of a window it already framed, as it frames the program's
// windows alike; none while there is no such window.
QMargins expectedFrame(const QWidget& box) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == &box || !window->isVisible() || !window->windowHandle()) continue;
        const QMargins frame = window->windowHandle()->frameMargins();
        if (!frame.isNull()) return frame;
    }
    return {};
}

QRect availableArea(const QWidget& box) {
    const QWidget* over = box.parentWidget();
    return (over ? over->window()->screen() : box.screen())->availableGeometry();
}

// Moves the box's frame `outer` wholly onto the available area, the top left
// corner first: the title bar stays in reach also when the box is larger than
// the area. Qt cannot place the frame of a window that has none yet, so the
// box's own area is placed, inside the frame to come.
void moveOnto(QWidget& box, QRect outer, QMargins frame) {
    const QRect area = availableArea(box);
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    box.setGeometry(outer - frame);
}

// Centres the box's frame over the window it belongs to, or on the screen,
// then moves it wholly onto the available area.
void place(QWidget& box) {
    const QMargins frame = expectedFrame(box);
    QRect outer(QPoint(), box.size().grownBy(frame));
    const QWidget* over = box.parentWidget();
    outer.moveCenter(over ? over->window()->frameGeometry().center() : availableArea(box).center());
    moveOnto(box, outer, frame);
}

// The room for a box inside its frame on the available area.
QSize room(const QWidget& box) { return availableArea(box).size().shrunkBy(expectedFrame(box)); }

}  // namespace

// Qt sizes a message box again whenever its layout asks for it, also after the
// window manager has placed it, and moves it then to the place that it last
// heard of, which may be where the box stood before the window manager placed
// it. The box is sized once, when it is shown, and keeps that size.
bool MessageBox::event(QEvent* event) {
    // QMessageBox's own handling of the request is what sizes the box again.
    if (event->type() == QEvent::LayoutRequest) return QDialog::event(event);  // NOLINT(bugprone-parent-virtual-call)
    return QMessageBox::event(event);
}

void MessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);
    // Qt keeps a box to a fixed share of the screen and breaks longer lines,
    // even within a word. Here a box is as wide as its longest line needs, as
    // far as the screen allows, and only lines wider than that are broken.
    // It also leaves room for the caption that the window manager writes in a
    // bold title font beside an icon and up to three buttons.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const int captionWidth = title.horizontalAdvance(windowTitle()) + 6 * title.height();
    const int widest = room(*this).width();
    auto* text = findChild<QLabel*>("qt_msgbox_label");
    if (text) text->setWordWrap(false);
    layout()->activate();
    int width = std::max(layout()->totalMinimumSize().width(), captionWidth);
    if (width > widest && text) {
        text->setWordWrap(true);
        layout()->activate();
    }
    width = std::min(width, widest);
    setFixedSize(width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                      : layout()->totalMinimumSize().height());
    place(*this);
}

// A dialog shown before any window of the program was framed (the folder
// dialog at start-up) is placed without knowing the frame to come. Once the
// window manager has framed and placed it, a dialog whose frame runs off the
// available area is fitted and placed again with the frame it has.
bool FileDialog::event(QEvent* event) {
    const bool handled = QFileDialog::event(event);
    if (event->type() != QEvent::Move || !isVisible() || !windowHandle()) return handled;
    const QMargins frame = windowHandle()->frameMargins();
    const QRect area = availableArea(*this);
    if (frame.isNull() || area.contains(geometry() + frame)) return handled;
    resize(size().boundedTo(area.size().shrunkBy(frame)));
    moveOnto(*this, geometry() + frame, frame);
    return handled;
}

void FileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // The sizes of the files, such as "176 bytes", are shown whole.
    if (auto* details = findChild<QTreeView*>("treeView"))
        details->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    resize(size().boundedTo(room(*this)));
    place(*this);
}
