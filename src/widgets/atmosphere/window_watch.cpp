#include "widgets/atmosphere/window_watch.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace tavrin::widgets {

WindowWatch::~WindowWatch()
{
    if (m_window)
        m_window->removeEventFilter(m_filter);
    if (m_handle)
        m_handle->removeEventFilter(m_filter);
}

void WindowWatch::follow(const QWidget* widget)
{
    QWidget* top = widget ? widget->window() : nullptr;
    if (top != m_window) {
        if (m_window)
            m_window->removeEventFilter(m_filter);
        m_window = top;
        if (m_window)
            m_window->installEventFilter(m_filter);
    }
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(m_filter);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(m_filter);
    }
}

bool WindowWatch::canShowMotion(const QWidget* widget) const
{
    if (!widget || !widget->isVisible() || !m_window || (m_window->windowState() & Qt::WindowMinimized))
        return false;
    return !m_handle || m_handle->isExposed();
}

namespace {

// What of each widget can be seen, worked out again only after an event
// that may change it: a widget moved, resized, shown, hidden, restacked,
// added or taken away anywhere in the app, or a window's state changed.
// Working it out walks every sibling over the widget and up its parents,
// a region each, on every tick of every animated surface. Nothing tells
// of a widget turned opaque or see-through: the answers last a second at
// most.
class SightCache : public QObject {
    Q_OBJECT

public:
    static SightCache& instance()
    {
        static QPointer<SightCache> cache;
        if (!cache) {
            cache = new SightCache(qApp);
            if (qApp)
                qApp->installEventFilter(cache);
        }
        return *cache;
    }

    bool inSight(const QWidget* widget)
    {
        fresh();
        const auto it = m_inSight.constFind(widget);
        if (it != m_inSight.cend())
            return *it;
        const bool seen = !widget->visibleRegion().isEmpty();
        m_inSight.insert(widget, seen);
        return seen;
    }

    QRegion coveredAbove(const QWidget* widget, QRegion (*work)(const QWidget*))
    {
        fresh();
        const auto it = m_covered.constFind(widget);
        if (it != m_covered.cend())
            return *it;
        const QRegion covered = work(widget);
        m_covered.insert(widget, covered);
        return covered;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::WindowStateChange:
            if (watched->isWidgetType())
                forget();
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;

    void forget()
    {
        m_inSight.clear();
        m_covered.clear();
    }
    void fresh()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_since > std::chrono::seconds(1)) {
            forget();
            m_since = now;
        }
    }

    QHash<const QWidget*, bool> m_inSight;
    QHash<const QWidget*, QRegion> m_covered;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
};

QRegion workCoveredAbove(const QWidget* widget);

} // namespace

bool WindowWatch::inSight(const QWidget* widget)
{
    return widget && SightCache::instance().inSight(widget);
}

namespace {

void addOpaque(const QWidget* base, const QWidget* widget, QRegion& covered)
{
    if (!widget->isVisible() || widget->isWindow())
        return;
    if (widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
        const QRegion seen = widget->visibleRegion();
        if (!seen.isEmpty())
            covered += seen.translated(widget->mapTo(base->window(), QPoint()) - base->mapTo(base->window(), QPoint()));
        return;
    }
    for (const QObject* child : widget->children())
        if (child->isWidgetType())
            addOpaque(base, static_cast<const QWidget*>(child), covered);
}

} // namespace

QRegion WindowWatch::coveredAbove(const QWidget* widget)
{
    return widget ? SightCache::instance().coveredAbove(widget, workCoveredAbove) : QRegion();
}

namespace {

QRegion workCoveredAbove(const QWidget* widget)
{
    QRegion covered;
    // At each level up to the window, the siblings stacked later lie over it.
    for (const QWidget* at = widget; at && !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
        const QObjectList& siblings = at->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(at)) + 1; i > 0 && i < siblings.size(); ++i)
            if (siblings.at(i)->isWidgetType())
                addOpaque(widget, static_cast<const QWidget*>(siblings.at(i)), covered);
    }
    return covered;
}

} // namespace

bool WindowWatch::changesSight(QEvent::Type type)
{
    switch (type) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        return true;
    default:
        return false;
    }
}

bool WindowWatch::movesWidget(QEvent::Type type)
{
    return type == QEvent::Show || type == QEvent::Hide || type == QEvent::ParentChange;
}

void keepShown(QImage& shown, const QImage& frame)
{
    if (shown.size() != frame.size() || shown.format() != frame.format())
        shown = QImage(frame.size(), frame.format());
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(shown.scanLine(y), frame.constScanLine(y), size_t(frame.bytesPerLine()));
}

bool changesOnScreen(const QImage& shown, const QImage& next, double opacity)
{
    if (shown.size() != next.size() || shown.format() != next.format() || shown.isNull())
        return true;
    if (!(opacity > 0))
        return false;
    // The largest change of a channel that still rounds to the same level.
    const int still = std::max(0, int(std::ceil(0.5 / std::min(opacity, 1.0))) - 1);
    for (int y = 0; y < next.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(next.constScanLine(y));
        for (int x = 0; x < next.width(); ++x) {
            if (a[x] == b[x])
                continue;
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF)) > still)
                    return true;
        }
    }
    return false;
}

int unseenChange(double opacity) { return std::max(0, int(std::ceil(0.5 / std::clamp(opacity, 1e-6, 1.0))) - 1); }

namespace {

// Whether any byte of `bytes` changes by more than `unseen` (0 to 254).
// Worked 16 bytes at a time: |a - b| is the sum of the two saturated
// differences (one of them is 0), and what lies over `unseen` is left by
// a further saturated subtraction.
bool bytesChange(const uchar* a, const uchar* b, int bytes, int unseen)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i still = _mm_set1_epi8(char(uchar(unseen)));
    __m128i over = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
        over = _mm_or_si128(over, _mm_subs_epu8(d, still));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xFFFF)
        return true;
#endif
    for (; i < bytes; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > unseen)
            return true;
    return false;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same, 32 bytes at a time where the processor has them: most of the
// scenes' cells compared a frame are read whole.
__attribute__((target("avx2"))) bool bytesChangeWide(const uchar* a, const uchar* b, int bytes, int unseen)
{
    int i = 0;
    const __m256i still = _mm256_set1_epi8(char(uchar(unseen)));
    __m256i over = _mm256_setzero_si256();
    for (; i + 32 <= bytes; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i d = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
        over = _mm256_or_si256(over, _mm256_subs_epu8(d, still));
    }
    if (!_mm256_testz_si256(over, over))
        return true;
    return bytesChange(a + i, b + i, bytes - i, unseen);
}

// Asked on first use, after the processor's features are known for certain.
bool wideCompare()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return wide;
}
#endif

// One row of cells of two images as compareMarked reads it: each cell marked
// 1 is compared, and marked `changed` where it changes. The row's lines
// start at `a` and `b`, `stride` bytes apart; each cell is `cellBytes` wide,
// the row `rowBytes` and `lines` lines high.
struct CellRow {
    const uchar* a;
    const uchar* b;
    qsizetype aStride, bStride;
    int cellBytes, rowBytes, lines, unseen;
};

// Runs of at least this many cells to compare are read line by line.
constexpr int kRowMajorRun = 4;

// The cells of [column, end), all marked 1, compared; how many changed.
// A long run is read line by line, both images in order, a cell that
// changed leaving the later lines; a short one cell by cell, each left at
// its first change. Compiled twice: with the wide test where the processor
// has it.
template <bool (*Changes)(const uchar*, const uchar*, int, int)>
inline int compareRun(const CellRow& row, char* cells, int column, int end, char changed)
{
    int found = 0;
    const auto bytesOf = [&](int c) {
        const int at = c * row.cellBytes;
        return std::make_pair(at, std::min(row.rowBytes, at + row.cellBytes) - at);
    };
    if (end - column >= kRowMajorRun) {
        int pending = end - column;
        const int from = column * row.cellBytes, to = std::min(row.rowBytes, end * row.cellBytes);
        for (int y = 0; y < row.lines && pending > 0; ++y) {
            const uchar* const a = row.a + y * row.aStride;
            const uchar* const b = row.b + y * row.bStride;
            // Most lines of a frame are the same: tested whole first.
            if (std::memcmp(a + from, b + from, size_t(to - from)) == 0)
                continue;
            for (int c = column; c < end; ++c)
                if (cells[c] == 1) {
                    const auto [at, bytes] = bytesOf(c);
                    if (Changes(a + at, b + at, bytes, row.unseen)) {
                        cells[c] = changed;
                        --pending;
                        ++found;
                    }
                }
        }
        return found;
    }
    for (int c = column; c < end; ++c) {
        const auto [at, bytes] = bytesOf(c);
        for (int y = 0; y < row.lines; ++y)
            if (Changes(row.a + y * row.aStride + at, row.b + y * row.bStride + at, bytes, row.unseen)) {
                cells[c] = changed;
                ++found;
                break;
            }
    }
    return found;
}

int compareRunPlain(const CellRow& row, char* cells, int column, int end, char changed)
{
    return compareRun<bytesChange>(row, cells, column, end, changed);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"), flatten)) int compareRunWide(const CellRow& row, char* cells, int column, int end, char changed)
{
    return compareRun<bytesChangeWide>(row, cells, column, end, changed);
}
#endif

} // namespace

QRegion changedCellsWithin(const QImage& shown, const QImage& next, int unseen, int cell, int grow,
                           const QRegion& within)
{
    if (cell <= 0)
        return {};
    const int columns = (next.width() + cell - 1) / cell, rows = (next.height() + cell - 1) / cell;
    std::vector<char> state(size_t(columns) * size_t(rows), 0);
    bool any = false;
    for (const QRect& r : within & next.rect()) {
        for (int cy = r.top() / cell; cy <= r.bottom() / cell; ++cy)
            std::fill_n(state.begin() + qsizetype(cy) * columns + r.left() / cell, r.right() / cell - r.left() / cell + 1,
                        char(1));
        any = true;
    }
    if (!any)
        return {};
    return changedMarkedCells(shown, next, unseen, cell, grow, state);
}

namespace {

// The comparison of the marked cells, with the changed ones' region into
// `out` when given; whether any changed. With `keep`, each changed cell
// is copied from `next` into `keep` (shown's own pixels) while it is read.
bool compareMarked(const QImage& shown, const QImage& next, int unseen, int cell, int grow, std::vector<char>& state,
                   QRegion* out, uchar* keep = nullptr)
{
    if (cell <= 0)
        return false;
    const int columns = (next.width() + cell - 1) / cell, rows = (next.height() + cell - 1) / cell;
    // Per cell: 0 not compared, 1 to compare, 2 changed (3 while just found
    // so, before its copy).
    if (state.size() != size_t(columns) * size_t(rows))
        return false;
    bool any = false;
    const auto add = [&](const QRect& band) {
        any = true;
        if (out)
            *out += band.adjusted(-grow, -grow, grow, grow);
    };
    const uchar* const shownBits = shown.constBits();
    const uchar* const nextBits = next.constBits();
    const qsizetype shownStride = shown.bytesPerLine(), nextStride = next.bytesPerLine();
    const int width = next.width();
    int (*compareRunNow)(const CellRow&, char*, int, int, char) = compareRunPlain;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (wideCompare())
        compareRunNow = compareRunWide;
#endif
    const char changed = keep ? char(3) : char(2);
    for (int row = 0; row < rows; ++row) {
        const int cy = row * cell, y1 = std::min(next.height(), cy + cell);
        char* const cells = state.data() + size_t(row) * size_t(columns);
        const CellRow line{shownBits + cy * shownStride, nextBits + cy * nextStride, shownStride, nextStride,
                           cell * 4, width * 4, y1 - cy, unseen};
        int found = 0;
        if (unseen < 0) {
            // Even an unchanged byte changes by more than that.
            for (int column = 0; column < columns; ++column)
                if (cells[column] == 1) {
                    cells[column] = changed;
                    ++found;
                }
        }
        for (int column = 0; column < columns && unseen >= 0 && unseen < 255;) {
            if (cells[column] != 1) {
                ++column;
                continue;
            }
            int end = column + 1;
            while (end < columns && cells[end] == 1)
                ++end;
            found += compareRunNow(line, cells, column, end, changed);
            column = end;
        }
        if (keep && found > 0)
            for (int column = 0; column < columns; ++column) {
                if (cells[column] != 3)
                    continue;
                cells[column] = 2;
                const int cx = column * cell, bytes = (std::min(width, cx + cell) - cx) * 4;
                for (int y = cy; y < y1; ++y)
                    std::memcpy(keep + y * shownStride + qsizetype(cx) * 4, nextBits + y * nextStride + qsizetype(cx) * 4,
                                size_t(bytes));
            }
        QRect band;
        for (int column = 0; column < columns; ++column) {
            const int cx = column * cell, x1 = std::min(width, cx + cell);
            if (cells[column] == 2)
                band = band.united(QRect(cx, cy, x1 - cx, y1 - cy));
            else if (!band.isNull())
                add(std::exchange(band, QRect()));
        }
        if (!band.isNull())
            add(band);
    }
    return any;
}

} // namespace

QRegion changedMarkedCells(const QImage& shown, const QImage& next, int unseen, int cell, int grow,
                           std::vector<char>& marks)
{
    QRegion out;
    compareMarked(shown, next, unseen, cell, grow, marks, &out);
    return out;
}

bool markChangedCells(const QImage& shown, const QImage& next, int unseen, int cell, std::vector<char>& marks)
{
    return compareMarked(shown, next, unseen, cell, 0, marks, nullptr);
}

bool keepChangedCells(QImage& shown, const QImage& next, int unseen, int cell, std::vector<char>& marks)
{
    if (shown.size() != next.size() || shown.format() != next.format() || shown.depth() != 32)
        return false;
    uchar* const keep = shown.bits();
    return compareMarked(shown, next, unseen, cell, 0, marks, nullptr, keep);
}


QRegion changedCells(const QImage& shown, const QImage& next, int unseen, int cell, int grow)
{
    return changedCellsWithin(shown, next, unseen, cell, grow, QRegion(next.rect()));
}

QRegion scaledUp(const QRegion& cells, QSize image, QSize widget)
{
    if (image.isEmpty())
        return {};
    const double kx = double(widget.width()) / image.width(), ky = double(widget.height()) / image.height();
    QRegion area;
    for (const QRect& r : cells)
        area += QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky).toAlignedRect();
    return area;
}

namespace {

// The image's pixels along one side (`image` of them over `widget` screen
// pixels) whose enlargement reaches screen pixels first..last. Enlarged
// smoothly, each screen pixel mixes the two image pixels whose centres lie
// either side of its own, so an image pixel reaches half a pixel beyond its
// own footprint: pixel i reaches the screen's ((i - 0.5) k, (i + 1.5) k).
// Unscaled, each is its own.
std::pair<int, int> reaching(int first, int last, int image, int widget)
{
    if (image == widget)
        return {first, last};
    const double k = double(widget) / image;
    // Rounded outwards: one too many is only compared once more.
    return {int(std::floor(first / k - 1.5 - 1e-9)) + 1, int(std::ceil((last + 1) / k + 0.5 + 1e-9)) - 1};
}

} // namespace

void keepShownWithin(QImage& shown, const QImage& image, const QRegion& painted, QSize widget)
{
    // QRegion::contains(QRect) only tells an overlap.
    const QRegion unpainted = QRegion(QRect(QPoint(), widget)) - painted;
    if (unpainted.isEmpty()) {
        keepShown(shown, image);
        return;
    }
    if (shown.size() != image.size() || shown.format() != image.format()) {
        shown = QImage(); // nothing else known: the next frame repaints it all
        return;
    }
    // A pixel whose enlargement the paint reached only in part shows the old
    // picture beyond it: it keeps the old value, so the next frame compares
    // it as changed and repaints its cell, grown by a pixel, which covers all
    // it reaches.
    QRegion behind;
    for (const QRect& r : unpainted) {
        const auto [left, right] = reaching(r.left(), r.right(), image.width(), widget.width());
        const auto [top, bottom] = reaching(r.top(), r.bottom(), image.height(), widget.height());
        behind += QRect(QPoint(left, top), QPoint(right, bottom));
    }
    for (const QRect& in : QRegion(image.rect()) - behind)
        for (int y = in.top(); y <= in.bottom(); ++y)
            std::memcpy(shown.scanLine(y) + size_t(in.x()) * 4, image.constScanLine(y) + size_t(in.x()) * 4,
                        size_t(in.width()) * 4);
}

void keepShownWithin(QImage& shown, const QImage& image, const QRegion& painted, const QWidget* widget)
{
    // What cannot be seen (under opaque widgets, its own or stacked over it;
    // clipped away) no paint reaches, and is painted when it shows again.
    keepShownWithin(shown, image,
                    painted + (QRegion(widget->rect()) - widget->visibleRegion()) + WindowWatch::coveredAbove(widget),
                    widget->size());
}

void drawInPieces(QPainter& p, const QRegion& region, const std::function<void()>& draw)
{
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); y += kRowsInOnePiece) {
            p.setClipRect(QRect(r.left(), y, r.width(), std::min(kRowsInOnePiece, r.bottom() + 1 - y)));
            draw();
        }
}

void paintInOneGo(const std::function<void()>& paint)
{
    QSemaphore done;
    if (QThreadPool::globalInstance()->tryStart([&] {
            paint();
            done.release();
        })) {
        done.acquire();
        return;
    }
    paint();
}

} // namespace tavrin::widgets

#include "window_watch.moc"
