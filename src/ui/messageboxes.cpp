/*
 * Implements the modal Qt message boxes and the error-reporting helpers. CurrentErrorText turns
 * the exception in flight into text, and ReportError sends text to the reporter installed by
 * SetErrorReporter, or to stderr when none is set. RunReported joins the two for a step that may
 * throw.
 */
#include "messageboxes.h"

#include "util/error.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace ui {

void QtMessageBoxes::showMessage(QWidget *parent, const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtMessageBoxes::askYesNo(QWidget *parent, const QString &caption, const QString &text,
                              Answer byDefault) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter answers with the button named by `byDefault`; any other result of exec(), such as a
    // box closed without Yes, counts as No.
    box.setDefaultButton(byDefault == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

MessageBoxes::Unsaved QtMessageBoxes::askSaveDiscardCancel(QWidget *parent, const QString &caption,
                                                           const QString &text) {
    QMessageBox box(QMessageBox::Warning, caption, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    // Any result other than Save or Discard, such as the box closed with Escape, counts as Cancel,
    // which loses nothing.
    switch (box.exec()) {
    case QMessageBox::Save:
        return Unsaved::Save;
    case QMessageBox::Discard:
        return Unsaved::Discard;
    default:
        return Unsaved::Cancel;
    }
}

QString CurrentErrorText() {
    try {
        // Rethrows the exception in flight so that the catch clauses below sort it by type;
        // util::Error is tried before std::exception, so its message() is the one used for it.
        throw;
    } catch (const util::Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

namespace {
ErrorReporter &reporter() {
    // A function-local static is built on first use, so installing or reading the reporter does
    // not depend on the order in which statics are initialised.
    static ErrorReporter instance;
    return instance;
}
} // namespace

void SetErrorReporter(ErrorReporter r) {
    reporter() = std::move(r);
}

void ReportError(const QString &text) {
    // An empty std::function counts as no reporter installed.
    if (reporter()) {
        reporter()(text);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool RunReported(const std::function<void()> &step) {
    try {
        step();
        return true;
    } catch (...) {
        ReportError(CurrentErrorText());
        return false;
    }
}

} // namespace ui
