#pragma once

#include <QString>

#include <stdexcept>

// The program's common failure kind: an exception that carries a message for the user. Every layer's own
// errors (Paradox reader, Firebird wrapper) derive from std::runtime_error too, so one catch of
// std::exception handles them all; what() is UTF-8.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The text of any caught exception, decoded from UTF-8.
inline QString failureText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
