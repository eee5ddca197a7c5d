#pragma once

// Follows the top-level widget of an animated backdrop and its native
// window, with the backdrop's event filter on both: so it hears of being
// shown, hidden, minimised or unexposed, and sees the window's pointer
// events before any widget takes them.
//
//   m_watch.follow(this);                       // on Show, Hide, ParentChange
//   if (!m_watch.canShowMotion(this)) stop();   // not visible, minimised or unexposed
//   if (!WindowWatch::inSight(this)) stop();     // on a tick: covered or scrolled away

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

class QPainter;


namespace tavrin::widgets {

class WindowWatch {
public:
    explicit WindowWatch(QObject* filter) : m_filter(filter) {}
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // Moves the filter to the widget's current top-level widget and window.
    void follow(const QWidget* widget);
    QWidget* window() const { return m_window; }
    QWindow* handle() const { return m_handle; }
    bool watches(const QObject* object) const { return object && (object == m_window || object == m_handle); }

    // Shown, in a window that is neither minimised nor unexposed.
    bool canShowMotion(const QWidget* widget) const;
    // Some part of the widget can be seen: not clipped away by what holds
    // it (scrolled out of view) nor wholly under opaque widgets. Nothing
    // tells a widget when this changes; what is seen again is painted
    // again, so a ticker stopped here starts again from a paint.
    static bool inSight(const QWidget* widget);

    // The part of the widget (in its own coordinates) that widgets stacked
    // over it and painting every pixel of theirs (WA_OpaquePaintEvent) hide.
    static QRegion coveredAbove(const QWidget* widget);

    // Events of the watched window that may change what can be seen.
    static bool changesSight(QEvent::Type type);
    // Events of the widget itself after which to follow again.
    static bool movesWidget(QEvent::Type type);

private:
    QObject* m_filter;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
};

// Whether showing `next` instead of `shown` (same size, premultiplied
// ARGB32) at this opacity changes any pixel on screen by a level or more: a
// faint layer that changes by less repaints nothing. A scaled copy of an
// image takes no channel beyond its source's range, so the small images
// tell for the shown ones.
bool changesOnScreen(const QImage& shown, const QImage& next, double opacity);
// Copies the frame just shown into `shown`'s own buffer (kept between
// frames: sharing the frame would make the next frame a new image).
void keepShown(QImage& shown, const QImage& frame);

// The largest change of a channel that still rounds to the same level on
// screen at this opacity.
int unseenChange(double opacity);
// The cells of `next` (cell × cell of its pixels, same size and format as
// `shown`) where a channel changes by more than `unseen`, each grown by
// `grow` pixels (a pixel scaled up reaches beyond its cell).
QRegion changedCells(const QImage& shown, const QImage& next, int unseen, int cell, int grow);
// The same, comparing only the cells that meet `within` (where `next`
// may differ from the frame before).
QRegion changedCellsWithin(const QImage& shown, const QImage& next, int unseen, int cell, int grow,
                           const QRegion& within);
// The same over cells marked beforehand: `marks` holds one entry a cell,
// row by row (ceil(width / cell) a row), 1 where to compare; each of
// those that changes becomes 2.
QRegion changedMarkedCells(const QImage& shown, const QImage& next, int unseen, int cell, int grow,
                           std::vector<char>& marks);
// The same without the region: whether any cell changed.
bool markChangedCells(const QImage& shown, const QImage& next, int unseen, int cell, std::vector<char>& marks);
// The same, copying each changed cell of `next` into `shown` as it is
// found, while both are in cache. False, with nothing marked, when the two
// differ in size or format.
bool keepChangedCells(QImage& shown, const QImage& next, int unseen, int cell, std::vector<char>& marks);
// Cells of an image of `image` pixels, over a widget of `widget` pixels.
QRegion scaledUp(const QRegion& cells, QSize image, QSize widget);
// What the screen now shows of a copy scaled smoothly over a widget of
// `widget` pixels: the image's pixels whose enlargement lies wholly within
// `painted` go into `shown`, so that a change left unpainted is still
// compared against. A `shown` of another size is taken whole from a paint
// of it all, else left null.
void keepShownWithin(QImage& shown, const QImage& image, const QRegion& painted, QSize widget);
// The same after a paint of the widget, what of it cannot be seen counting
// as painted: no paint reaches it, and it is painted when it shows again.
void keepShownWithin(QImage& shown, const QImage& image, const QRegion& painted, const QWidget* widget);
// The raster engine splits a fill of more rows than this over the global
// pool's threads and wakes each of them for it: a large picture is drawn
// a band of this many rows at a time.
constexpr int kRowsInOnePiece = 64;
// Calls draw with the painter clipped to each band of `region`.
void drawInPieces(QPainter& p, const QRegion& region, const std::function<void()>& draw);
// Runs `paint` (into an image of its own) on one of the global pool's
// threads and waits for it: painted there, a fill of many rows is not split
// over the pool, a wake-up of each of its threads. On this thread when the
// pool is busy.
void paintInOneGo(const std::function<void()>& paint);

} // namespace tavrin::widgets
