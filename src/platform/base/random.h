#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrin {

// Source of random version-4 UUIDs in their lower-case text form. Tests swap
// in a counter so that ids are predictable.
class UuidSource {
public:
    virtual ~UuidSource() = default;
    virtual QString v4() = 0;

    static std::shared_ptr<UuidSource> system();
    // "00000000-0000-4000-8000-000000000001", "...002" and so on.
    static std::shared_ptr<UuidSource> counting();
};

// Secure random bytes and numbers (tokens, salts, codes).
class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    virtual void fill(void* data, std::size_t size) = 0;
    virtual std::uint32_t nextU32();
    // Uniform in [0, bound), bound > 0, without modulo bias.
    std::uint32_t below(std::uint32_t bound);

    static std::shared_ptr<SecureRandom> system();
};

// A seeded generator whose sequence never changes: stored seeds (scenes,
// puzzles, shuffles) must replay the same way in every version of the app.
// The core is splitmix64.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t nextU64();
    // Uniform integer in [0, n); n must be positive (n <= 0 gives 0).
    std::int64_t nextInt(std::int64_t n);
    // Uniform double in [0, 1), 53 random bits.
    double nextDouble();
    bool nextBool();

private:
    std::uint64_t m_state;
};

} // namespace tavrin
