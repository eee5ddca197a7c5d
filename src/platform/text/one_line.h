#pragma once

#include <QString>

namespace tavrin {

// Outside text as a reason quotes it: line and paragraph breaks and other
// control characters written as \n, \r, \t or \uXXXX, so that the reason
// stays one line whatever a file or a reply held.
QString oneLine(const QString& text);

} // namespace tavrin
