/*
 * Enlarges a picture in two passes: source rows are first stretched into m_wide, then pairs of
 * those rows are mixed into the output lines. plan() prepares the positions and weights for both
 * passes and must run before either, since they index its tables. EnlargedCopy sits on top and
 * remembers which pixels are already made, so that only the rest go through the Enlarger.
 */
#include "theme/enlarge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin::theme {

namespace {

// Both pairs of channels of two pixels mixed at once: w of 256 is all b.
inline QRgb mixPixel(QRgb a, QRgb b, std::uint32_t w)
{
    // Each channel has 16 bits of room and the weights add up to 256, so a sum reaches at most 255
    // * 256 = 65280 and never spills into its neighbour. Channels 100 and 200 at w 64 give 32000
    // >> 8 = 125.
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb = (((a & 0xFF00FF) * iw + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const std::uint32_t ag = (((a >> 8) & 0xFF00FF) * iw + ((b >> 8) & 0xFF00FF) * w) & 0xFF00FF00;
    return rb | ag;
}

// Each output line between two wide lines: the inner loop of a frame.
void mixLines(const QRgb* a, const QRgb* b, QRgb* out, int n, std::uint32_t w)
{
    if (w == 0) {
        std::memcpy(out, a, size_t(n) * sizeof(QRgb));
        return;
    }
    if (w == 256) {
        std::memcpy(out, b, size_t(n) * sizeof(QRgb));
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    const __m128i wb = _mm_set1_epi16(short(w)), wa = _mm_set1_epi16(short(256 - w));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // The sums fit 16 bits unsigned, so the shift must be the logical one; fractions are
        // dropped as in mixPixel, which works the last pixels.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x)
        out[x] = mixPixel(a[x], b[x], w);
}

// Where output position i (of `to`) falls among the `from` source
// positions: the left one and the weight of the right one.
void spread(int from, int to, std::vector<int>& index, std::vector<std::uint16_t>& weight)
{
    index.resize(size_t(to));
    weight.resize(size_t(to));
    const double k = double(from) / to;
    for (int i = 0; i < to; ++i) {
        // From 2 to 4 positions, s is -0.25, 0.25, 0.75 and 1.25, giving weights 0, 64, 192 and
        // 256, all with left 0.
        const double s = (i + 0.5) * k - 0.5;
        int left = int(std::floor(s));
        int w = int(std::lround((s - left) * 256));
        if (from == 1 || left < 0) {
            left = 0;
            w = 0;
        } else if (left >= from - 1) {
            // Left steps back by one so that left + 1 is still inside the source; the weight of
            // 256 then takes the last one whole.
            left = from - 2;
            w = 256;
        }
        index[size_t(i)] = left;
        weight[size_t(i)] = std::uint16_t(w);
    }
}

} // namespace

void Enlarger::plan(QSize from, QSize to)
{
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    spread(from.width(), to.width(), m_column, m_weight);
    spread(from.height(), to.height(), m_row, m_rowWeight);
    m_wide = QImage(to.width(), from.height(), QImage::Format_ARGB32_Premultiplied);
}

void Enlarger::enlarge(const QImage& small, QImage& out) { enlarge(small, out, out.rect()); }

void Enlarger::enlarge(const QImage& small, QImage& out, const QRect& wanted)
{
    if (small.isNull() || out.isNull())
        return;
    const QImage src = small.format() == QImage::Format_ARGB32_Premultiplied || small.format() == QImage::Format_RGB32
                           ? small
                           : small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.format() != QImage::Format_ARGB32_Premultiplied)
        out = QImage(out.size(), QImage::Format_ARGB32_Premultiplied);
    const QRect part = wanted & out.rect();
    if (part.isEmpty())
        return;
    plan(src.size(), out.size());
    const int x0 = part.left(), w = part.width();
    // With one column there is no in[left + 1] to read.
    const bool single = src.width() == 1;
    // Only the source rows the part's rows mix.
    const int firstRow = m_row[size_t(part.top())];
    // bottom() is the last row inside the part, and its lower neighbour is needed too.
    const int lastRow = std::min(m_row[size_t(part.bottom())] + 1, src.height() - 1);
    for (int j = firstRow; j <= lastRow; ++j) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(j));
        auto* line = reinterpret_cast<QRgb*>(m_wide.scanLine(j));
        for (int x = x0; x < x0 + w; ++x) {
            const int left = m_column[size_t(x)];
            line[x] = single ? in[0] : mixPixel(in[left], in[left + 1], m_weight[size_t(x)]);
        }
    }
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const int top = m_row[size_t(y)];
        const int bottom = std::min(top + 1, src.height() - 1);
        mixLines(reinterpret_cast<const QRgb*>(m_wide.constScanLine(top)) + x0,
                 reinterpret_cast<const QRgb*>(m_wide.constScanLine(bottom)) + x0,
                 reinterpret_cast<QRgb*>(out.scanLine(y)) + x0, w, m_rowWeight[size_t(y)]);
    }
}

// The picture itself is not compared, so forget() must come before the first call with a new one,
// or the old pixels stay where they were made.
const QImage& EnlargedCopy::within(const QImage& small, QSize size, const QRegion& wanted, qreal dpr)
{
    // Rounded up so a fractional size is covered: 101 at 1.5 gives 152 pixels.
    const QSize full(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
    if (m_full.size() != full) {
        m_full = QImage(full, QImage::Format_ARGB32_Premultiplied);
        m_made = QRegion();
    }
    // At another pixel ratio the parts asked for are not in the image's pixels.
    const QRegion missing = (dpr == 1 ? wanted : QRegion(m_full.rect())) - m_made;
    for (const QRect& r : missing)
        m_enlarger.enlarge(small, m_full, r);
    m_made += missing;
    // Set on each call, since another size and ratio can give the same pixel size.
    m_full.setDevicePixelRatio(dpr);
    return m_full;
}

} // namespace tavrin::theme
