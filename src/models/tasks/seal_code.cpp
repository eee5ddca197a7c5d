/*
 * Hashes a text one code unit at a time, so the order of its characters matters.
 */
#include "models/tasks/seal_code.h"

#include <cstdint>

namespace tavrin::models {

QString hashSealCode(const QString& code)
{
    std::uint32_t h = 5381;
    for (const QChar unit : code)
        h = std::uint32_t((std::uint64_t(h) * 33 + unit.unicode()) & 0x7fffffffu);
    return QString::number(h, 36);
}

} // namespace tavrin::models
