#pragma once

#include "ui/messageboxes.h"

#include <QList>
#include <QString>
#include <functional>

namespace testsupport {

/// Message boxes that never block: each box is recorded, questions get `answer`.
class RecordingMessageBoxes : public ui::MessageBoxes {
public:
    struct Box {
        QString caption;
        QString text;
        bool question = false;
        /// A Yes/No question's answer on Enter.
        Answer byDefault = Answer::No;
    };

    void showMessage(QWidget *, const QString &caption, const QString &text) override {
        boxes.append({caption, text, false, Answer::No});
        if (onMessage)
            onMessage();
    }
    bool askYesNo(QWidget *, const QString &caption, const QString &text,
                  Answer byDefault) override {
        boxes.append({caption, text, true, byDefault});
        return answer;
    }

    Unsaved askSaveDiscardCancel(QWidget *, const QString &caption, const QString &text) override {
        boxes.append({caption, text, true, Answer::No});
        if (onUnsaved)
            return onUnsaved();
        return unsavedAnswer;
    }

    QList<Box> boxes;
    bool answer = true;
    /// The answer to questions about unsaved changes; onUnsaved, when set, answers instead.
    Unsaved unsavedAnswer = Unsaved::Discard;
    std::function<Unsaved()> onUnsaved;
    /// Runs while a message is shown, to look at the program's state at that moment.
    std::function<void()> onMessage;
};

} // namespace testsupport
