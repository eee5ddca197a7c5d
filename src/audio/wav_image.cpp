/*
 * Builds complete WAV images in memory, from finished samples or from a float mix. Both paths let
 * emptyWav write the header and leave the sample bytes uninitialized, so the loop after it must
 * fill every one. The mix path sends each value through the shaper and two low-passes whose state
 * carries over from sample to sample, so the order of the mix matters.
 */
#include "audio/wav_image.h"

#include <algorithm>
#include <cstring>

namespace tavrin::audio {
namespace {

// Note the jump at +-1: just inside, x - x^3/3 gives about 2/3, just outside 1.
double shape(double x)
{
    if (x > 1.0)
        return 1.0;
    if (x < -1.0)
        return -1.0;
    return x - x * x * x / 3.0;
}

void putU32(char* at, std::uint32_t v)
{
    at[0] = char(v & 0xFF);
    at[1] = char((v >> 8) & 0xFF);
    at[2] = char((v >> 16) & 0xFF);
    at[3] = char((v >> 24) & 0xFF);
}

void putU16(char* at, std::uint16_t v)
{
    at[0] = char(v & 0xFF);
    at[1] = char((v >> 8) & 0xFF);
}

// An image of n samples with its header written and the samples left to fill.
QByteArray emptyWav(std::size_t n)
{
    const auto dataBytes = std::uint32_t(n * 2);
    QByteArray out(qsizetype(44 + std::size_t(dataBytes)), Qt::Uninitialized);
    char* h = out.data();
    std::memcpy(h, "RIFF", 4);
    // This size leaves out the first 8 bytes of the image: 100 samples make 200 data bytes, so 236
    // here in 244 bytes.
    putU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 16);
    putU16(h + 20, 1);
    putU16(h + 22, 1);
    putU32(h + 24, kSampleRate);
    putU32(h + 28, kSampleRate * 2);
    putU16(h + 32, 2);
    putU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, dataBytes);
    return out;
}

} // namespace

std::int64_t sampleAt(double seconds, std::int64_t lo, std::int64_t hi)
{
    const double x = seconds * kSampleRate;
    // Tested first because clamp passes NaN through and llround has no defined result for it.
    if (std::isnan(x))
        return -1;
    return std::llround(std::clamp(x, double(lo), double(hi)));
}

QByteArray wavImage(std::span<const std::int16_t> samples)
{
    QByteArray out = emptyWav(samples.size());
    char* p = out.data() + 44;
    for (const std::int16_t s : samples) {
        // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
        putU16(p, std::uint16_t(s));
        p += 2;
    }
    return out;
}

QByteArray masteredWav(std::span<const float> mix, double cutoffHz, bool warmUp)
{
    OnePole first(cutoffHz);
    OnePole second(cutoffHz);
    // Only the filters' state outlives this pass, so the output loop must continue with the same
    // two objects.
    if (warmUp) {
        for (const float x : mix)
            second.step(first.step(shape(x)));
    }
    QByteArray out = emptyWav(mix.size());
    char* p = out.data() + 44;
    for (const float x : mix) {
        const double y = second.step(first.step(shape(x))) * 32767.0;
        // The inner cast drops the fraction toward zero: 16383.5 is stored as 16383.
        putU16(p, std::uint16_t(std::int16_t(std::clamp(y, -32768.0, 32767.0))));
        p += 2;
    }
    return out;
}

} // namespace tavrin::audio
