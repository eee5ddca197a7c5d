#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace tavrin {

// Base of every failure the app raises on purpose. The text is UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    explicit Error(const std::string& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Bad input from a caller; the text is meant for the user or the AI client.
class InvalidArgument : public Error {
public:
    using Error::Error;
};

// An operation that cannot run in the object's current state (closed, disposed).
class BadState : public Error {
public:
    using Error::Error;
};

// Text that does not read as the format it claims to be.
class FormatError : public Error {
public:
    using Error::Error;
};

// The text of any exception, for the debug line.
QString describeException(const std::exception_ptr& error);

} // namespace tavrin
