/*
 * Carries messages as UTF-8 through std::runtime_error and reads the text back out of a stored
 * exception.
 */
#include "platform/base/errors.h"

namespace tavrin {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()) {}
Error::Error(const std::string& message) : std::runtime_error(message) {}

QString describeException(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered beforehand.
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace tavrin
