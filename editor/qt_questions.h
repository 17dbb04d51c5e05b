// The session's questions as Qt's message boxes and file dialogs.
#pragma once

#include <QWidget>

#include "session/questions.h"

class QtQuestions : public session::Questions {
public:
    // Boxes and dialogs stand over `window`; the about box over the screen.
    explicit QtQuestions(QWidget* window) : window_(window) {}

    session::Answer ask(const session::Message& message) override;
    std::optional<std::filesystem::path> chooseFile(const session::FileChoice& choice) override;

private:
    QWidget* window_;
};
