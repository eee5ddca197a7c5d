#pragma once

#include <QString>

namespace tavrin::models {

// The hash under which a task's seal code is stored: djb2 over the code's
// UTF-16 code units, kept to 31 bits at every step, in lower-case base 36.
// Stored seals depend on this exact form.
QString hashSealCode(const QString& code);

} // namespace tavrin::models
