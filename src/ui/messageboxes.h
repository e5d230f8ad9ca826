#pragma once

#include <QApplication>
#include <QString>
#include <functional>

class QWidget;

namespace ui {

/// The message boxes of the window: the error report, the serial failure message and the
/// overwrite question. Tests install a recording implementation so nothing blocks on a modal box.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    /// A message with one OK button.
    virtual void showMessage(QWidget *parent, const QString &caption, const QString &text) = 0;
    /// A Yes/No question; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &caption, const QString &text) = 0;
    /// The answers to a question about unsaved changes.
    enum class Unsaved { Save, Discard, Cancel };
    /// A Save / Discard / Cancel question about unsaved changes. Boxes that cannot ask (a
    /// printing stand-in) answer Cancel, which loses nothing.
    virtual Unsaved askSaveDiscardCancel(QWidget *parent, const QString &caption,
                                         const QString &text) {
        Q_UNUSED(parent);
        Q_UNUSED(caption);
        Q_UNUSED(text);
        return Unsaved::Cancel;
    }
};

/// The real, modal Qt message boxes.
class QtMessageBoxes : public MessageBoxes {
public:
    void showMessage(QWidget *parent, const QString &caption, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &caption, const QString &text) override;
    Unsaved askSaveDiscardCancel(QWidget *parent, const QString &caption,
                                 const QString &text) override;
};

/// The text of the exception in flight: util::Error's message, std::exception's what(), or a
/// fixed text for anything else. Call only inside a catch block.
QString CurrentErrorText();

/// Where errors that no handler caught are reported (the main window installs itself).
using ErrorReporter = std::function<void(const QString &text)>;
void SetErrorReporter(ErrorReporter reporter);
/// Reports `text` through the installed reporter; to stderr when none is installed.
void ReportError(const QString &text);

/// Runs `step`; an error it raises is reported and swallowed. True when it ran to its end.
bool RunReported(const std::function<void()> &step);

/// The application object of the window: an error escaping an event handler is reported
/// through ReportError and the event loop goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ui
