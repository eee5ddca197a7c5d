#include "platform/media/video_player.h"

#include "platform/base/errors.h"
#include "platform/desktop/screen_awake.h"

#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin::media {

namespace {

// The source column (or row) of each output one: the nearest to its centre.
void nearest(double start, double length, int outLength, int limit, std::vector<int>& index)
{
    index.resize(size_t(outLength));
    const double step = length / outLength;
    for (int i = 0; i < outLength; ++i)
        index[size_t(i)] = std::clamp(int(std::floor(start + (i + 0.5) * step)), 0, limit - 1);
}

bool usable(const QImage& out) { return !out.isNull() && out.depth() == 32; }

// Limited-range BT.601, in the integers the toolkit's own conversion uses,
// so that a sampled pixel is the pixel frame() gives. `count` pixels of a
// row from an even one; its chroma, one sample to each pair, `Step` bytes
// apart (1 planar, 2 interleaved). Plain arrays and no branches, so that
// the compiler works it eight or sixteen pixels at a time; the chroma is
// widened to one sample per pixel first for that, with the step known to
// it, so that the widening too is a few shuffles rather than a load and a
// store per byte. Darkened, each channel is times keep/255, rounded as the
// raster engine's blends do, while the pixel is still in a register.
template <bool Darken>
inline __attribute__((always_inline)) void convertPixels(const uchar* y, const uchar* uWide, const uchar* vWide,
                                                         int count, quint32 keep, QRgb* out)
{
    const auto dark = [keep](int c) {
        const quint32 x = quint32(c) * keep;
        return (x + (x >> 8) + 0x80u) >> 8;
    };
    for (int i = 0; i < count; ++i) {
        const int yy = (int(y[i]) - 16) * 298;
        const int cu = int(uWide[i]) - 128, cv = int(vWide[i]) - 128;
        const int r = std::clamp((yy + 409 * cv + 128) >> 8, 0, 255);
        const int g = std::clamp((yy - 100 * cu - 208 * cv - 128) >> 8, 0, 255);
        const int b = std::clamp((yy + 516 * cu + 128) >> 8, 0, 255);
        if constexpr (Darken)
            out[i] = 0xFF000000u | dark(r) << 16 | dark(g) << 8 | dark(b);
        else
            out[i] = 0xFF000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
    }
}

template <int Step, bool Darken>
inline __attribute__((always_inline)) void convertRow(const uchar* y, const uchar* u, const uchar* v, int count,
                                                      quint32 keep, uchar* uWide, uchar* vWide, QRgb* out)
{
    const int pairs = (count + 1) / 2;
    for (int k = 0; k < pairs; ++k) {
        const uchar cu = u[k * Step], cv = v[k * Step];
        uWide[2 * k] = cu;
        uWide[2 * k + 1] = cu;
        vWide[2 * k] = cv;
        vWide[2 * k + 1] = cv;
    }
    convertPixels<Darken>(y, uWide, vWide, count, keep, out);
}

// Pixels gathered first, one chroma sample each.
#if defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
void convertGathered(const uchar* y, const uchar* u, const uchar* v, int count, quint32 keep, QRgb* out)
{
    if (keep < 255)
        convertPixels<true>(y, u, v, count, keep, out);
    else
        convertPixels<false>(y, u, v, count, keep, out);
}

// Each channel times keep/255, rounded as the raster engine's blends do.
#if defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
void darkenRow(QRgb* line, int count, quint32 keep)
{
    for (int i = 0; i < count; ++i) {
        const quint32 x = line[i];
        quint32 rb = (x & 0xFF00FF) * keep;
        rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
        quint32 ag = ((x >> 8) & 0xFF00FF) * keep;
        ag = (ag + ((ag >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
        line[i] = ag | rb | 0xFF000000u;
    }
}

// The two layers of chroma, each built for both kinds of processor (a
// template cannot be).
#if defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
void convertPlanarRow(const uchar* y, const uchar* u, const uchar* v, int count, quint32 keep, uchar* uWide,
                      uchar* vWide, QRgb* out)
{
    if (keep < 255)
        convertRow<1, true>(y, u, v, count, keep, uWide, vWide, out);
    else
        convertRow<1, false>(y, u, v, count, keep, uWide, vWide, out);
}

#if defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
void convertInterleavedRow(const uchar* y, const uchar* u, const uchar* v, int count, quint32 keep, uchar* uWide,
                           uchar* vWide, QRgb* out)
{
    if (keep < 255)
        convertRow<2, true>(y, u, v, count, keep, uWide, vWide, out);
    else
        convertRow<2, false>(y, u, v, count, keep, uWide, vWide, out);
}

// A run of output pixels taken from neighbouring source pixels.
struct SourceRun {
    int out, from, length;
};

// The runs of `at`, the source column of each output pixel.
void sourceRuns(const std::vector<int>& at, std::vector<SourceRun>& runs)
{
    runs.clear();
    for (size_t i = 0; i < at.size(); ++i) {
        if (i > 0 && at[i] == at[i - 1] + 1)
            ++runs.back().length;
        else
            runs.push_back({int(i), at[i], 1});
    }
}

// Where a mapped 4:2:0 frame's planes lie: planar, or U and V interleaved
// in one plane; YV12 and NV21 put V before U. A missing plane is null.
struct YuvPlanes {
    // us and vs are the strides of the second and third planes.
    const uchar *y = nullptr, *u = nullptr, *v = nullptr, *first = nullptr;
    int ys = 0, us = 0, vs = 0;
    bool vFirst = false;
    YuvPlanes(const QVideoFrame& mapped, bool planar)
        : y(mapped.bits(0)), first(mapped.bits(1)), ys(mapped.bytesPerLine(0)), us(mapped.bytesPerLine(1))
    {
        const uchar* second = planar ? mapped.bits(2) : (first ? first + 1 : nullptr);
        vs = planar ? mapped.bytesPerLine(2) : us;
        const QVideoFrameFormat::PixelFormat format = mapped.pixelFormat();
        vFirst = format == QVideoFrameFormat::Format_YV12 || format == QVideoFrameFormat::Format_NV21;
        u = vFirst ? second : first;
        v = vFirst ? first : second;
    }
};

// The planes of a 4:2:0 frame, one chroma sample to each 2 x 2 block.
bool sampleYuv420(const QVideoFrame& frame, QImage& out, const QRectF& source, int keep)
{
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    const bool planar = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
    const bool semi = format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    if (!planar && !semi)
        return false;
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly))
        return false;
    const YuvPlanes planes(mapped, planar);
    const uchar *y = planes.y, *u = planes.u, *v = planes.v;
    const int ys = planes.ys, us = planes.us, vs = planes.vs;
    const bool vFirst = planes.vFirst;
    if (!y || !u || !v) {
        mapped.unmap();
        return false;
    }
    const int step = semi ? 2 : 1;
    const int width = out.width(), height = out.height();
    thread_local std::vector<int> columns, rows;
    thread_local std::vector<QRgb> converted;
    thread_local std::vector<uchar> uWide, vWide;
    nearest(source.x(), source.width(), width, frame.width(), columns);
    nearest(source.y(), source.height(), height, frame.height(), rows);
    // Each source row the output takes is converted once, over the columns
    // it takes (from an even one), and sampled from; an output row that
    // takes the same source row as the one above is a copy. Everything in
    // locals: a call in the loops would make the compiler read them again
    // for every pixel.
    const int left = columns.front() & ~1;
    const int span = columns.back() - left + 1;
    converted.resize(size_t(span));
    // Room for the odd pixel a last pair widens to.
    uWide.resize(size_t(span) + 1);
    vWide.resize(size_t(span) + 1);
    const int* const column = columns.data();
    QRgb* const row = converted.data();
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const qsizetype uStride = vFirst && planar ? vs : us, vStride = vFirst && planar ? us : vs;
    const qsizetype chromaLeft = qsizetype(left / 2) * step;
    // Shrunk to less than half the width (the wash's small copy), only the
    // pixels taken are converted: gathered first, each with its chroma.
    const bool gather = 2 * width <= span;
    thread_local std::vector<int> lumaAt, chromaAt;
    thread_local std::vector<uchar> yTaken;
    lumaAt.resize(size_t(width));
    for (int i = 0; i < width; ++i)
        lumaAt[size_t(i)] = column[i] - left;
    // Enlarged by a little (a cover of about the frame's size), the output
    // takes runs of neighbouring pixels, one repeated between them: each
    // run is a copy.
    thread_local std::vector<SourceRun> runs;
    sourceRuns(lumaAt, runs);
    const bool copyRuns = !gather && runs.size() * 8 <= size_t(width);
    if (gather) {
        chromaAt.resize(size_t(width));
        yTaken.resize(size_t(width));
        for (int i = 0; i < width; ++i)
            chromaAt[size_t(i)] = ((column[i] >> 1) - (left >> 1)) * step;
    }
    for (int j = 0; j < height; ++j) {
        const int sy = rows[size_t(j)];
        auto* line = reinterpret_cast<QRgb*>(bits + j * stride);
        if (j > 0 && sy == rows[size_t(j - 1)]) {
            std::memcpy(line, bits + (j - 1) * stride, size_t(width) * sizeof(QRgb));
            continue;
        }
        const uchar* const yRow = y + qsizetype(sy) * ys + left;
        const uchar* const uRow = u + qsizetype(sy / 2) * uStride + chromaLeft;
        const uchar* const vRow = v + qsizetype(sy / 2) * vStride + chromaLeft;
        if (gather) {
            for (int i = 0; i < width; ++i) {
                yTaken[size_t(i)] = yRow[lumaAt[size_t(i)]];
                uWide[size_t(i)] = uRow[chromaAt[size_t(i)]];
                vWide[size_t(i)] = vRow[chromaAt[size_t(i)]];
            }
            convertGathered(yTaken.data(), uWide.data(), vWide.data(), width, quint32(keep), line);
            continue;
        }
        // Darkened as it is converted, before it is spread: the enlarged
        // row is only copied.
        if (semi)
            convertInterleavedRow(yRow, uRow, vRow, span, quint32(keep), uWide.data(), vWide.data(), row);
        else
            convertPlanarRow(yRow, uRow, vRow, span, quint32(keep), uWide.data(), vWide.data(), row);
        if (copyRuns) {
            for (const SourceRun& run : runs)
                std::memcpy(line + run.out, row + run.from, size_t(run.length) * sizeof(QRgb));
        } else {
            const int* const at = lumaAt.data();
            for (int i = 0; i < width; ++i)
                line[i] = row[at[i]];
        }
    }
    mapped.unmap();
    return true;
}

// Which 16-byte blocks of `count` bytes differ between `a` and `b`, one
// flag a block (the last may be short): a cell's flag is then a few of
// them, not a call of its own.
void blocksDiffer(const uchar* a, const uchar* b, int count, std::vector<char>& out)
{
    const int blocks = (count + 15) / 16;
    out.resize(size_t(blocks));
    int k = 0;
#if defined(__SSE2__)
    for (; (k + 1) * 16 <= count; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k * 16));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k * 16));
        out[size_t(k)] = char(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xFFFF);
    }
#endif
    for (; k < blocks; ++k) {
        const int from = k * 16;
        out[size_t(k)] = char(std::memcmp(a + from, b + from, size_t(std::min(16, count - from))) != 0);
    }
}

bool anyOf(const std::vector<char>& blocks, int firstByte, int lastByte)
{
    for (int k = firstByte / 16; k <= lastByte / 16; ++k)
        if (blocks[size_t(k)])
            return true;
    return false;
}

// The changed cells of a picture `width` by `height`, one flag a cell row
// by row, as a region.
QRegion cellRegion(const std::vector<char>& flags, int columns, int cell, int width, int height)
{
    std::vector<QRect> rects;
    const int rowsOfCells = columns > 0 ? int(flags.size()) / columns : 0;
    for (int r = 0; r < rowsOfCells; ++r) {
        const int top = r * cell, bottom = std::min(height, top + cell);
        for (int c = 0; c < columns;) {
            if (!flags[size_t(r * columns + c)]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && flags[size_t(r * columns + c)])
                ++c;
            rects.emplace_back(first * cell, top, std::min(width, c * cell) - first * cell, bottom - top);
        }
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

bool sameSampling(const SampledFrames& kept, const QImage& out, QSize frameSize, int format, const QRectF& source,
                  int keep, int cell)
{
    return kept.written != 0 && kept.written == out.cacheKey() && kept.frameSize == frameSize && kept.format == format &&
           kept.source == source && kept.outSize == out.size() && kept.keep == keep && kept.cell == cell;
}

void rememberSampling(SampledFrames& kept, const QImage& out, QSize frameSize, int format, const QRectF& source,
                      int keep, int cell)
{
    kept.written = out.cacheKey();
    kept.frameSize = frameSize;
    kept.format = format;
    kept.source = source;
    kept.outSize = out.size();
    kept.keep = keep;
    kept.cell = cell;
}

// sampleYuv420 into a picture that holds the frame before, sampled the same
// way: the decoded rows it took are kept, and only the cells whose pixels
// come from bytes that changed are converted and written again. Enlarging
// or about the frame's size only (each source row and column taken).
bool sampleYuv420Into(const QVideoFrame& frame, QImage& out, const QRectF& source, int keep, int cell,
                      SampledFrames& kept, QRegion& changed)
{
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    const bool planar = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
    const bool semi = format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    if ((!planar && !semi) || cell <= 0)
        return false;
    const int width = out.width(), height = out.height();
    // Shrunk below half the width the gathering path is taken: not kept.
    if (2 * width <= int(source.width()) + 2)
        return false;
    const bool same = sameSampling(kept, out, frame.size(), int(format), source, keep, cell);
    if (!same && !sampleYuv420(frame, out, source, keep))
        return false;
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly))
        return false;
    const YuvPlanes planes(mapped, planar);
    const uchar *y = planes.y, *u = planes.u, *v = planes.v;
    const int ys = planes.ys, us = planes.us, vs = planes.vs;
    const bool vFirst = planes.vFirst;
    const uchar* const first = planes.first;
    if (!y || !u || !v) {
        mapped.unmap();
        kept.written = 0;
        if (same)
            return false;
        changed = out.rect();
        return true;
    }
    const int step = semi ? 2 : 1;
    thread_local std::vector<int> columns, rows;
    nearest(source.x(), source.width(), width, frame.width(), columns);
    nearest(source.y(), source.height(), height, frame.height(), rows);
    const int left = columns.front() & ~1;
    const int span = columns.back() - left + 1;
    const int firstRow = rows.front(), lastRow = rows.back();
    // A chroma row as kept: both planes' samples side by side, or the
    // interleaved pairs as they are.
    const int chromaCount = (span + 1) / 2;
    const int chromaBytes = 2 * chromaCount;
    const qsizetype uStride = vFirst && planar ? vs : us, vStride = vFirst && planar ? us : vs;
    const qsizetype chromaLeft = qsizetype(left / 2) * step;
    const auto keepRows = [&] {
        kept.firstRow = firstRow;
        kept.span = span;
        kept.chromaBytes = chromaBytes;
        kept.luma.resize(size_t(lastRow - firstRow + 1) * size_t(span));
        kept.chroma.resize(size_t(lastRow / 2 - firstRow / 2 + 1) * size_t(chromaBytes));
        for (int r = firstRow; r <= lastRow; ++r)
            std::memcpy(kept.luma.data() + size_t(r - firstRow) * size_t(span), y + qsizetype(r) * ys + left, size_t(span));
        for (int k = firstRow / 2; k <= lastRow / 2; ++k) {
            uchar* to = kept.chroma.data() + size_t(k - firstRow / 2) * size_t(chromaBytes);
            if (semi) {
                std::memcpy(to, first + qsizetype(k) * us + chromaLeft, size_t(chromaBytes));
            } else {
                std::memcpy(to, u + qsizetype(k) * uStride + chromaLeft, size_t(chromaCount));
                std::memcpy(to + chromaCount, v + qsizetype(k) * vStride + chromaLeft, size_t(chromaCount));
            }
        }
    };
    if (!same || kept.firstRow != firstRow || kept.span != span || kept.chromaBytes != chromaBytes) {
        if (same && !sampleYuv420(frame, out, source, keep)) {
            mapped.unmap();
            kept.written = 0;
            return false;
        }
        keepRows();
        mapped.unmap();
        rememberSampling(kept, out, frame.size(), int(format), source, keep, cell);
        changed = out.rect();
        return true;
    }

    // Each cell column's span of source columns, from its first output
    // pixel's to its last's.
    const int cellColumns = (width + cell - 1) / cell, cellRows = (height + cell - 1) / cell;
    thread_local std::vector<int> lumaAt, spanFrom, spanTo;
    lumaAt.resize(size_t(width));
    for (int i = 0; i < width; ++i)
        lumaAt[size_t(i)] = columns[size_t(i)] - left;
    // The runs of neighbouring source pixels the output takes.
    thread_local std::vector<SourceRun> runs;
    sourceRuns(lumaAt, runs);
    // Enlarged by half or more, the runs are a pixel or two long: a copy
    // of each costs more than taking every pixel by its column.
    const bool copyRuns = runs.size() * 8 <= size_t(width);
    const int* const lumaColumn = lumaAt.data();
    spanFrom.resize(size_t(cellColumns));
    spanTo.resize(size_t(cellColumns));
    for (int c = 0; c < cellColumns; ++c) {
        spanFrom[size_t(c)] = lumaAt[size_t(c * cell)];
        spanTo[size_t(c)] = lumaAt[size_t(std::min(width, (c + 1) * cell) - 1)];
    }
    thread_local std::vector<char> flags, rowFlags, chromaFlags, yBlocks, uBlocks, vBlocks;
    flags.assign(size_t(cellColumns) * size_t(cellRows), 0);
    rowFlags.assign(size_t(cellColumns), 0);
    chromaFlags.assign(size_t(cellColumns), 0);
    thread_local std::vector<QRgb> converted;
    thread_local std::vector<uchar> uWide, vWide;
    converted.resize(size_t(span));
    uWide.resize(size_t(span) + 1);
    vWide.resize(size_t(span) + 1);
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    int chromaRowDone = -1;
    bool rowChanged = false;
    for (int j = 0; j < height; ++j) {
        const int sy = rows[size_t(j)];
        auto* line = reinterpret_cast<QRgb*>(bits + j * stride);
        char* const cellsHere = flags.data() + size_t(j / cell) * size_t(cellColumns);
        if (j > 0 && sy == rows[size_t(j - 1)]) {
            // Only the cells the row above changed.
            if (rowChanged)
                for (int c = 0; c < cellColumns; ++c) {
                    if (!rowFlags[size_t(c)])
                        continue;
                    const int o0 = c * cell, o1 = std::min(width, o0 + cell);
                    std::memcpy(line + o0, bits + (j - 1) * stride + size_t(o0) * sizeof(QRgb),
                                size_t(o1 - o0) * sizeof(QRgb));
                    cellsHere[c] = 1;
                }
            continue;
        }
        const uchar* const yRow = y + qsizetype(sy) * ys + left;
        const uchar* const uRow = u + qsizetype(sy / 2) * uStride + chromaLeft;
        const uchar* const vRow = v + qsizetype(sy / 2) * vStride + chromaLeft;
        // Compared with the kept bytes, then kept in their place: the
        // chroma row once for the two luma rows that share it.
        if (sy / 2 != chromaRowDone) {
            chromaRowDone = sy / 2;
            uchar* was = kept.chroma.data() + size_t(sy / 2 - firstRow / 2) * size_t(chromaBytes);
            if (semi) {
                blocksDiffer(was, uRow - (vFirst ? 1 : 0), chromaBytes, uBlocks);
                vBlocks.clear();
                for (int c = 0; c < cellColumns; ++c)
                    chromaFlags[size_t(c)] =
                        anyOf(uBlocks, 2 * (spanFrom[size_t(c)] / 2), 2 * (spanTo[size_t(c)] / 2) + 1);
            } else {
                blocksDiffer(was, uRow, chromaCount, uBlocks);
                blocksDiffer(was + chromaCount, vRow, chromaCount, vBlocks);
                for (int c = 0; c < cellColumns; ++c) {
                    const int a = spanFrom[size_t(c)] / 2, b = spanTo[size_t(c)] / 2;
                    chromaFlags[size_t(c)] = anyOf(uBlocks, a, b) || anyOf(vBlocks, a, b);
                }
            }
            // Kept only where it changed.
            if (std::find(uBlocks.begin(), uBlocks.end(), char(1)) != uBlocks.end() ||
                std::find(vBlocks.begin(), vBlocks.end(), char(1)) != vBlocks.end()) {
                if (semi) {
                    std::memcpy(was, uRow - (vFirst ? 1 : 0), size_t(chromaBytes));
                } else {
                    std::memcpy(was, uRow, size_t(chromaCount));
                    std::memcpy(was + chromaCount, vRow, size_t(chromaCount));
                }
            }
        }
        uchar* const lumaWas = kept.luma.data() + size_t(sy - firstRow) * size_t(span);
        rowChanged = false;
        blocksDiffer(lumaWas, yRow, span, yBlocks);
        for (int c = 0; c < cellColumns; ++c) {
            rowFlags[size_t(c)] = chromaFlags[size_t(c)] || anyOf(yBlocks, spanFrom[size_t(c)], spanTo[size_t(c)]);
            rowChanged = rowChanged || rowFlags[size_t(c)];
        }
        if (!rowChanged)
            continue;
        std::memcpy(lumaWas, yRow, size_t(span));
        // Each run of changed cells converted from an even column, then spread.
        size_t run = 0;
        for (int c = 0; c < cellColumns;) {
            if (!rowFlags[size_t(c)]) {
                ++c;
                continue;
            }
            const int from = c;
            while (c < cellColumns && rowFlags[size_t(c)])
                ++c;
            const int o0 = from * cell, o1 = std::min(width, c * cell);
            const int s0 = lumaAt[size_t(o0)] & ~1, s1 = lumaAt[size_t(o1 - 1)] + 1;
            const qsizetype chromaAt = qsizetype(s0 / 2) * step;
            if (semi)
                convertInterleavedRow(yRow + s0, uRow + chromaAt, vRow + chromaAt, s1 - s0, quint32(keep), uWide.data(),
                                      vWide.data(), converted.data() + s0);
            else
                convertPlanarRow(yRow + s0, uRow + chromaAt, vRow + chromaAt, s1 - s0, quint32(keep), uWide.data(),
                                 vWide.data(), converted.data() + s0);
            const QRgb* const row = converted.data();
            if (!copyRuns) {
                for (int i = o0; i < o1; ++i)
                    line[i] = row[lumaColumn[i]];
            } else {
                // Spread a run of neighbours at a time, as the whole row is.
                while (run < runs.size() && runs[run].out + runs[run].length <= o0)
                    ++run;
                for (size_t r = run; r < runs.size() && runs[r].out < o1; ++r) {
                    const int a = std::max(o0, runs[r].out), b = std::min(o1, runs[r].out + runs[r].length);
                    std::memcpy(line + a, row + runs[r].from + (a - runs[r].out), size_t(b - a) * sizeof(QRgb));
                }
            }
            for (int k = from; k < c; ++k)
                cellsHere[k] = 1;
        }
    }
    mapped.unmap();
    kept.written = out.cacheKey();
    changed = cellRegion(flags, cellColumns, cell, width, height);
    return true;
}

class QtVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    QtVideoPlayer() : m_awake(QStringLiteral("Playing a video"))
    {
        m_player.setAudioOutput(&m_output);
        m_player.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (!frame.isValid())
                return;
            m_frame = frame;
            m_image = QImage(); // made again when next painted
            emit frameChanged();
        });
        connect(&m_sink, &QVideoSink::subtitleTextChanged, this, [this](const QString& text) {
            m_subtitle = text;
            emit subtitleChanged();
        });
        connect(&m_player, &QMediaPlayer::positionChanged, this, &VideoPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &VideoPlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            const bool on = state == QMediaPlayer::PlayingState;
            m_awake.hold(on);
            emit playingChanged(on);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia && !m_looping)
                emit ended();
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
            m_error = message.isEmpty() ? QStringLiteral("the media could not be played") : message;
        });
    }
    ~QtVideoPlayer() override { dispose(); }

    Task<void> open(QString path) override
    {
        m_error.clear();
        m_player.setSource(QUrl::fromLocalFile(path));
        // Polled, not awaited as a signal: QCoro hands a signal to its wait
        // through a queued call, and a second signal sent before that call
        // arrived (a bad file sends an error, then the invalid status) would
        // reach a wait that had already ended.
        const QPointer<QtVideoPlayer> self(this);
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!settledNow()) {
            if (deadline.hasExpired())
                throw Error(QStringLiteral("the video did not open in time: ") + path);
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (!self)
                throw Error(QStringLiteral("the video was closed while opening"));
        }
        if (m_disposed)
            throw Error(QStringLiteral("the video was closed while opening"));
        if (!m_error.isEmpty())
            throw Error(m_error);
        if (m_player.mediaStatus() == QMediaPlayer::InvalidMedia)
            throw Error(QStringLiteral("the video cannot be decoded: ") + path);
        // Subtitles show when the file has them.
        if (!m_player.subtitleTracks().isEmpty())
            m_player.setActiveSubtitleTrack(0);
    }
    void seek(qint64 ms) override
    {
        if (!m_disposed)
            m_player.setPosition(ms);
    }
    void play() override
    {
        if (!m_disposed)
            m_player.play();
    }
    void pause() override
    {
        if (!m_disposed)
            m_player.pause();
    }
    void setMuted(bool muted) override
    {
        m_muted = muted;
        m_output.setMuted(muted);
        routeSound();
    }
    void setVolume(int volume) override
    {
        m_volume = std::clamp(volume, 0, 100);
        m_output.setVolume(float(m_volume) / 100.0f);
        routeSound();
    }
    int volume() const override { return m_volume; }
    void setLooping(bool looping) override
    {
        m_looping = looping;
        m_player.setLoops(looping ? QMediaPlayer::Infinite : 1);
    }
    bool playing() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    QString subtitle() const override { return m_subtitle; }
    QSize frameSize() const override { return m_frame.isValid() ? m_frame.size() : QSize(); }
    bool sampleFrame(QImage& out, const QRectF& source, int keep) const override
    {
        // Worked from the decoded planes where their layout is known: the
        // whole picture in 32 bits is made only when something asks for it.
        keep = std::clamp(keep, 0, 255);
        if (m_image.isNull() && m_frame.isValid() && usable(out) && sampleYuv420(m_frame, out, source, keep))
            return true;
        return VideoPlayer::sampleFrame(out, source, keep);
    }
    bool sampleFramesInto(QImage& out, const QRectF& source, int keep, int cell, SampledFrames& kept,
                          QRegion& changed) const override
    {
        keep = std::clamp(keep, 0, 255);
        if (m_image.isNull() && m_frame.isValid() && usable(out) && !source.isEmpty() &&
            sampleYuv420Into(m_frame, out, source, keep, cell, kept, changed))
            return true;
        return VideoPlayer::sampleFramesInto(out, source, keep, cell, kept, changed);
    }
    QImage frame() const override
    {
        if (m_image.isNull() && m_frame.isValid())
            m_image = m_frame.toImage();
        return m_image;
    }
    void dispose() override
    {
        if (m_disposed)
            return;
        m_disposed = true;
        disconnect(&m_player, nullptr, this, nullptr);
        disconnect(&m_sink, nullptr, this, nullptr);
        m_player.stop();
        m_player.setVideoSink(nullptr);
        m_player.setSource(QUrl());
        m_frame = QVideoFrame();
        m_image = QImage();
        m_subtitle.clear();
        m_awake.hold(false);
    }
    bool disposed() const override { return m_disposed; }

private:
    // Silent, the player has no output for the sound: its track is then
    // neither decoded nor played out, as with a player without one.
    void routeSound()
    {
        const bool heard = !m_muted && m_volume > 0;
        if (!m_disposed && heard != (m_player.audioOutput() != nullptr))
            m_player.setAudioOutput(heard ? &m_output : nullptr);
    }
    bool settledNow() const
    {
        return m_disposed || !m_error.isEmpty() || loaded() || m_player.mediaStatus() == QMediaPlayer::InvalidMedia;
    }
    bool loaded() const
    {
        const QMediaPlayer::MediaStatus s = m_player.mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
               s == QMediaPlayer::StalledMedia || s == QMediaPlayer::EndOfMedia;
    }

    desktop::ScreenAwake m_awake;
    QAudioOutput m_output;
    QVideoSink m_sink; // outlives the player that draws into it
    QMediaPlayer m_player;
    QVideoFrame m_frame;
    mutable QImage m_image;
    QString m_error;
    QString m_subtitle;
    int m_volume = 100;
    bool m_muted = false;
    bool m_looping = false;
    bool m_disposed = false;
};

} // namespace

bool VideoPlayer::sampleFrame(QImage& out, const QRectF& source, int keep) const
{
    keep = std::clamp(keep, 0, 255);
    const QImage shown = frame();
    if (shown.isNull() || !usable(out) || source.isEmpty())
        return false;
    const QImage image = shown.format() == QImage::Format_ARGB32_Premultiplied || shown.format() == QImage::Format_ARGB32 ||
                                 shown.format() == QImage::Format_RGB32
                             ? shown
                             : shown.convertToFormat(QImage::Format_RGB32);
    thread_local std::vector<int> columns, rows;
    nearest(source.x(), source.width(), out.width(), image.width(), columns);
    nearest(source.y(), source.height(), out.height(), image.height(), rows);
    for (int j = 0; j < out.height(); ++j) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(rows[size_t(j)]));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(j));
        for (int i = 0; i < out.width(); ++i)
            line[i] = in[columns[size_t(i)]] | 0xFF000000u;
        if (keep < 255)
            darkenRow(line, out.width(), quint32(keep));
    }
    return true;
}

bool VideoPlayer::sampleFramesInto(QImage& out, const QRectF& source, int keep, int cell, SampledFrames& kept,
                                   QRegion& changed) const
{
    keep = std::clamp(keep, 0, 255);
    // Sampled whole, beside what `out` holds, and compared cell by cell.
    constexpr int kWhole = -2;
    const QSize size = frameSize();
    if (!sameSampling(kept, out, size, kWhole, source, keep, cell) || cell <= 0) {
        if (!sampleFrame(out, source, keep))
            return false;
        rememberSampling(kept, out, size, kWhole, source, keep, cell);
        changed = out.rect();
        return true;
    }
    if (kept.spare.size() != out.size() || kept.spare.format() != out.format())
        kept.spare = QImage(out.size(), out.format());
    if (!sampleFrame(kept.spare, source, keep))
        return false;
    const int width = out.width(), height = out.height();
    const int cellColumns = (width + cell - 1) / cell, cellRows = (height + cell - 1) / cell;
    std::vector<char> flags(size_t(cellColumns) * size_t(cellRows), 0);
    bool any = false;
    for (int r = 0; r < cellRows; ++r)
        for (int c = 0; c < cellColumns; ++c) {
            const int x = c * cell, w = std::min(width, x + cell) - x;
            const int top = r * cell, bottom = std::min(height, top + cell);
            bool differs = false;
            for (int j = top; j < bottom && !differs; ++j)
                differs = std::memcmp(out.constScanLine(j) + size_t(x) * 4, kept.spare.constScanLine(j) + size_t(x) * 4,
                                      size_t(w) * 4) != 0;
            if (!differs)
                continue;
            for (int j = top; j < bottom; ++j)
                std::memcpy(out.scanLine(j) + size_t(x) * 4, kept.spare.constScanLine(j) + size_t(x) * 4, size_t(w) * 4);
            flags[size_t(r * cellColumns + c)] = 1;
            any = true;
        }
    if (any)
        kept.written = out.cacheKey();
    changed = any ? cellRegion(flags, cellColumns, cell, width, height) : QRegion();
    return true;
}

std::unique_ptr<VideoPlayer> makeVideoPlayer() { return std::make_unique<QtVideoPlayer>(); }

} // namespace tavrin::media

#include "video_player.moc"
