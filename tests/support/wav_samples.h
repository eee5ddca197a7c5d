#pragma once

// Reads back what the sound renderers write: the header's numbers and the
// 16-bit samples after it.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavrin::test {

inline std::uint32_t wavU32(const QByteArray& wav, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(wav.constData()) + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::vector<std::int16_t> wavSamples(const QByteArray& wav)
{
    std::vector<std::int16_t> out;
    out.reserve(std::size_t(std::max<qsizetype>(wav.size() - 44, 0) / 2));
    const auto* p = reinterpret_cast<const unsigned char*>(wav.constData());
    for (qsizetype i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(std::int16_t(std::uint16_t(p[i] | p[i + 1] << 8)));
    return out;
}

} // namespace tavrin::test
