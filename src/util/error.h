#pragma once

#include <QString>
#include <stdexcept>

namespace util {

/// An error that a handler does not catch; the window shows its text in a message box and goes on.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace util
