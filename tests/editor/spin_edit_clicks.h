// Clicks on a spin edit's arrow buttons, for the tests of the spin edit alone
// and in the window.
#pragma once

#include <QStyleOptionSpinBox>
#include <QTest>

#include "editor/spin_edit.h"

// Clicks one of the spin edit's arrow buttons where the style draws it; false
// when the style draws no such button.
inline bool clickArrow(TSpinEdit* spinEdit, QStyle::SubControl arrow, Qt::KeyboardModifiers modifiers = {}) {
    QStyleOptionSpinBox option;
    option.initFrom(spinEdit);
    option.rect = spinEdit->rect();
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = spinEdit->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = spinEdit->hasFrame();
    const QRect button = spinEdit->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, spinEdit);
    if (button.isEmpty()) return false;
    QTest::mouseClick(spinEdit, Qt::LeftButton, modifiers, button.center());
    return true;
}
