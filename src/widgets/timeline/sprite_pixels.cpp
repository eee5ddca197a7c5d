/*
 * Works on runs of premultiplied pixels, four at a time where SSE2 is available, with a scalar
 * loop for the up to three left over or for the whole run elsewhere. The two paths must round
 * alike, or a pixel's value would depend on its place in the run. A change to scale(), over() or
 * cut() therefore needs the same change in its four-pixel counterpart.
 */
#include "widgets/timeline/sprite_pixels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin::widgets::pixels {

// Reads each pixel as 32 bits with alpha in the top byte and does not check the format, so the
// caller must pass such an image. A null image gives a null result.
QImage alphaOf(const QImage& image)
{
    QImage out(image.size(), QImage::Format_Alpha8);
    if (out.isNull())
        return out;
    out.setDevicePixelRatio(image.devicePixelRatio());
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const quint32*>(image.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            dst[x] = uchar(src[x] >> 24);
    }
    return out;
}

namespace {

// Both the pixel and the border must be premultiplied. The ring goes on after the shape's cut, so
// its own coverage alone decides the outer edge.
inline quint32 cut(quint32 px, quint32 cover, quint32 ring, quint32 border)
{
    px = scale(px, cover);
    const quint32 c = scale(border, ring);
    return c + scale(px, 255 - (c >> 24));
}

#if defined(__SSE2__)
// Four pixels at a time, with the scalar rounding: a product of two bytes
// fits a 16-bit lane, and so does the rounding sum.
inline __m128i scale4(__m128i px, __m128i a16)
{
    const __m128i rbMask = _mm_set1_epi32(0x00FF00FF);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(px, 8), a16);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(px, rbMask), a16);
    // t + (t >> 8) + 0x80, shifted down by 8, is t / 255 rounded: 255 * 128 gives 32640 + 127 +
    // 128 = 32895 and so 128. The largest sum, 65407, still fits the lane.
    ag = _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half);
    rb = _mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half);
    return _mm_or_si128(_mm_andnot_si128(rbMask, ag), _mm_srli_epi16(rb, 8));
}

// Four coverage bytes, each spread over the two lanes of its pixel.
inline __m128i cover4(const uchar* bytes)
{
    int word;
    // Copied instead of read through a cast pointer, since the bytes can start at any address.
    std::memcpy(&word, bytes, 4);
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
    return _mm_unpacklo_epi16(v, v);
}

// 255 minus each pixel's alpha, spread over its two lanes.
inline __m128i inverseAlpha4(__m128i px)
{
    const __m128i a = _mm_srli_epi32(px, 24);
    return _mm_sub_epi16(_mm_set1_epi16(255), _mm_or_si128(a, _mm_slli_epi32(a, 16)));
}

inline bool opaque4(__m128i px)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), alpha)) == 0xFFFF;
}

inline __m128i over4(__m128i top, __m128i under)
{
    // The shortcut needs all four pixels opaque. In a mixed group an opaque one gets factor 0 for
    // what lies under it, which gives the same result.
    return opaque4(top) ? top : _mm_add_epi32(top, scale4(under, inverseAlpha4(top)));
}

inline quint32 word(const uchar* bytes)
{
    quint32 w;
    std::memcpy(&w, bytes, 4);
    return w;
}

inline __m128i load4(const quint32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(quint32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// cut() of four pixels; border is the colour in every lane.
inline __m128i cut4(__m128i px, const uchar* shape, const uchar* ring, __m128i border)
{
    return over4(scale4(border, cover4(ring)), scale4(px, cover4(shape)));
}
#endif

} // namespace

void shadeRun(quint32* out, const uchar* cover, int n, quint32 color)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(int(color));
    for (; i + 4 <= n; i += 4) {
        const quint32 w = word(cover + i);
        // Coverage 0 scales to clear and 255 leaves the colour exact, so both shortcuts match
        // scale4().
        store4(out + i, w == 0 ? _mm_setzero_si128() : w == 0xFFFFFFFF ? c : scale4(c, cover4(cover + i)));
    }
#endif
    for (; i < n; ++i)
        out[i] = scale(color, cover[i]);
}

void layRun(quint32* out, const quint32* body, const uchar* shape, const uchar* ring, int n, quint32 border,
            quint32 opacity)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi32(int(border));
    // Opacity must lie within 0 to 255 to fit the lane products.
    const __m128i o = _mm_set1_epi16(short(opacity));
    for (; i + 4 <= n; i += 4) {
        __m128i px = load4(body + i);
        // Inside the shape and off the ring, the body stays as it is.
        if (shape && (word(shape + i) != 0xFFFFFFFF || word(ring + i) != 0))
            px = cut4(px, shape + i, ring + i, b);
        if (opacity != 255)
            px = scale4(px, o);
        store4(out + i, over4(px, load4(out + i)));
    }
#endif
    for (; i < n; ++i) {
        // Without a shape the ring is not read, so it may be null too.
        const quint32 px = shape ? cut(body[i], shape[i], ring[i], border) : body[i];
        out[i] = over(scale(px, opacity), out[i]);
    }
}

void cutRun(quint32* px, const uchar* shape, const uchar* ring, int n, quint32 border)
{
    // Each group is loaded before it is stored, which lets the run be cut in place.
    int i = 0;
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi32(int(border));
    for (; i + 4 <= n; i += 4)
        store4(px + i, cut4(load4(px + i), shape + i, ring + i, b));
#endif
    for (; i < n; ++i)
        px[i] = cut(px[i], shape[i], ring[i], border);
}

void overColorRun(quint32* out, const quint32* top, int n, quint32 under)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i u = _mm_set1_epi32(int(under));
    for (; i + 4 <= n; i += 4) {
        const __m128i t = load4(top + i);
        // out may be the same run as top, because each group is read before it is written. Four
        // clear pixels become the colour itself.
        const bool clear = _mm_movemask_epi8(_mm_cmpeq_epi32(t, _mm_setzero_si128())) == 0xFFFF;
        store4(out + i, clear ? u : over4(t, u));
    }
#endif
    for (; i < n; ++i)
        out[i] = over(top[i], under);
}

} // namespace tavrin::widgets::pixels
