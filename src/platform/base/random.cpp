/*
 * Implements the UUID sources and two kinds of random numbers: system ones drawn from the
 * operating system and a seeded sequence that can be replayed. Bounded numbers of both kinds come
 * from redrawing values above a limit and taking the remainder. The system sources are shared
 * instances, while each counting source has its own counter.
 */
#include "platform/base/random.h"

#include <QRandomGenerator>
#include <QUuid>

#include <sys/random.h>

#include <array>
#include <atomic>
#include <cstring>

namespace tavrin {
namespace {

// The kernel's generator in one call: QUuid's asks the CPU's generator for
// every 32 bits, which costs microseconds each under a hypervisor (a tenth
// of a task's creation here).
class SystemUuids final : public UuidSource {
public:
    QString v4() override
    {
        std::array<char, 16> bytes{};
        // A failed or short read falls back to Qt's own generator, so a half-filled buffer is not
        // used.
        if (::getrandom(bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            return QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The mask keeps the low four bits and sets the high ones: 0xAB becomes 0x4B, which makes
        // the third group of the text start with 4.
        bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4
        bytes[8] = char((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
        return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).toString(QUuid::WithoutBraces);
    }
};

class CountingUuids final : public UuidSource {
public:
    QString v4() override
    {
        const quint64 n = ++m_next;
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    }

private:
    std::atomic<quint64> m_next{0};
};

class SystemRandom final : public SecureRandom {
public:
    void fill(void* data, std::size_t size) override
    {
        auto* bytes = static_cast<unsigned char*>(data);
        auto* gen = QRandomGenerator::system();
        while (size >= 4) {
            const quint32 v = gen->generate();
            std::memcpy(bytes, &v, 4);
            bytes += 4;
            size -= 4;
        }
        // One to three bytes are left; they take the first bytes of one more draw.
        if (size > 0) {
            const quint32 v = gen->generate();
            std::memcpy(bytes, &v, size);
        }
    }
};

} // namespace

std::shared_ptr<UuidSource> UuidSource::system()
{
    static auto instance = std::make_shared<SystemUuids>();
    return instance;
}

std::shared_ptr<UuidSource> UuidSource::counting()
{
    return std::make_shared<CountingUuids>();
}

std::uint32_t SecureRandom::nextU32()
{
    std::uint32_t v = 0;
    fill(&v, sizeof v);
    return v;
}

std::uint32_t SecureRandom::below(std::uint32_t bound)
{
    if (bound <= 1)
        return 0;
    // Reject the top slice that would bias the remainder.
    const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound);
    for (;;) {
        // With bound 10 the limit is 4294967290, a multiple of 10: draws from there up are
        // repeated, and 4294967289 gives 9.
        const std::uint32_t v = nextU32();
        if (v < limit)
            return v % bound;
    }
}

std::shared_ptr<SecureRandom> SecureRandom::system()
{
    static auto instance = std::make_shared<SystemRandom>();
    return instance;
}

std::uint64_t SeededRandom::nextU64()
{
    // The state moves by a fixed step and the mixing below works on a copy. Changing a constant or
    // a shift would change what stored seeds replay.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::int64_t SeededRandom::nextInt(std::int64_t n)
{
    if (n <= 0)
        return 0;
    const auto bound = static_cast<std::uint64_t>(n);
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % bound);
    for (;;) {
        // A rejected draw also advances the state, so the redraws are part of the replayed
        // sequence.
        const std::uint64_t v = nextU64();
        if (v < limit)
            return static_cast<std::int64_t>(v % bound);
    }
}

double SeededRandom::nextDouble()
{
    // Keeps the top 53 bits, as many as a double holds exactly; the largest result is 1 - 2^-53,
    // so 1 is not reached.
    return static_cast<double>(nextU64() >> 11) * 0x1.0p-53;
}

bool SeededRandom::nextBool()
{
    return (nextU64() >> 63) != 0;
}

} // namespace tavrin
