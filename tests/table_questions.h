// The session's questions answered from a table, in order, as a player would
// answer them; everything asked is kept for the test to check. What the table
// has no answer for goes to `otherwise` (a window's real boxes and dialogs),
// or, without one, is answered as Escape would and noted as unexpected.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session/questions.h"

namespace testsupport {

class TableQuestions : public session::Questions {
public:
    explicit TableQuestions(session::Questions* otherwise = nullptr) : otherwise_(otherwise) {}

    // Answers to questions, in order; error and about boxes take none of them.
    std::deque<session::Answer> answers;
    // Files chosen, in order; nothing for "Cancel".
    std::deque<std::optional<std::filesystem::path>> files;

    std::vector<session::Message> asked;
    std::vector<session::FileChoice> choices;
    std::vector<std::string> unexpected;

    session::Answer ask(const session::Message& message) override {
        asked.push_back(message);
        if (message.kind == session::Message::Kind::question && !answers.empty()) {
            const session::Answer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (otherwise_) return otherwise_->ask(message);
        if (message.kind == session::Message::Kind::question) unexpected.push_back(message.text);
        return message.escapeAnswer;
    }

    std::optional<std::filesystem::path> chooseFile(const session::FileChoice& choice) override {
        choices.push_back(choice);
        if (!files.empty()) {
            std::optional<std::filesystem::path> file = files.front();
            files.pop_front();
            return file;
        }
        if (otherwise_) return otherwise_->chooseFile(choice);
        unexpected.push_back("file dialog: " + choice.filter.description);
        return std::nullopt;
    }

    // The texts of the error boxes shown, in order.
    std::vector<std::string> errors() const {
        std::vector<std::string> texts;
        for (const session::Message& message : asked)
            if (message.kind == session::Message::Kind::error) texts.push_back(message.text);
        return texts;
    }

private:
    session::Questions* otherwise_;
};

}  // namespace testsupport
