// The canvas section's input: pointer, wheel, touch and gesture events, the
// recogniser's listener, and what a press does to the items, the content
// and the tool bar.

#include "widgets/inspector/drawing_canvas_section.h"

#include "models/pages/page_block.h"
#include "platform/reactive/provider_scope.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "theme/app_colors.h"
#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/item_rules.h"
#include "widgets/inspector/canvas/media_views.h"
#include "widgets/inspector/canvas/text_item_editor.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointingDevice>
#include <QToolTip>
#include <QTouchEvent>
#include <QWheelEvent>

#include <QSet>

#include <algorithm>

namespace tavrin::widgets {

using models::CanvasContent;
using models::CanvasStroke;
using models::CanvasTool;
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Own saves kept while they travel to the store and back.
constexpr qsizetype kInFlightKept = 64;

// Tells the recogniser what made a contact. A missing device, or a type not named here, counts as
// a mouse, so the caller gets a usable kind for whatever it passes.
PointerKind kindOf(const QInputDevice* device)
{
    if (!device)
        return PointerKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen: return PointerKind::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck: return PointerKind::stylus;
    case QInputDevice::DeviceType::TouchPad: return PointerKind::trackpad;
    default: return PointerKind::mouse;
    }
}

// The eraser's cursor: a thick plus, light with a dark rim.
const QCursor& cellCursor()
{
    // Built once, on the first call, because a QPixmap needs the running GUI application. Both
    // black bars are painted before both white ones; otherwise the second black bar would cut
    // through the first white one. Each white bar is one pixel smaller on every side (5 by 15
    // against 3 by 13), which leaves the rim, and the hot spot 8, 8 is the middle of the 17 by 17
    // pixmap.
    static const QCursor cursor = [] {
        QPixmap pixmap(17, 17);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.fillRect(QRect(6, 1, 5, 15), Qt::black);
        p.fillRect(QRect(1, 6, 15, 5), Qt::black);
        p.fillRect(QRect(7, 2, 3, 13), Qt::white);
        p.fillRect(QRect(2, 7, 13, 3), Qt::white);
        p.end();
        return QCursor(pixmap, 8, 8);
    }();
    return cursor;
}

// The parts on which a press or drag outside selection mode seeks in the clip; itemPress and
// itemDrag both ask here, so they agree on where seeking works.
bool isPlaybackPart(canvas::ItemPart part)
{
    return part == canvas::ItemPart::track || part == canvas::ItemPart::waveform;
}

} // namespace

// ---- input ----

void DrawingCanvasSection::pointerDown(Qt::MouseButtons buttons) { m_rightHeld = buttons == Qt::RightButton; }

void DrawingCanvasSection::pointerUp() { m_rightHeld = false; }

void DrawingCanvasSection::scrollAt(QPointF at, double deltaY)
{
    markActivity();
    m_view = canvas::zoomAt(m_view, at, canvas::scrollFactor(deltaY));
    changed();
}

void DrawingCanvasSection::scaleSignalAt(QPointF at, double factor)
{
    markActivity();
    m_view = canvas::zoomAt(m_view, at, factor);
    changed();
}

void DrawingCanvasSection::gestureStart(QPointF focal, int pointers)
{
    // The recogniser reports scale relative to the start of the gesture, so the last scale begins
    // at 1 here and gestureUpdate works out the step from it.
    m_lastPinchScale = 1.0;
    // Whether the gesture pans is fixed here for its whole length. pointerUp may clear m_rightHeld
    // before the gesture ends, and gestureEnd must still know that no stroke or erasing was under
    // way.
    m_panning = m_rightHeld;
    m_lastFocal = focal;
    m_lastPointers = pointers;
    if (!m_panning && pointers == 1)
        dragStart(m_view.toCanvas(focal));
    changed();
}

void DrawingCanvasSection::gestureUpdate(QPointF focal, double scale, int pointers)
{
    // When a finger joins or leaves, the focal point jumps to the middle of the new set. That jump
    // is no movement, so the step counts as zero for this update and the view stays put.
    const QPointF moved = pointers == m_lastPointers ? focal - m_lastFocal : QPointF();
    m_lastFocal = focal;
    m_lastPointers = pointers;
    if (m_panning) {
        m_view.pan += moved;
    } else if (pointers < 2) {
        // In selection mode a drag that missed the items moves the view; dragStart has begun no
        // stroke in that mode.
        if (m_selecting)
            m_view.pan += moved;
        else
            dragUpdate(m_view.toCanvas(focal));
    } else {
        // A second finger turns the drag into a pinch and drops the unfinished stroke. dragUpdate
        // and dragEnd then find none, so nothing half drawn reaches the content.
        m_stroke.reset();
        // Turns the running scale into a step: reported scales of 1.2 and then 1.5 give factors of
        // 1.2 and 1.25. A last scale of zero would divide by zero, so it yields a factor of 1.
        const double factor = m_lastPinchScale == 0 ? 1.0 : scale / m_lastPinchScale;
        m_lastPinchScale = scale;
        // The focal point is passed in canvas coordinates and the movement is divided by the zoom,
        // so both reach pinchZoom in canvas units: 30 surface pixels at zoom 2 are 15.
        m_view = canvas::pinchZoom(m_view, m_view.toCanvas(focal), factor, moved / m_view.zoom);
    }
    changed();
}

void DrawingCanvasSection::gestureEnd()
{
    if (m_panning)
        m_panning = false;
    else
        dragEnd();
    changed();
}

void DrawingCanvasSection::tapDown(QPointF at)
{
    if (!m_erasing || m_selecting)
        return;
    // A tap is a complete erasing step and is committed at once, while a drag gathers its erasing
    // in m_erasedDuringDrag and commits once in dragEnd.
    if (eraseAt(m_view.toCanvas(at)))
        commit();
    changed();
}

void DrawingCanvasSection::tap(QPointF)
{
    // Taps on items are taken by itemRelease before this is reached, so a tap arriving here in
    // selection mode hit bare canvas and clears the selection.
    if (!m_selecting)
        return;
    m_selectedItemId.reset();
    changed();
}

void DrawingCanvasSection::dragStart(QPointF at)
{
    if (m_selecting)
        return;
    // Sampling takes precedence over erasing and drawing, and uses up the press without starting a
    // stroke.
    if (m_sampling) {
        sampleAt(at);
        return;
    }
    if (m_erasing) {
        if (eraseAt(at))
            m_erasedDuringDrag = true;
        return;
    }
    CanvasStroke stroke;
    const models::CanvasPoint p{at.x(), at.y()};
    // A pen stroke starts with one point and grows. The other tools keep exactly two, start and
    // end, which are equal until the first move: a drag from 10, 10 to 50, 30 ends as those two
    // points, however many moves came between.
    stroke.points = m_tool == CanvasTool::pen ? QList<models::CanvasPoint>{p} : QList<models::CanvasPoint>{p, p};
    stroke.color = m_ink;
    stroke.width = m_inkWidth;
    stroke.tool = m_tool;
    stroke.filled = m_tool != CanvasTool::pen && m_filled;
    m_stroke = std::move(stroke);
}

void DrawingCanvasSection::dragUpdate(QPointF at)
{
    if (m_erasing) {
        if (eraseAt(at))
            m_erasedDuringDrag = true;
        return;
    }
    if (!m_stroke)
        return;
    const models::CanvasPoint p{at.x(), at.y()};
    if (m_stroke->tool == CanvasTool::pen)
        m_stroke->points.append(p);
    else
        m_stroke->points = {m_stroke->points.first(), p};
}

void DrawingCanvasSection::dragEnd()
{
    if (m_erasing) {
        // The flag is read and cleared in one step, so a drag that erased three strokes is stored
        // once, and a drag that hit nothing is not stored at all.
        if (std::exchange(m_erasedDuringDrag, false))
            commit();
        return;
    }
    // Taking the stroke out first leaves m_stroke empty on every way out, including when
    // keepsStroke turns the stroke down.
    std::optional<CanvasStroke> stroke = std::exchange(m_stroke, std::nullopt);
    if (!stroke || !canvas::keepsStroke(*stroke))
        return;
    CanvasContent next = m_content;
    next.strokes.append(std::move(*stroke));
    replaceContent(std::move(next));
    commit();
}

bool DrawingCanvasSection::eraseAt(QPointF at)
{
    // An empty result means nothing was hit; the content is then left alone and the caller knows
    // there is nothing to commit. Storing is left to the callers, as a drag may come through here
    // many times.
    std::optional<QList<CanvasStroke>> left = canvas::eraseAt(m_content.strokes, at, &m_cache);
    if (!left)
        return false;
    CanvasContent next = m_content;
    next.strokes = std::move(*left);
    replaceContent(std::move(next));
    return true;
}

void DrawingCanvasSection::sampleAt(QPointF at)
{
    // Ink changes only when a stroke lies under the point, but sampling ends either way, so it
    // lasts for a single press.
    if (const std::optional<quint32> color = canvas::colorAt(m_content.strokes, at, &m_cache))
        m_ink = *color;
    m_sampling = false;
}

// Swaps the content and brings what depends on it back in line: the stroke cache, the selection
// and the held press. It neither stores nor repaints, so callers follow it with commit or
// commitPlayback where the change is to be saved, and changed or update where it is to be shown.
void DrawingCanvasSection::replaceContent(CanvasContent content)
{
    // Compared before the move, since afterwards the old strokes are gone. Moving an item or
    // noting a playback position leaves the strokes equal, and the cache is then not gone through.
    const bool strokesChanged = m_content.strokes != content.strokes;
    m_content = std::move(content);
    if (strokesChanged)
        m_cache.keepOnly(m_content.strokes);
    // The selection and the press must name an item in the content; ids whose item has left are
    // dropped here, so later code does not act on them.
    if (m_selectedItemId && !canvas::kindOfItem(m_content, *m_selectedItemId))
        m_selectedItemId.reset();
    if (m_itemPress && !canvas::kindOfItem(m_content, m_itemPress->hit.id))
        m_itemPress.reset();
}

void DrawingCanvasSection::commit()
{
    std::optional<QString> text = m_content.encode();
    // The text is noted before the callback runs, so it is already on record if the store answers
    // from within that call. Past 64 entries the oldest goes: the 65th save pushes out the first.
    m_inFlight.append(text);
    if (m_inFlight.size() > kInFlightKept)
        m_inFlight.removeFirst();
    if (m_args.onChanged)
        m_args.onChanged(std::move(text));
}

void DrawingCanvasSection::commitPlayback()
{
    // Without a playback callback the change goes the ordinary way. commit notes the text in
    // m_inFlight itself, so returning here keeps it from being noted twice.
    if (!m_args.onPlayback) {
        commit();
        return;
    }
    std::optional<QString> text = m_content.encode();
    m_inFlight.append(text);
    if (m_inFlight.size() > kInFlightKept)
        m_inFlight.removeFirst();
    m_args.onPlayback(std::move(text));
}

void DrawingCanvasSection::changed()
{
    // The order matters: syncItems may create or replace the text editor, and only then can
    // placeEditor put the right one in place. The toolbar comes last and publishes only if
    // something it shows has changed.
    syncItems();
    placeEditor();
    update();
    refreshCursor();
    publishToolbar();
}

void DrawingCanvasSection::syncItems()
{
    // Syncing can lead back here, for instance when syncEditor flushes an editor and its hook
    // changes the content. The inner call returns at once, so views are not created or deleted
    // while the outer call is walking the maps.
    if (m_syncing)
        return;
    m_syncing = true;
    syncMedia();
    syncEditor();
    m_syncing = false;
}

void DrawingCanvasSection::syncMedia()
{
    // Players exist only in the edit stage and once the scope is known. Otherwise they are
    // retired, with their positions stored on a later turn of the event loop rather than in the
    // middle of this update.
    if (m_stage != Stage::edit || !m_scope) {
        retireMedia(false);
        return;
    }
    // The hooks hold a guarded pointer, so one that fires after the section is gone does nothing.
    QPointer<DrawingCanvasSection> self(this);
    const auto hooksFor = [self](const QString& id) {
        canvas::MediaHooks hooks;
        hooks.onPosition = [self, id](qint64 ms) {
            if (self)
                self->reportPosition(id, ms);
        };
        hooks.repaint = [self] {
            if (self)
                self->update();
        };
        return hooks;
    };
    QSet<QString> videoIds, audioIds;
    // Matches views to items by id: a known id gets the new item data and keeps its player, a new
    // id gets a view, and ids missing from the set are cleared away further down.
    for (const models::CanvasVideoItem& v : m_content.videos) {
        videoIds.insert(v.id);
        if (canvas::CanvasVideoView* view = m_videos.value(v.id)) {
            view->setItem(v);
            continue;
        }
        auto* view = new canvas::CanvasVideoView(v, m_scope, hooksFor(v.id), this);
        m_videos.insert(v.id, view);
        // The view is in the map before it is acquired, so a call back into the section during
        // acquire finds it there.
        view->acquire();
    }
    if (!m_content.audios.isEmpty()) {
        media::ClipPlayerFactory make;
        for (const models::CanvasAudioItem& a : m_content.audios) {
            audioIds.insert(a.id);
            if (canvas::CanvasAudioView* view = m_audios.value(a.id)) {
                view->setItem(a);
                continue;
            }
            // The factory is read only when a clip without a view turns up, and is then shared by
            // the other new clips of this pass. If the read throws, the view is built with an
            // empty factory instead of failing the whole sync.
            if (!make) {
                try {
                    make = m_scope->container().read(state::clipPlayerFactoryProvider);
                } catch (const Error&) {
                    make = nullptr;
                }
            }
            m_audios.insert(a.id, new canvas::CanvasAudioView(a, make, hooksFor(a.id), this));
        }
    }
    // Views of items that left: their last position goes back after this frame.
    for (auto it = m_videos.begin(); it != m_videos.end();) {
        if (videoIds.contains(it.key())) {
            ++it;
            continue;
        }
        // Id and position are copied before the delete and the erase, because the delayed call
        // needs them when view and map entry are gone. With the section as the timer's context,
        // the call is dropped if the section is destroyed first.
        const QString id = it.key();
        const qint64 ms = it.value()->shownPosition();
        delete it.value();
        it = m_videos.erase(it);
        QTimer::singleShot(0, this, [this, id, ms] { reportPosition(id, ms); });
    }
    for (auto it = m_audios.begin(); it != m_audios.end();) {
        if (audioIds.contains(it.key())) {
            ++it;
            continue;
        }
        const QString id = it.key();
        const qint64 ms = it.value()->shownPosition();
        delete it.value();
        it = m_audios.erase(it);
        QTimer::singleShot(0, this, [this, id, ms] { reportPosition(id, ms); });
    }
    // The spinner timer runs while at least one video is still opening, and stops as soon as none
    // is.
    bool loading = false;
    for (const canvas::CanvasVideoView* view : std::as_const(m_videos))
        loading = loading || view->opening();
    if (loading && !m_spin.isActive())
        m_spin.start();
    else if (!loading)
        m_spin.stop();
}

// Deletes all the players and keeps where they stood. With now set, the positions are stored
// before this returns; otherwise on a later turn of the event loop, if the section still exists
// then.
void DrawingCanvasSection::retireMedia(bool now)
{
    if (m_videos.isEmpty() && m_audios.isEmpty())
        return;
    // Each view's last position; stored once for all of them.
    QList<std::pair<QString, qint64>> last;
    for (auto it = m_videos.cbegin(); it != m_videos.cend(); ++it)
        last.append({it.key(), it.value()->shownPosition()});
    for (auto it = m_audios.cbegin(); it != m_audios.cend(); ++it)
        last.append({it.key(), it.value()->shownPosition()});
    // The views go only after their positions have been read above. The maps are cleared right
    // after, so no lookup meets a deleted view.
    qDeleteAll(m_videos);
    qDeleteAll(m_audios);
    m_videos.clear();
    m_audios.clear();
    m_spin.stop();
    // Folds all positions into one copy of the content, so two videos and a clip cause one save
    // instead of three. If no position differs from the stored one, nothing is saved.
    const auto store = [](DrawingCanvasSection& self, const QList<std::pair<QString, qint64>>& positions) {
        CanvasContent next = self.m_content;
        for (const auto& [id, ms] : positions)
            next = canvas::withPlayback(std::move(next), id, ms);
        if (next == self.m_content)
            return;
        self.replaceContent(std::move(next));
        self.commitPlayback();
    };
    if (now) {
        store(*this, last);
        return;
    }
    QPointer<DrawingCanvasSection> self(this);
    QTimer::singleShot(0, this, [self, last, store] {
        if (self)
            store(*self, last);
    });
}

void DrawingCanvasSection::syncEditor()
{
    // An editor is wanted only in the edit stage, in selection mode, with a text item selected; in
    // all other cases wanted stays empty and an open editor is closed.
    std::optional<QString> wanted;
    if (m_stage == Stage::edit && m_selecting && m_selectedItemId &&
        canvas::kindOfItem(m_content, *m_selectedItemId) == canvas::ItemKind::text)
        wanted = m_selectedItemId;
    if (m_editor && (!wanted || m_editor->itemId() != *wanted)) {
        // m_editor is emptied before the flush, so calls coming back from it no longer take the
        // old editor for the current one. The guarded pointer is tested again afterwards in case
        // the flush destroyed the editor, and deleteLater allows for this running inside one of
        // the editor's own events.
        QPointer<canvas::TextItemEditor> old = std::exchange(m_editor, nullptr);
        // A pending text is handed over while its item is still there.
        old->flush();
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    // An editor already open for the wanted item is kept, so changes elsewhere do not cost the
    // user the caret or the focus.
    if (!wanted || m_editor)
        return;
    const auto it = std::find_if(m_content.texts.cbegin(), m_content.texts.cend(),
                                 [&](const models::CanvasTextItem& t) { return t.id == *wanted; });
    if (it == m_content.texts.cend())
        return;
    QPointer<DrawingCanvasSection> self(this);
    const QString id = *wanted;
    canvas::TextItemEditor::Hooks hooks;
    hooks.onChanged = [self, id](const QString& text) {
        if (self)
            self->changeText(id, text);
    };
    // The item may already have been deleted by another way when the blank text is reported, so it
    // is looked up first.
    hooks.onBlank = [self, id] {
        if (self && canvas::kindOfItem(self->m_content, id))
            self->deleteItem(id);
    };
    // itemLive takes the text straight from the editor, so laying out again here lets the box
    // follow the typing before the text is stored.
    hooks.onEdited = [self] {
        if (self) {
            self->placeEditor();
            self->update();
        }
    };
    hooks.onPress = [self, id] {
        if (self) {
            self->markActivity();
            self->selectItem(id);
        }
    };
    m_editor = new canvas::TextItemEditor(id, it->text, std::move(hooks), this);
    // Placed before it is shown, so it does not appear at a default position first.
    placeEditor();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void DrawingCanvasSection::placeEditor()
{
    if (!m_editor)
        return;
    const std::optional<canvas::ItemLayout::Entry> entry = itemLayout().find(m_editor->itemId());
    const auto it = std::find_if(m_content.texts.cbegin(), m_content.texts.cend(),
                                 [&](const models::CanvasTextItem& t) { return t.id == m_editor->itemId(); });
    if (!entry || it == m_content.texts.cend())
        return;
    // The layout is in canvas units and the editor is a widget on the surface, so both corners go
    // through the view. The font follows the zoom as well: size 16 at zoom 1.5 is asked for as 24.
    const QRectF field = canvas::textFieldRect(entry->box);
    const QRectF onSurface(m_view.toSurface(field.topLeft()), m_view.toSurface(field.bottomRight()));
    m_editor->setGeometry(onSurface.toAlignedRect());
    m_editor->setLook(it->color, m_colors.textFaint, m_colors.accent,
                      canvas::textItemFont(it->fontSize * m_view.zoom));
}

// Gathers what is shown but not yet stored: the offset and size change of a running drag, and the
// text being typed. The layout lays these over the content, which a drag leaves unchanged until
// the release.
canvas::ItemLive DrawingCanvasSection::itemLive() const
{
    canvas::ItemLive live;
    if (m_itemPress) {
        live.id = m_itemPress->hit.id;
        live.offset = m_itemPress->offset;
        live.resize = m_itemPress->resize;
    }
    if (m_editor) {
        live.editingId = m_editor->itemId();
        live.editingText = m_editor->toPlainText();
    }
    return live;
}

canvas::TextItemEditor* DrawingCanvasSection::textEditor() const { return m_editor.data(); }

canvas::ItemLayout DrawingCanvasSection::itemLayout() const { return canvas::layoutItems(m_content, itemLive()); }

std::optional<canvas::ItemHit> DrawingCanvasSection::itemAt(QPointF surface) const
{
    // Items can be hit only in the edit stage; elsewhere a press passes on as if nothing were
    // there.
    if (m_stage != Stage::edit)
        return std::nullopt;
    return canvas::itemHitAt(m_content, itemLayout(), m_view.toCanvas(surface), m_selecting, m_selectedItemId);
}

// Takes hold of the item under the pointer and returns whether there was one. While m_itemPress is
// set, the recogniser's callbacks go to the item instead of to drawing or panning.
bool DrawingCanvasSection::itemPress(QPointF at)
{
    const std::optional<canvas::ItemHit> hit = itemAt(at);
    if (!hit)
        return false;
    m_itemPress = ItemPressState{*hit, false, false, at, {}, {}};
    if (!m_selecting && isPlaybackPart(hit->part)) {
        // The position along the part, in canvas units: a track starting at 100 and 200 wide,
        // pressed at 150, gives 0.25. The id is looked up in both maps, and a map without it
        // yields null.
        const double fraction = (m_view.toCanvas(at).x() - hit->rect.left()) / hit->rect.width();
        if (canvas::CanvasVideoView* v = m_videos.value(hit->id))
            v->seekFraction(fraction);
        if (canvas::CanvasAudioView* a = m_audios.value(hit->id))
            a->seekFraction(fraction);
    }
    return true;
}

void DrawingCanvasSection::itemDrag(QPointF at)
{
    if (!m_itemPress)
        return;
    ItemPressState& press = *m_itemPress;
    // Surface movement becomes canvas movement, so the item stays under the pointer at any zoom;
    // 30 pixels at zoom 2 move it by 15.
    const QPointF moved = (at - press.last) / m_view.zoom;
    press.last = at;
    const canvas::ItemHit& hit = press.hit;
    // Outside selection mode items stay where they are; a drag can only seek, measured against the
    // part's rectangle as it was at the press.
    if (!m_selecting) {
        if (isPlaybackPart(hit.part)) {
            const double fraction = (m_view.toCanvas(at).x() - hit.rect.left()) / hit.rect.width();
            if (canvas::CanvasVideoView* v = m_videos.value(hit.id))
                v->seekFraction(fraction);
            if (canvas::CanvasAudioView* a = m_audios.value(hit.id))
                a->seekFraction(fraction);
        }
        return;
    }
    const bool movable = hit.part == canvas::ItemPart::body || hit.part == canvas::ItemPart::handle;
    if (!press.moved) {
        press.moved = true;
        if (movable || hit.part == canvas::ItemPart::grip) {
            // The first drag of an unselected item selects it and leaves it in place.
            press.dragging = m_selectedItemId == hit.id;
            if (!press.dragging)
                selectItem(hit.id);
        }
    }
    // Whether the press drags is settled by its first move. An item that had to be selected first
    // stays put until a new press, even if the pointer keeps moving.
    if (!press.dragging)
        return;
    if (hit.part == canvas::ItemPart::grip)
        press.resize += QSizeF(moved.x(), moved.y());
    else if (movable)
        press.offset += moved;
    placeEditor();
    update();
}

void DrawingCanvasSection::itemRelease(bool tapped)
{
    if (!m_itemPress)
        return;
    // The press is taken out before anything else, so a second release finds none and does
    // nothing, and itemLayout below no longer includes the drag's offset.
    const ItemPressState press = *std::exchange(m_itemPress, std::nullopt);
    const canvas::ItemHit& hit = press.hit;
    if (press.dragging) {
        const std::optional<canvas::ItemLayout::Entry> entry = itemLayout().find(hit.id);
        if (hit.part == canvas::ItemPart::grip) {
            const auto kind = canvas::kindOfItem(m_content, hit.id);
            QSizeF shown;
            // The layout is run once more with the size change alone, so the size stored is the
            // one it shows for this drag and not the raw pointer distance.
            for (const auto& e : canvas::layoutItems(m_content, {hit.id, {}, press.resize, {}, {}}).entries)
                if (e.id == hit.id)
                    shown = e.box.size();
            if (kind)
                resizeItem(hit.id, shown);
        } else if (entry) {
            // The entry's box is the item's stored place, as the press is already cleared, so the
            // offset is added exactly once: a left edge at 40 dragged by 15 is stored as 55.
            moveItem(hit.id, {entry->box.left() + press.offset.x(), entry->box.top() + press.offset.y()});
        }
        update();
        return;
    }
    if (!tapped) {
        update();
        return;
    }
    // Buttons act on a completed tap, not on the press, so moving away before letting go leaves
    // them unused.
    switch (hit.part) {
    case canvas::ItemPart::front: bringToFront(hit.id); break;
    case canvas::ItemPart::close: deleteItem(hit.id); break;
    case canvas::ItemPart::badge: editText(hit.id); break;
    case canvas::ItemPart::field: selectItem(hit.id); break;
    case canvas::ItemPart::play:
        if (canvas::CanvasVideoView* v = m_videos.value(hit.id))
            v->toggle();
        if (canvas::CanvasAudioView* a = m_audios.value(hit.id))
            a->toggle();
        break;
    // Pictures and clips answer drags only; the playback parts sought on the press.
    default: break;
    }
    update();
}

void DrawingCanvasSection::publishToolbar()
{
    if (m_stage != Stage::edit || !m_scope)
        return;
    // A snapshot of what the toolbar depends on. changed runs on every pointer step of a gesture,
    // and comparing the snapshot keeps unchanged states from being published each time.
    const Published now{m_tool,
                        m_selecting,
                        m_erasing,
                        m_filled,
                        m_sampling,
                        m_content.paper == models::CanvasPaper::ruled,
                        !m_content.strokes.isEmpty(),
                        !m_content.isEmpty(),
                        m_idle,
                        m_inkWidth,
                        m_ink,
                        int(m_content.artboards.size()),
                        m_content.backgroundColor};
    if (m_published == now)
        return;
    m_published = now;
    state::publishChannelLater(*m_scope, state::canvasToolbarProvider, toolbarController());
}

void DrawingCanvasSection::withdrawToolbar()
{
    // Forgetting the last snapshot makes the next publishToolbar publish even if the state is the
    // same as before the withdrawal.
    m_published.reset();
    if (!m_scope || m_stage != Stage::edit)
        return;
    state::withdrawChannelLater(*m_scope, state::canvasToolbarProvider, m_owner);
    // The shared video player goes too, unless it plays on.
    state::onNextTurn(*m_scope, [](ProviderContainer& c) {
        try {
            c.read(state::activeCanvasVideoProvider.notifier()).releaseIfPaused();
        } catch (const BadState&) {
        }
    });
}

void DrawingCanvasSection::refreshCursor()
{
    if (m_stage == Stage::thumbnail) {
        const QPointF at = mapFromGlobal(QCursor::pos());
        const auto hit = card().hitAt(at);
        const bool takes = hit && (hit->key != s("visibility") || card().onVisibility);
        setCursor(takes ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const QPointF at = mapFromGlobal(QCursor::pos());
    // A held item keeps deciding the cursor, even if the pointer leaves its box during the drag.
    // The pointer is read from QCursor because this is also called when no mouse event is at hand.
    const std::optional<canvas::ItemHit> hit = m_itemPress ? std::optional(m_itemPress->hit) : itemAt(at);
    if (zoomChipRect().contains(at))
        setCursor(Qt::PointingHandCursor);
    else if (hit && hit->part == canvas::ItemPart::grip)
        setCursor(Qt::SizeFDiagCursor);
    else if (hit && (hit->part == canvas::ItemPart::body || hit->part == canvas::ItemPart::handle) && m_selecting)
        setCursor(m_itemPress ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else if (hit && hit->part == canvas::ItemPart::field)
        setCursor(Qt::IBeamCursor);
    else if (hit && hit->part != canvas::ItemPart::body)
        setCursor(Qt::PointingHandCursor);
    else if (m_selecting)
        setCursor(Qt::OpenHandCursor);
    else if (m_erasing)
        setCursor(cellCursor());
    else
        setCursor(Qt::CrossCursor);
}

// ---- events ----

void DrawingCanvasSection::rebuild()
{
    if (!m_scope)
        m_scope = &ProviderScope::of(this);
    m_colors = watch(theme::appColorsProvider);
    // With the snapshot cleared, a rebuild publishes the toolbar again even when none of the
    // compared values changed.
    m_published.reset();
    changed();
}

QSize DrawingCanvasSection::sizeHint() const
{
    if (m_stage == Stage::thumbnail)
        return {int(canvas::CollapsedCanvas::kWidth), int(canvas::CollapsedCanvas::kHeight)};
    return {640, 480};
}

void DrawingCanvasSection::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (m_stage == Stage::thumbnail) {
        // Only remembered here; the release acts if it lands on a part with the same key, so
        // sliding off cancels the click.
        m_cardPressed = event->button() == Qt::LeftButton ? card().hitAt(at) : std::nullopt;
        return;
    }
    markActivity();
    if (event->button() == Qt::LeftButton && zoomChipRect().contains(at)) {
        m_chipPressed = true;
        return;
    }
    // Must come before the recogniser's press, as gestureStart reads m_rightHeld to choose between
    // panning and drawing.
    pointerDown(event->buttons());
    // One button is followed at a time. A second one pressed meanwhile does not reach the
    // recogniser, and its release is skipped in mouseReleaseEvent.
    if (m_trackedButton == Qt::NoButton && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        // Set before the press is passed on, because contactDown looks at it to keep the secondary
        // button from taking hold of items.
        m_trackedButton = event->button();
        m_recogniser.press(0, kindOf(event->device()), {at, event->globalPosition()}, qint64(event->timestamp()));
    }
}

void DrawingCanvasSection::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as its own event.
    mousePressEvent(event);
}

void DrawingCanvasSection::mouseMoveEvent(QMouseEvent* event)
{
    if (m_stage == Stage::edit)
        markActivity();
    if (m_stage == Stage::edit && m_trackedButton != Qt::NoButton)
        m_recogniser.move(0, {event->position(), event->globalPosition()}, qint64(event->timestamp()));
    refreshCursor();
}

void DrawingCanvasSection::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (m_stage == Stage::thumbnail) {
        const std::optional<canvas::CollapsedCanvas::Hit> pressed = std::exchange(m_cardPressed, std::nullopt);
        if (event->button() == Qt::LeftButton && pressed) {
            const canvas::CollapsedCanvas c = card();
            const auto now = c.hitAt(at);
            if (now && now->key == pressed->key)
                c.tap(at);
        }
        return;
    }
    if (std::exchange(m_chipPressed, false)) {
        if (event->button() == Qt::LeftButton && zoomChipRect().contains(at))
            resetView();
        return;
    }
    if (event->button() != m_trackedButton)
        return;
    // The tracked button is cleared only after this call, since tapUp still needs it to tell a
    // secondary click from a tap.
    m_recogniser.release(0, {at, event->globalPosition()}, qint64(event->timestamp()));
    m_trackedButton = Qt::NoButton;
    // Lets go of a press that neither tapUp nor scaleEnd has taken; if one of them has, there is
    // nothing left to do.
    itemRelease(false);
    refreshCursor();
}

void DrawingCanvasSection::wheelEvent(QWheelEvent* event)
{
    if (m_stage != Stage::edit) {
        // Ignoring the wheel lets it travel on to the parent, so a surrounding scroll area can
        // still scroll over the thumbnail.
        event->ignore();
        return;
    }
    scrollAt(event->position(), PointerRecogniser::scrollPixels(event).y());
    event->accept();
}

bool DrawingCanvasSection::handleTouch(QEvent* event)
{
    if (event->type() == QEvent::TouchCancel) {
        m_recogniser.cancel();
        return true;
    }
    auto* touch = static_cast<QTouchEvent*>(event);
    const qint64 ms = qint64(touch->timestamp());
    // One touch event can carry several fingers in different states, so each is passed on under
    // its own id. Stationary ones fall to the default case and are skipped.
    for (const QEventPoint& point : touch->points()) {
        const GesturePoint at{point.position(), point.globalPosition()};
        switch (point.state()) {
        case QEventPoint::Pressed: m_recogniser.press(point.id(), PointerKind::touch, at, ms); break;
        case QEventPoint::Updated: m_recogniser.move(point.id(), at, ms); break;
        case QEventPoint::Released: m_recogniser.release(point.id(), at, ms); break;
        default: break;
        }
    }
    return true;
}

bool DrawingCanvasSection::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (m_stage != Stage::edit)
            break;
        // Qt sends the updates and the end of a touch only to a widget that accepted its
        // beginning.
        event->accept();
        markActivity();
        return handleTouch(event);
    case QEvent::NativeGesture:
        if (m_stage == Stage::edit) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            markActivity();
            if (const std::optional<double> scale = PointerRecogniser::nativeZoomScale(gesture)) {
                scaleSignalAt(gesture->position(), *scale);
                return true;
            }
        }
        break;
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        QRectF area;
        if (m_stage == Stage::thumbnail) {
            if (const auto hit = card().hitAt(help->pos()); hit && !hit->tooltip.isEmpty()) {
                tip = hit->tooltip;
                area = hit->rect;
            }
        } else if (zoomChipRect().contains(help->pos())) {
            tip = s("Reset zoom and pan");
            area = zoomChipRect();
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // With the area given, Qt hides the tip once the pointer leaves that part, not only
            // when it leaves the widget.
            QToolTip::showText(help->globalPos(), tip, this, area.toAlignedRect());
        }
        return true;
    }
    case QEvent::Leave:
        if (m_stage == Stage::thumbnail)
            setCursor(Qt::ArrowCursor);
        break;
    default: break;
    }
    return ConsumerWidget::event(event);
}

// ---- the recogniser's listener ----

void DrawingCanvasSection::contactDown(PointerKind, const GesturePoint& at)
{
    // A further finger during a tracked gesture changes neither the starting point nor the item
    // held by the first one.
    if (m_recogniser.tracking())
        return;
    m_downAt = at.local;
    // The secondary button pans over items too.
    if (m_trackedButton != Qt::RightButton)
        itemPress(at.local);
}

void DrawingCanvasSection::contactUp() { pointerUp(); }

void DrawingCanvasSection::contactCancel()
{
    pointerUp();
    m_trackedButton = Qt::NoButton;
    // The press is dropped without a release, so the drag's offset is not stored and the item
    // shows at its old place again.
    m_itemPress.reset();
    update();
}

void DrawingCanvasSection::tapUp(const GesturePoint& at)
{
    // Taps are the primary button's (and a finger's); the secondary one only pans.
    if (m_trackedButton == Qt::RightButton)
        return;
    // A held item takes the tap first; the eraser and the clearing of the selection get only taps
    // on bare canvas.
    if (m_itemPress) {
        itemRelease(true);
        return;
    }
    if (m_erasing && !m_selecting)
        tapDown(at.local);
    else if (m_selecting)
        tap(at.local);
}

void DrawingCanvasSection::scaleStart(const ScaleDetails& details)
{
    if (m_itemPress) {
        if (details.pointers == 1) {
            // The press recorded where the pointer went down, so this first step includes the
            // distance covered before the drag was recognised: down at 100, recognised at 118,
            // moves by 18.
            itemDrag(details.focal.local);
            return;
        }
        // A second finger: the press on the item becomes a pinch of the canvas.
        m_itemPress.reset();
    }
    // A one-pointer drag starts where the pointer went down, not where it
    // passed the slop.
    gestureStart(details.pointers == 1 ? m_downAt : details.focal.local, details.pointers);
}

void DrawingCanvasSection::scaleUpdate(const ScaleDetails& details)
{
    if (m_itemPress) {
        itemDrag(details.focal.local);
        return;
    }
    gestureUpdate(details.focal.local, details.scale, details.pointers);
}

void DrawingCanvasSection::scaleEnd(QPointF)
{
    if (m_itemPress) {
        itemRelease(false);
        return;
    }
    gestureEnd();
}

} // namespace tavrin::widgets
