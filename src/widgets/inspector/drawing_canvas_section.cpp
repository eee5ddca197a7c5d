/*
 * Holds the state of a drawing canvas and applies to it what the tool bar, the file dialog and the
 * item views ask for. An edit to the drawing builds a new CanvasContent from m_content, hands it
 * to replaceContent, and then calls commit when it is to be stored and changed when the widget
 * must follow. Text arriving through setCanvasJson replaces the drawing only if it is neither an
 * echo of an earlier store nor equal to what is there. The widget is either a thumbnail card or a
 * full editor, and m_stage decides which. CanvasSectionView hosts it in the inspector and passes
 * its changes to the page's current writes.
 */
#include "widgets/inspector/drawing_canvas_section.h"

#include "models/pages/page_block.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/reactive/provider_scope.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "theme/app_colors.h"
#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/item_rules.h"
#include "widgets/inspector/canvas/media_views.h"
#include "widgets/inspector/canvas/stroke_painting.h"
#include "widgets/inspector/canvas/text_item_editor.h"
#include "widgets/inspector/drawing_canvas_parts.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QResizeEvent>

#include <algorithm>
#include <limits>

namespace tavrin::widgets {

using models::CanvasContent;
using models::CanvasStroke;
using models::CanvasTool;
using canvas_section::chipFont;
using canvas_section::kChipHeight;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// A held contact is a drag like any other: the canvas has no long press.
PointerThresholds canvasThresholds()
{
    PointerThresholds t = PointerThresholds::fromStyleHints();
    // The largest int is nearly 25 days in milliseconds, so no real hold reaches it; the other
    // thresholds stay as the platform's style hints give them.
    t.longPressMs = std::numeric_limits<int>::max();
    return t;
}

// Five colours are fixed and the sixth follows the theme: near black on a light one, near white on
// a dark one, so there is always an ink that stands out from the background.
QList<quint32> paletteFor(theme::Brightness brightness)
{
    return {0xFF8B5CF6, 0xFF2DD4C7, 0xFFF5A623, 0xFFEF4A6E, 0xFF34D399,
            brightness == theme::Brightness::light ? 0xFF231F20u : 0xFFEDEAF6u};
}

constexpr int kIdleMs = 2500;

// The extensions carry no leading dot. Text is made on the canvas and not picked from files, so it
// has none.
QStringList extensionsFor(canvas::ItemKind kind)
{
    switch (kind) {
    case canvas::ItemKind::image:
        return {s("png"), s("jpg"), s("jpeg"), s("gif"), s("bmp"), s("webp"), s("tif"), s("tiff")};
    case canvas::ItemKind::video:
        return {s("mp4"), s("mov"), s("m4v"), s("webm"), s("mkv"), s("avi")};
    case canvas::ItemKind::audio:
        return {s("mp3"), s("wav"), s("m4a"), s("aac"), s("ogg"), s("flac"), s("wma")};
    case canvas::ItemKind::text: break;
    }
    return {};
}

// The pointer is taken by value so that it lives in the coroutine's own frame across the wait. The
// widget may be destroyed while the dialog is open, and self is then null where a plain this would
// dangle.
Task<void> pickFiles(QPointer<DrawingCanvasSection> self, canvas::ItemKind kind)
{
    desktop::OpenRequest request;
    request.title = s("Add to canvas");
    request.extensions = extensionsFor(kind);
    request.multiple = true;
    const QStringList paths = co_await desktop::FileDialogs::current()->open(request);
    // Gone meanwhile: what was picked is let go.
    if (self)
        self->addPicked(kind, paths);
}

} // namespace

// The initialisers after the first read m_args, because args has been moved from by then. This
// relies on m_args being declared before the members that read it, since members are initialised
// in the order of declaration.
DrawingCanvasSection::DrawingCanvasSection(DrawingCanvasSectionArgs args, QWidget* parent)
    : ConsumerWidget(parent),
      m_args(std::move(args)),
      m_content(CanvasContent::decodeOrEmpty(m_args.canvasJson)),
      m_given(m_args.canvasJson),
      m_stage(m_args.fullScreen ? Stage::edit : Stage::thumbnail),
      m_recogniser(*this, canvasThresholds())
{
    m_layer = new canvas::CanvasLayer([this] { update(); }, this);
    setMouseTracking(true);
    if (m_stage == Stage::edit) {
        setAttribute(Qt::WA_AcceptTouchEvents);
        // Qt no longer clears the background before a paint, so the surface has to cover the whole
        // widget or old pixels would show.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A click on the surface takes the keys from a text's field, which ends its editing.
        setFocusPolicy(Qt::ClickFocus);
    }
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleMs);
    // Idleness concerns only a canvas with videos. The flag reaches the tool bar through
    // toolbarController, and markActivity is what clears it again.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_content.videos.isEmpty() || m_idle)
            return;
        m_idle = true;
        changed();
    });
    // While this timer runs it repaints 20 times a second, moving the spinner on by about 0.05 of
    // a turn each time.
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] { update(); });
    m_spinClock.start();
    refreshCursor();
    // Comes last because it may start the idle timer, whose interval and handler have to be in
    // place by then.
    markActivity();
}

DrawingCanvasSection::~DrawingCanvasSection()
{
    m_idleTimer.stop();
    // The editor is flushed and deleted while this object's members still exist. Left to the base
    // class, a child widget would be destroyed only after they were gone.
    if (m_editor) {
        m_editor->flush();
        delete m_editor.data();
    }
    retireMedia(true);
    withdrawToolbar();
}

void DrawingCanvasSection::setCanvasJson(const std::optional<QString>& text)
{
    if (text == m_given)
        return;
    // Recorded before the checks below, so that the same text given again returns at once
    // whichever way this one is settled.
    m_given = text;
    // The store handing back a text of ours: what was drawn since stays.
    if (const qsizetype i = m_inFlight.indexOf(text); i >= 0) {
        // The texts sent before the one that came back are dropped with it. With A, B and C in
        // flight, the return of B gives i = 1, two entries go and only C is still awaited.
        m_inFlight.remove(0, i + 1);
        return;
    }
    if (text == m_content.encode())
        return;
    // This text came from outside, so it is shown but not committed, which would send it straight
    // back.
    replaceContent(CanvasContent::decodeOrEmpty(text));
    changed();
}

// ---- read-outs ----

std::optional<QString> DrawingCanvasSection::zoomChip() const
{
    if (m_stage != Stage::edit || !canvas::showsZoomChip(m_view.zoom))
        return std::nullopt;
    return canvas::zoomChipText(m_view.zoom);
}

// The width is the text's plus 20, and the chip keeps 10 from the right and bottom edges. For a
// text 30 wide in a widget of 400 by 300 the chip is 50 wide and sits at x = 340, y = 266.
QRectF DrawingCanvasSection::zoomChipRect() const
{
    const std::optional<QString> text = zoomChip();
    if (!text)
        return {};
    const double w = QFontMetricsF(chipFont()).horizontalAdvance(*text) + 20;
    return {width() - 10 - w, height() - 10 - kChipHeight, w, kChipHeight};
}

// m_stroke is tested as well because a stroke being drawn is not yet in m_content, and the hint
// must not show beneath it.
bool DrawingCanvasSection::showsHint() const { return m_stage == Stage::edit && m_content.isEmpty() && !m_stroke; }

Qt::CursorShape DrawingCanvasSection::cursorShape() const { return cursor().shape(); }

// ---- the tool bar's operations ----

void DrawingCanvasSection::setTool(CanvasTool tool)
{
    m_tool = tool;
    // Drawing, erasing and selecting exclude one another, so choosing a tool ends the other two
    // modes and drops the selection that belonged to one of them.
    m_erasing = false;
    m_selecting = false;
    m_selectedItemId.reset();
    changed();
}

// Turning selection on ends erasing; turning it off forgets the selected item, so no selection is
// left over in a drawing mode.
void DrawingCanvasSection::toggleSelecting()
{
    m_selecting = !m_selecting;
    if (m_selecting)
        m_erasing = false;
    else
        m_selectedItemId.reset();
    changed();
}

void DrawingCanvasSection::toggleEraser()
{
    m_erasing = !m_erasing;
    if (m_erasing) {
        m_selecting = false;
        m_selectedItemId.reset();
    }
    changed();
}

void DrawingCanvasSection::setInkWidth(double width)
{
    m_inkWidth = width;
    changed();
}

void DrawingCanvasSection::setInkColor(quint32 argb)
{
    m_ink = argb;
    // Picking a colour ends erasing, so the next stroke draws with it. The selecting mode and the
    // selected item are left alone.
    m_erasing = false;
    changed();
}

void DrawingCanvasSection::toggleFilled()
{
    m_filled = !m_filled;
    changed();
}

void DrawingCanvasSection::toggleSampleColor()
{
    m_sampling = !m_sampling;
    changed();
}

// Takes back the newest stroke only; items, artboards and paper are not covered by it.
void DrawingCanvasSection::undoStroke()
{
    if (m_content.strokes.isEmpty())
        return;
    CanvasContent next = m_content;
    next.strokes.removeLast();
    replaceContent(std::move(next));
    commit();
    changed();
}

void DrawingCanvasSection::clearAll()
{
    if (m_content.isEmpty())
        return;
    // A fresh CanvasContent drops more than the strokes and items: artboards, background colour,
    // paper and frame settings go back to their defaults too.
    replaceContent(CanvasContent());
    commit();
    changed();
}

void DrawingCanvasSection::done()
{
    // Text still held in the open editor has to be handed over before the canvas closes or folds.
    if (m_editor)
        m_editor->flush();
    withdrawToolbar();
    if (m_args.onClose) {
        m_args.onClose(); // the pane closes, and this with it
        return;
    }
    // With no onClose the widget stays and folds into its card, so a half-made stroke or item
    // press is dropped and the idle state ended. updateGeometry then tells the layout that the
    // wanted size may differ.
    m_stage = Stage::thumbnail;
    m_stroke.reset();
    m_itemPress.reset();
    m_idleTimer.stop();
    m_idle = false;
    changed();
    updateGeometry();
}

// An empty value removes the canvas's own colour, and layerScene then falls back to the theme's
// background.
void DrawingCanvasSection::setBackground(std::optional<quint32> argb)
{
    CanvasContent next = m_content;
    next.backgroundColor = argb;
    replaceContent(std::move(next));
    commit();
    changed();
}

void DrawingCanvasSection::togglePaper()
{
    CanvasContent next = m_content;
    next.paper = next.paper == models::CanvasPaper::ruled ? models::CanvasPaper::plain : models::CanvasPaper::ruled;
    replaceContent(std::move(next));
    commit();
    changed();
}

void DrawingCanvasSection::addArtboard()
{
    CanvasContent next = m_content;
    models::Artboard board;
    board.id = models::randomIds()();
    // The place is worked out from the boards already there, so it has to be read before the new
    // one is appended.
    board.position = models::nextArtboardPosition(next.artboards);
    next.artboards.append(std::move(board));
    replaceContent(std::move(next));
    commit();
    changed();
}

void DrawingCanvasSection::rotateLastArtboard()
{
    if (m_content.artboards.isEmpty())
        return;
    CanvasContent next = m_content;
    next.artboards.last().landscape = !next.artboards.last().landscape;
    replaceContent(std::move(next));
    commit();
    changed();
}

void DrawingCanvasSection::removeLastArtboard()
{
    if (m_content.artboards.isEmpty())
        return;
    CanvasContent next = m_content;
    next.artboards.removeLast();
    replaceContent(std::move(next));
    commit();
    changed();
}

// Moves a spot down until it clears the covered strip at the top; x is left as it is. The gap is
// measured on the surface and divided by the zoom to get canvas units: with coveredTop 60, a spot
// shown at 20 and a zoom of 2, y grows by 20. The zoom test keeps out a division by zero.
models::CanvasPoint DrawingCanvasSection::spotClearOfChrome(models::CanvasPoint spot) const
{
    const double top = m_view.toSurface(QPointF(spot.x, spot.y)).y();
    if (top < m_args.coveredTop && m_view.zoom > 0)
        spot.y += (m_args.coveredTop - top) / m_view.zoom;
    return spot;
}

void DrawingCanvasSection::addText()
{
    CanvasContent next = m_content;
    models::CanvasTextItem text;
    text.id = models::randomIds()();
    text.position = spotClearOfChrome(canvas::nextItemSpot(next));
    text.color = m_ink;
    text.fontSize = canvas::kNewTextFontSize;
    next.texts.append(text);
    replaceContent(std::move(next));
    // The new text is selected at once, which needs the selecting mode and excludes the eraser.
    // Nothing is committed here; changeText commits when the words change.
    m_selecting = true;
    m_erasing = false;
    m_selectedItemId = text.id;
    changed();
}

// These three return at once; the items appear later, when the dialog has closed and pickFiles
// calls addPicked.
void DrawingCanvasSection::addImages() { fireAndLog(s("adding pictures"), pickFiles(this, canvas::ItemKind::image)); }
void DrawingCanvasSection::addVideo() { fireAndLog(s("adding videos"), pickFiles(this, canvas::ItemKind::video)); }
void DrawingCanvasSection::addAudio() { fireAndLog(s("adding audio clips"), pickFiles(this, canvas::ItemKind::audio)); }

void DrawingCanvasSection::addPicked(canvas::ItemKind kind, const QStringList& paths)
{
    // The spot and the lists are read now, so changes made while the dialog was up stay.
    CanvasContent next = m_content;
    const models::CanvasPoint spot = spotClearOfChrome(canvas::nextItemSpot(next));
    const models::IdSource ids = models::randomIds();
    std::optional<QString> last;
    int made = 0;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        // Several files are laid out in a cascade: the first sits on the spot, the third two steps
        // right and down. made counts only the items created, so a skipped empty path leaves no
        // gap.
        const models::CanvasPoint at{spot.x + canvas::kPickStep * made, spot.y + canvas::kPickStep * made};
        const QString id = ids();
        switch (kind) {
        case canvas::ItemKind::image: {
            models::CanvasImageItem item;
            item.id = id;
            item.position = at;
            item.width = canvas::kNewImageSize.width();
            item.height = canvas::kNewImageSize.height();
            item.path = path;
            next.images.append(item);
            break;
        }
        case canvas::ItemKind::video: {
            models::CanvasVideoItem item;
            item.id = id;
            item.position = at;
            item.width = canvas::kNewVideoSize.width();
            item.height = canvas::kNewVideoSize.height();
            item.path = path;
            next.videos.append(item);
            break;
        }
        case canvas::ItemKind::audio: {
            models::CanvasAudioItem item;
            item.id = id;
            item.position = at;
            item.width = canvas::kNewAudioSize.width();
            item.height = canvas::kNewAudioSize.height();
            item.path = path;
            next.audios.append(item);
            break;
        }
        // Text has no file to pick. Returning here throws away the copy, so the canvas stays
        // untouched.
        case canvas::ItemKind::text: return;
        }
        last = id;
        ++made;
    }
    // An empty list, or one of empty paths only, ends here without a commit and without a change
    // of mode.
    if (made == 0)
        return;
    replaceContent(std::move(next));
    m_selecting = true;
    m_erasing = false;
    // The batch is stored with a single commit, and the last item made, not the first, ends up
    // selected.
    m_selectedItemId = last;
    commit();
    changed();
    // The canvas may have just received its first video, and the idle timer runs only when there
    // is one.
    markActivity();
}

void DrawingCanvasSection::toggleFrameHidden()
{
    CanvasContent next = m_content;
    next.frame.hidden = !next.frame.hidden;
    replaceContent(std::move(next));
    commit();
    changed();
}

// Restarts the wait, so idleness needs a full 2500 ms since the latest activity: with activity at
// 0 and at 2000 it comes at 4500. changed is called only when the idle state really ends, which
// keeps frequent calls cheap. Outside full screen nothing happens.
void DrawingCanvasSection::markActivity()
{
    if (!m_args.fullScreen)
        return;
    m_idleTimer.stop();
    if (m_idle) {
        m_idle = false;
        changed();
    }
    if (!m_content.videos.isEmpty() && m_stage == Stage::edit)
        m_idleTimer.start();
}

// ---- what the item views report ----

void DrawingCanvasSection::selectItem(const QString& id)
{
    if (m_selectedItemId == id)
        return;
    m_selectedItemId = id;
    changed();
}

// Like the other reports from the item views, this names the item by id and derives the new
// content from m_content as it is now, so earlier edits to other items are kept.
void DrawingCanvasSection::moveItem(const QString& id, models::CanvasPoint to)
{
    replaceContent(canvas::withItemMoved(m_content, id, to));
    commit();
    changed();
}

void DrawingCanvasSection::resizeItem(const QString& id, QSizeF size)
{
    replaceContent(canvas::withItemResized(m_content, id, size));
    commit();
    changed();
}

void DrawingCanvasSection::changeText(const QString& id, const QString& text)
{
    replaceContent(canvas::withItemText(m_content, id, text));
    commit();
    changed();
}

// Playback has its own path: it is stored through commitPlayback instead of commit, and no call to
// changed follows. The comparison keeps repeated reports of one position from causing a store
// each.
void DrawingCanvasSection::reportPosition(const QString& id, qint64 ms)
{
    CanvasContent next = canvas::withPlayback(m_content, id, ms);
    // Where it already was: nothing to store.
    if (next == m_content)
        return;
    replaceContent(std::move(next));
    commitPlayback();
}

void DrawingCanvasSection::deleteItem(const QString& id)
{
    replaceContent(canvas::withoutItem(m_content, id));
    // Otherwise the selection would go on naming an item that is no longer there.
    if (m_selectedItemId == id)
        m_selectedItemId.reset();
    commit();
    changed();
}

// Only the mode and the selection alter here, not the drawing, so there is nothing to commit.
void DrawingCanvasSection::editText(const QString& id)
{
    m_selecting = true;
    m_selectedItemId = id;
    changed();
}

void DrawingCanvasSection::bringToFront(const QString& id)
{
    replaceContent(canvas::withItemInFront(m_content, id));
    commit();
    changed();
}

void DrawingCanvasSection::resetView()
{
    // Pan and zoom belong to the widget and not to the stored content, so resetting them needs no
    // commit.
    m_view = {};
    changed();
}

// The values are a snapshot of this moment, so a later change of state shows only in a newly built
// controller. The callbacks act on the live widget, through a guarded pointer because the
// controller can outlive it. The const_cast is there because this method is const while the
// callbacks alter the widget.
state::CanvasToolbarController DrawingCanvasSection::toolbarController() const
{
    QPointer<DrawingCanvasSection> self(const_cast<DrawingCanvasSection*>(this));
    // Wraps a step without arguments so that it does nothing once the widget is gone. Callbacks
    // that carry a value write out the same test themselves.
    const auto bound = [self](auto step) {
        return [self, step] {
            if (self)
                step(*self);
        };
    };
    state::CanvasToolbarController c;
    c.owner = m_owner;
    c.tool = m_tool;
    c.selecting = m_selecting;
    c.erasing = m_erasing;
    c.strokeWidth = m_inkWidth;
    c.color = m_ink;
    c.palette = paletteFor(m_colors.brightness);
    c.background = m_content.backgroundColor;
    c.filled = m_filled;
    c.samplingColor = m_sampling;
    c.ruledPaper = m_content.paper == models::CanvasPaper::ruled;
    c.artboardCount = int(m_content.artboards.size());
    c.hasStrokes = !m_content.strokes.isEmpty();
    c.hasContent = !m_content.isEmpty();
    c.idle = m_idle;
    c.onWake = bound([](DrawingCanvasSection& s) { s.markActivity(); });
    c.onTool = [self](CanvasTool tool) {
        if (self)
            self->setTool(tool);
    };
    c.onToggleSelecting = bound([](DrawingCanvasSection& s) { s.toggleSelecting(); });
    c.onToggleEraser = bound([](DrawingCanvasSection& s) { s.toggleEraser(); });
    c.onStrokeWidth = [self](double width) {
        if (self)
            self->setInkWidth(width);
    };
    c.onColor = [self](quint32 argb) {
        if (self)
            self->setInkColor(argb);
    };
    c.onToggleFilled = bound([](DrawingCanvasSection& s) { s.toggleFilled(); });
    c.onBackground = [self](std::optional<quint32> argb) {
        if (self)
            self->setBackground(argb);
    };
    c.onToggleSampleColor = bound([](DrawingCanvasSection& s) { s.toggleSampleColor(); });
    c.onAddText = bound([](DrawingCanvasSection& s) { s.addText(); });
    c.onAddImages = bound([](DrawingCanvasSection& s) { s.addImages(); });
    c.onAddVideo = bound([](DrawingCanvasSection& s) { s.addVideo(); });
    c.onAddAudio = bound([](DrawingCanvasSection& s) { s.addAudio(); });
    c.onTogglePaper = bound([](DrawingCanvasSection& s) { s.togglePaper(); });
    c.onAddArtboard = bound([](DrawingCanvasSection& s) { s.addArtboard(); });
    c.onRotateLastArtboard = bound([](DrawingCanvasSection& s) { s.rotateLastArtboard(); });
    c.onRemoveLastArtboard = bound([](DrawingCanvasSection& s) { s.removeLastArtboard(); });
    c.onUndoStroke = bound([](DrawingCanvasSection& s) { s.undoStroke(); });
    c.onClearAll = bound([](DrawingCanvasSection& s) { s.clearAll(); });
    c.onDone = bound([](DrawingCanvasSection& s) { s.done(); });
    return c;
}

// Gathers what the collapsed card needs to paint itself and answer presses. It is a copy built on
// request, so it reflects the content, colours and callbacks of the moment it was asked for.
canvas::CollapsedCanvas DrawingCanvasSection::card() const
{
    canvas::CollapsedCanvas card;
    card.content = m_content;
    card.crop = canvas::thumbnailCrop(m_content);
    // Without the right to edit, the card gets neither the open nor the remove callback.
    if (m_args.editable) {
        card.onOpen = m_args.onOpen;
        card.onRemove = m_args.onRemoveFromPage;
    }
    QPointer<DrawingCanvasSection> self(const_cast<DrawingCanvasSection*>(this));
    card.onVisibility = [self] {
        if (self)
            self->toggleFrameHidden();
    };
    card.colors = m_colors;
    return card;
}

} // namespace tavrin::widgets

namespace tavrin::widgets::inspector {

CanvasSectionView::CanvasSectionView(const SectionContext& context, QWidget* parent)
    : SectionView(parent), m_writes(context.writes)
{
    // The callbacks are kept by the child section and look up m_writes only when called, testing
    // the view, the writes and the single function each time, since any of them may be absent.
    QPointer<CanvasSectionView> self(this);
    DrawingCanvasSectionArgs args;
    args.canvasJson = context.canvas;
    // Through the page's current writes, so a renumbered page still gets them.
    args.onChanged = [self](std::optional<QString> text) {
        if (self && self->m_writes && self->m_writes->canvas)
            self->m_writes->canvas(std::move(text));
    };
    args.onOpen = [self] {
        if (self && self->m_writes && self->m_writes->openCanvas)
            self->m_writes->openCanvas();
    };
    // A placed section gets no remove callback; for the others, removal means hiding the canvas
    // section of the page.
    if (!context.placed) {
        args.onRemoveFromPage = [self] {
            if (self && self->m_writes && self->m_writes->hideSection)
                self->m_writes->hideSection(models::PageSection::canvas);
        };
    }
    m_section = new DrawingCanvasSection(std::move(args), this);
    m_section->setGeometry(0, 0, int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight));
}

void CanvasSectionView::setContext(const SectionContext& context)
{
    // The writes are exchanged before the text, so anything the new text sets off already goes to
    // the page it belongs to.
    m_writes = context.writes;
    m_section->setCanvasJson(context.canvas);
}

// The card has a fixed size, so the offered width has no influence on the height.
int CanvasSectionView::heightForWidth(int) const { return int(canvas::CollapsedCanvas::kHeight); }

QSize CanvasSectionView::sizeHint() const
{
    return {int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight)};
}

void CanvasSectionView::resizeEvent(QResizeEvent*)
{
    // The section keeps its fixed size at the top left whatever size this view is given; it is not
    // stretched.
    m_section->setGeometry(0, 0, int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight));
}

SectionView* makeCanvasSectionView(const SectionContext& context, QWidget* parent)
{
    return new CanvasSectionView(context, parent);
}

// Makes the canvas section known to the inspector, which can then build it through
// makeCanvasSectionView without naming the class.
void registerCanvasSection() { setSectionMaker(InspectorSection::canvas, makeCanvasSectionView); }

} // namespace tavrin::widgets::inspector
