#pragma once

#include <QString>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

class QWidget;

namespace ui {

/// The message boxes of the window: the error report, the serial failure message and the
/// overwrite question. Tests install a recording implementation so nothing blocks on a modal box.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    /// A message with one OK button.
    virtual void showMessage(QWidget *parent, const QString &caption, const QString &text) = 0;
    /// The answer that Enter gives to a Yes/No question.
    enum class Answer { Yes, No };
    /// A Yes/No question; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &caption, const QString &text,
                          Answer byDefault) = 0;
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
    bool askYesNo(QWidget *parent, const QString &caption, const QString &text,
                  Answer byDefault) override;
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

/// A handler to connect in place of `handler`: an error it raises is reported (ReportError) at
/// the handler's edge, so no exception ever unwinds through Qt's signal and event dispatch,
/// which does not support that (its frames are skipped and what they hold leaks). Takes the
/// arguments the handler takes; Qt drops the signal's extra arguments as for any functor.
template <typename Handler> auto Reported(Handler handler) {
    return [handler = std::move(handler)](
        auto &&...args) requires std::invocable<const Handler &, decltype(args)...> {
        RunReported([&] { std::invoke(handler, std::forward<decltype(args)>(args)...); });
    };
}

/// Reported() for a member function of `object`.
template <typename Object, typename Member>
requires std::is_member_function_pointer_v<Member>
auto Reported(Object *object, Member member) {
    return [ object,
             member ](auto &&...args) requires std::invocable<Member, Object *, decltype(args)...> {
        RunReported([&] { std::invoke(member, object, std::forward<decltype(args)>(args)...); });
    };
}

} // namespace ui
