#pragma once

#include <QString>
#include <exception>

namespace lorvane {

// The one error type: carries the exact message text users and logs see.
class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A file could not be opened, written or closed; the message is "I/O error N" with a Windows-style code.
class IOError : public Error {
public:
    explicit IOError(int code) : Error(QStringLiteral("I/O error %1").arg(code)), code_(code) {}
    int code() const noexcept { return code_; }
    // Maps an errno value to the code the messages carry (never lets EPIPE pass as 32).
    static int codeFromErrno(int err);
    [[noreturn]] static void raiseFromErrno(int err);

private:
    int code_;
};

// The text an exception carries: an Error's exact message, else what() read as UTF-8.
QString ErrorText(const std::exception& e);

// Stops the current operation without reporting anything.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Silent abort"; }
};

} // namespace lorvane
