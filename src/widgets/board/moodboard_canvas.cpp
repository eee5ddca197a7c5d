/*
 * Draws the moodboard and turns pointer, wheel and pinch input into selections, drags, view
 * changes and repository writes. Stream data enters through rebuild(), pan and zoom through
 * viewChanged(), which repaints without rebuilding. A recogniser reports taps and drags:
 * panStart() picks a mode, panUpdate() adds up the movement, endDrag() writes the result once.
 * Until then the stored items stay untouched and live() lays the drag over them for painting.
 * Strings and cards are kept as an image, so a change to their look that the image's key does not
 * hold has to raise m_layerVersion.
 */
#include "widgets/board/moodboard_canvas.h"

#include "models/board/board_connection.h"
#include "models/board/board_item.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/async.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "widgets/board/board_chrome.h"
#include "widgets/board/board_item_editor.h"
#include "widgets/board/board_item_view.h"
#include "widgets/board/board_pictures.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace tavrin::widgets::board {

using data::BoardItem;
using models::BoardItemKind;
using models::BoardSize;
using models::CanvasPoint;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Both the double tap and syncEditor() ask this, so a kind that can enter editing is also one that
// gets an editor.
bool editsText(const BoardItem& item)
{
    const BoardItemKind kind = models::BoardItemX::itemKind(item);
    return kind == BoardItemKind::note || kind == BoardItemKind::comment || kind == BoardItemKind::section;
}

// On macOS Qt reports Command as Control and the Control key as Meta, so testing both accepts
// either key there.
bool ctrlOrMeta(Qt::KeyboardModifiers m) { return m.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier); }

CanvasPoint plus(CanvasPoint a, CanvasPoint b) { return {a.x + b.x, a.y + b.y}; }

} // namespace

MoodboardCanvas::MoodboardCanvas(QWidget* parent)
    : ConsumerWidget(parent), m_recogniser(*this), m_pictures(new BoardPictures(this))
{
    setObjectName(s("MoodboardCanvas"));
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // Qt no longer clears the widget before a paint, so paintEvent() has to cover the whole area
    // itself, beginning with the grid's background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_pictures, &BoardPictures::arrived, this, [this] {
        // The kept image still shows the card without its picture; raising the version makes the
        // next paint draw it again.
        ++m_layerVersion;
        update();
    });
    // Pan and zoom change the view state many times a second: they repaint
    // without rebuilding what the streams gave.
    listen(state::moodboardControllerProvider,
           [this](const state::MoodboardState& next) { viewChanged(next); });
    m_view = read(state::moodboardControllerProvider);
    // The destructor tests this before it finishes an open editor, because finishing saves through
    // the providers.
    m_scope = &ProviderScope::of(this);
}

MoodboardCanvas::~MoodboardCanvas()
{
    // An edit in progress is stored before the canvas goes, while the
    // holders are still there to take it.
    if (m_editor && m_scope)
        m_editor->finish();
}

state::MoodboardController& MoodboardCanvas::controller()
{
    return container().read(state::moodboardControllerProvider.notifier());
}

void MoodboardCanvas::rebuild()
{
    m_openTask = watch(state::openBoardBlockProvider);
    m_colors = watch(theme::appColorsProvider);
    const auto items = watch(state::boardItemsProvider);
    const QList<BoardItem> nextItems = items.hasValue() ? items.value() : QList<BoardItem>();
    // QList shares its data, so the same address and size mean the same list, and a rebuild caused
    // by another provider skips the sorting and hashing. m_items holds on to the old data, so its
    // address cannot be reused by a new list.
    if (nextItems.constData() != m_items.constData() || nextItems.size() != m_items.size()) {
        m_items = nextItems;
        m_drawOrder = models::stackedForDrawing(m_items);
        m_byId.clear();
        m_byId.reserve(m_items.size());
        for (const BoardItem& item : m_items)
            m_byId.insert(item.id, item);
    }
    const auto connections = watch(state::boardConnectionsProvider);
    m_connections = connections.hasValue() ? connections.value() : QList<data::BoardConnection>();
    // Cleared first, so that closing the task or losing its row leaves no pages or background
    // colour of the previous board.
    m_layout.reset();
    if (m_openTask) {
        const auto row = watch(state::blockStreamProvider(*m_openTask));
        // Two tests: the stream may not have delivered yet, and a delivered value may itself be
        // empty.
        if (row.hasValue() && row.value())
            m_layout = models::TaskBlockX::boardLayout(*row.value());
    }
    m_tasks.clear();
    for (const BoardItem& item : m_items) {
        // A task card's content is the id of its task. Several cards can show one task, which then
        // needs one entry. A task whose stream has not delivered is left out of the map, and its
        // card is painted without a row.
        if (models::BoardItemX::itemKind(item) != BoardItemKind::task || m_tasks.contains(item.content))
            continue;
        const auto row = watch(state::blockStreamProvider(item.content));
        if (row.hasValue())
            m_tasks.insert(item.content, row.value());
    }
    m_playing = watch(state::boardAudioProvider);
    // Read, not watched: watching would run this whole method for each step of a pan or zoom. The
    // listener set up in the constructor brings the changes.
    m_view = read(state::moodboardControllerProvider);
    ++m_layerVersion;
    // A card deleted elsewhere while dragged is not written; the drag ends.
    if ((m_mode == DragMode::move || m_mode == DragMode::resize) && !m_byId.contains(m_dragId))
        resetDrag();
    // This has to follow the check above, since it builds m_liveById from the new m_byId and the
    // drag that is still valid.
    refreshLive();
    fitOnce();
    syncEditor();
    update();
}

void MoodboardCanvas::viewChanged(const state::MoodboardState& next)
{
    // m_layerVersion stays as it is: the kept image's key holds the scale, the selected connection
    // and the edited card, and a mere pan can reuse the image. The editor is a widget of its own
    // and has to be moved along with the view.
    m_view = next;
    syncEditor();
    update();
}

void MoodboardCanvas::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    controller().setViewSize({double(width()), double(height())});
    fitOnce();
}

void MoodboardCanvas::fitOnce()
{
    // Called from both rebuild() and resizeEvent(), because items and a usable size can come in
    // either order. An empty board does not use up the one fit; after it, new items leave the view
    // where the user put it.
    if (m_fitted || m_items.isEmpty() || width() <= 0 || height() <= 0)
        return;
    m_fitted = true;
    controller().setViewSize({double(width()), double(height())});
    // Never enlarged past 100 %: a board's first small note would fill the
    // view at the largest zoom.
    controller().fitTo(models::visualContentBounds(m_items), 1.0);
}

CanvasPoint MoodboardCanvas::toBoard(QPointF screen)
{
    // The controller's own state: a change may not have reached m_view yet.
    return controller().state().viewport.screenToBoard({screen.x(), screen.y()});
}

std::optional<BoardItem> MoodboardCanvas::itemUnder(QPointF screen)
{
    return models::itemAt(m_items, toBoard(screen));
}

bool MoodboardCanvas::snapping() const
{
    // Holding Alt turns snapping off. The modifiers are refreshed with each mouse move and
    // release, so Alt can change during a drag and its state at the release decides what is
    // stored.
    return !m_modifiers.testFlag(Qt::AltModifier);
}

void MoodboardCanvas::selectWithGroup(const BoardItem& item)
{
    const QList<BoardItem> members = models::groupMembers(m_items, item);
    // Fewer than two members means there is no group to select, so the card is selected alone.
    if (members.size() >= 2) {
        QStringList ids;
        for (const BoardItem& m : members)
            ids.append(m.id);
        controller().selectItems(ids);
    } else {
        controller().selectItem(item.id);
    }
}

void MoodboardCanvas::bringToFront(const QString& id)
{
    const auto repo = read(state::taskRepositoryProvider);
    fireAndLog(s("bringing a board card to the front"), repo->bringBoardItemToFront(id));
}

// ---- taps ----

void MoodboardCanvas::tapDown(QPointF at, qint64 ms, Qt::KeyboardModifiers modifiers)
{
    // The order of the checks matters: connecting takes over every tap, then comes the double tap,
    // then empty space, the toggle with Ctrl, and last the plain selection.
    m_modifiers = modifiers;
    const state::MoodboardState now = controller().state();
    const std::optional<BoardItem> hit = itemUnder(at);
    // Returning before m_lastTap is set keeps connecting taps from becoming the first half of a
    // later double tap.
    if (now.connecting) {
        connectTap(hit);
        return;
    }
    const std::optional<TapPress> previous = m_lastTap;
    m_lastTap = TapPress{ms, at};
    if (hit && isDoubleClick(previous, *m_lastTap)) {
        // Forgotten after a double tap, so a quick third tap starts a new pair instead of forming
        // a second double tap with this one.
        m_lastTap.reset();
        if (editsText(*hit))
            controller().beginEditing(hit->id);
        else
            selectWithGroup(*hit);
        return;
    }
    if (!hit) {
        // Dividing by the scale keeps the reach the same on screen: at scale 0.5 the tolerance in
        // board units is twice kConnectionHitPx.
        const double tolerance = kConnectionHitPx / now.viewport.scale;
        const auto connection = models::connectionAt(m_connections, m_byId, toBoard(at), tolerance);
        if (connection)
            controller().selectConnection(connection->id);
        else
            controller().clearSelection();
        return;
    }
    if (ctrlOrMeta(modifiers)) {
        controller().toggleItemSelection(hit->id);
        return;
    }
    // A card inside a larger selection is left to tapUp(), which narrows the selection to it or
    // its group.
    if (now.selectedItemIds.size() > 1 && now.selectedItemIds.contains(hit->id))
        return;
    selectWithGroup(*hit);
    bringToFront(hit->id);
}

void MoodboardCanvas::tapUp(QPointF at, Qt::KeyboardModifiers modifiers)
{
    m_modifiers = modifiers;
    const state::MoodboardState now = controller().state();
    // Without the modifier test, the card tapDown() has just added to a selection would at once
    // become the whole selection.
    if (now.connecting || ctrlOrMeta(modifiers))
        return;
    const std::optional<BoardItem> hit = itemUnder(at);
    if (!hit || now.selectedItemIds.size() <= 1 || !now.selectedItemIds.contains(hit->id))
        return;
    selectWithGroup(*hit);
    bringToFront(hit->id);
}

void MoodboardCanvas::connectTap(const std::optional<BoardItem>& item)
{
    const state::MoodboardState now = controller().state();
    // Empty space drops the chosen start, the first card becomes the start, and the second card
    // writes the connection and clears the start for the next pair.
    if (!item) {
        controller().setConnectFrom(std::nullopt);
        return;
    }
    if (!now.connectFrom) {
        controller().setConnectFrom(item->id);
        return;
    }
    const auto repo = read(state::taskRepositoryProvider);
    fireAndLog(s("connecting board cards"), repo->connectBoardItems(*now.connectFrom, item->id));
    controller().setConnectFrom(std::nullopt);
}

// ---- drags ----

void MoodboardCanvas::panStart(QPointF at, Qt::KeyboardModifiers modifiers)
{
    m_modifiers = modifiers;
    // Movement is added to m_delta, so leftovers of an earlier drag would shift this one. Clearing
    // the mode also makes artboards() below return the stored page positions.
    resetDrag();
    // A copy: selectWithGroup() below changes the controller's selection, while the choices here
    // rest on the state at the start of the drag.
    const state::MoodboardState now = controller().state();
    const CanvasPoint board = toBoard(at);
    std::optional<qsizetype> tag;
    const QList<models::Artboard> pages = artboards();
    if (m_openTask && !pages.isEmpty())
        tag = artboardTagAt(pages, now.viewport, at);
    const DragStart start = dragStartFor(m_items, now.selectedItemIds, now.connecting, board, now.viewport.scale,
                                         tag.has_value(), modifiers.testFlag(Qt::ShiftModifier));
    m_mode = start.mode;
    switch (start.mode) {
    case DragMode::resize: {
        const BoardItem& item = m_byId[start.itemId];
        m_dragId = item.id;
        m_originSize = {item.width, item.height};
        break;
    }
    case DragMode::move: {
        // Copied out of the map, since selecting and raising the card may bring new data that
        // replaces m_byId while the item is in use.
        const BoardItem item = m_byId.value(start.itemId);
        m_dragId = item.id;
        m_originPos = {item.x, item.y};
        selectWithGroup(item);
        bringToFront(item.id);
        break;
    }
    case DragMode::moveGroup:
        m_dragId = start.itemId;
        for (const BoardItem& item : groupDragItems(m_items, now.selectedItemIds))
            m_groupOrigins.insert(item.id, {item.x, item.y});
        break;
    case DragMode::moveArtboard: {
        // tag is an index into this same pages list and is read unchecked, so dragStartFor() may
        // answer moveArtboard only when told that a tag was hit.
        const models::Artboard& page = pages.at(*tag);
        m_artboardId = page.id;
        m_originPos = page.position;
        break;
    }
    case DragMode::marquee:
        // Kept in board units, so the corner stays at its place on the board whatever the view
        // does.
        m_marqueeStart = board;
        m_marqueeEnd = board;
        break;
    case DragMode::pan:
    case DragMode::none: break;
    }
    refreshLive();
    update();
}

void MoodboardCanvas::panUpdate(QPointF delta, QPointF at, Qt::KeyboardModifiers modifiers)
{
    m_modifiers = modifiers;
    switch (m_mode) {
    // Panning works in screen pixels, so the delta goes through undivided. It returns early
    // because the controller's change repaints through viewChanged().
    case DragMode::pan: controller().panBy({delta.x(), delta.y()}); return;
    case DragMode::marquee: m_marqueeEnd = toBoard(at); break;
    case DragMode::move:
    case DragMode::resize:
    case DragMode::moveGroup:
    case DragMode::moveArtboard: {
        const double scale = controller().state().viewport.scale;
        // Screen pixels become board units: 30 px at scale 0.5 are 60 units. The sum stays
        // unsnapped and is added to the origin each time, so rounding does not build up from step
        // to step.
        m_delta = plus(m_delta, {delta.x() / scale, delta.y() / scale});
        refreshLive();
        break;
    }
    case DragMode::none: return;
    }
    update();
}

void MoodboardCanvas::endDrag(Qt::KeyboardModifiers modifiers)
{
    m_modifiers = modifiers;
    const auto repo = read(state::taskRepositoryProvider);
    // A drag that ends exactly where it began writes nothing.
    const bool moved = m_delta.x != 0 || m_delta.y != 0;
    switch (m_mode) {
    case DragMode::marquee:
        if (m_marqueeStart && m_marqueeEnd)
            controller().selectItems(marqueeSelection(m_items, *m_marqueeStart, *m_marqueeEnd));
        break;
    case DragMode::moveGroup:
        if (!m_groupOrigins.isEmpty() && moved) {
            QHash<QString, CanvasPoint> positions;
            for (auto it = m_groupOrigins.cbegin(); it != m_groupOrigins.cend(); ++it)
                positions.insert(it.key(), snapOffset(plus(it.value(), m_delta), snapping()));
            const QString label = s("Move ") + QString::number(positions.size()) + s(" items");
            fireAndLog(s("moving board cards"), repo->moveBoardItems(std::move(positions), label));
        }
        break;
    case DragMode::moveArtboard:
        if (m_openTask && !m_artboardId.isEmpty() && moved) {
            // The id and position are captured by value: resetDrag() below clears the members, and
            // the edit may run after that.
            const QString id = m_artboardId;
            const CanvasPoint to = snapOffset(plus(m_originPos, m_delta), snapping());
            // Read and written in one transaction: a page added meanwhile stays.
            fireAndLog(s("moving a board page"),
                       repo->editBoardLayout(*m_openTask, [id, to](const models::BoardLayout& stored) {
                           models::BoardLayout out = stored;
                           // If the page was removed in the meantime nothing matches, and it is
                           // not brought back.
                           for (models::Artboard& page : out.artboards)
                               if (page.id == id)
                                   page.position = to;
                           return out;
                       }));
        }
        break;
    case DragMode::move:
        if (m_byId.contains(m_dragId) && moved)
            fireAndLog(s("moving a board card"),
                       repo->moveBoardItem(m_dragId, snapOffset(plus(m_originPos, m_delta), snapping())));
        break;
    case DragMode::resize:
        if (m_byId.contains(m_dragId) && moved) {
            // The pointer's movement is added to the size at the start: 200 x 100 moved by (40,
            // -10) gives 240 x 90 before snapping.
            const BoardSize size =
                snapSize({m_originSize.width + m_delta.x, m_originSize.height + m_delta.y}, snapping());
            fireAndLog(s("resizing a board card"),
                       repo->resizeBoardItem(m_dragId, size, models::BoardItemX::itemKind(m_byId[m_dragId])));
        }
        break;
    case DragMode::pan:
    case DragMode::none: break;
    }
    // Clearing follows the writes, which read the origin and the delta. From here on live()
    // returns the stored cards again, and a moved card gets its new place from the stream.
    resetDrag();
    refreshLive();
    update();
}

void MoodboardCanvas::resetDrag()
{
    // This leaves m_liveById as it was, with the dragged values still in it, so a refreshLive()
    // has to follow, as it does in each caller here.
    m_mode = DragMode::none;
    m_dragId.clear();
    m_artboardId.clear();
    m_originPos = {};
    m_originSize = {};
    m_delta = {};
    m_groupOrigins.clear();
    m_marqueeStart.reset();
    m_marqueeEnd.reset();
}

// ---- wheel and hover ----

void MoodboardCanvas::scroll(QPointF at, QPointF pixels, Qt::KeyboardModifiers modifiers)
{
    // Zooming keeps to the point under the pointer. A plain scroll moves the view by the negated
    // pixels: (0, 30) becomes a pan of (0, -30).
    if (ctrlOrMeta(modifiers))
        controller().zoomAt({at.x(), at.y()}, wheelZoomFactor(pixels));
    else
        controller().panBy({-pixels.x(), -pixels.y()});
}

void MoodboardCanvas::hover(QPointF at)
{
    const state::MoodboardState& now = m_view;
    // Moves are passed on only while a string hangs from a chosen card; otherwise each one would
    // change the state and repaint. The cursor is stored in screen pixels, unlike the board point
    // the string starts from.
    if (now.connecting && now.connectFrom)
        controller().setCursor(CanvasPoint{at.x(), at.y()});
}

// ---- live values ----

BoardItem MoodboardCanvas::live(const BoardItem& stored) const
{
    // The positions and sizes here use the same origin, delta and snapping as endDrag(). If the
    // two differed, a card would jump when dropped.
    switch (m_mode) {
    case DragMode::move:
        if (stored.id == m_dragId) {
            BoardItem out = stored;
            const CanvasPoint p = snapOffset(plus(m_originPos, m_delta), snapping());
            out.x = p.x;
            out.y = p.y;
            return out;
        }
        break;
    case DragMode::resize:
        if (stored.id == m_dragId) {
            BoardItem out = stored;
            const BoardSize size =
                snapSize({m_originSize.width + m_delta.x, m_originSize.height + m_delta.y}, snapping());
            out.width = size.width;
            out.height = size.height;
            return out;
        }
        break;
    case DragMode::moveGroup: {
        const auto it = m_groupOrigins.constFind(stored.id);
        if (it != m_groupOrigins.constEnd()) {
            BoardItem out = stored;
            const CanvasPoint p = snapOffset(plus(*it, m_delta), snapping());
            out.x = p.x;
            out.y = p.y;
            return out;
        }
        break;
    }
    default: break;
    }
    return stored;
}

void MoodboardCanvas::refreshLive()
{
    ++m_layerVersion;
    // A new map object each time, so the string layer sees the change.
    m_liveById = m_byId;
    // Outside a drag the two maps go on sharing their data. The non-const find() gives m_liveById
    // its own copy, so m_byId keeps the stored values.
    if (m_mode == DragMode::move || m_mode == DragMode::resize) {
        const auto it = m_liveById.find(m_dragId);
        if (it != m_liveById.end())
            *it = live(*it);
    } else if (m_mode == DragMode::moveGroup) {
        for (auto g = m_groupOrigins.cbegin(); g != m_groupOrigins.cend(); ++g) {
            const auto it = m_liveById.find(g.key());
            // A member deleted during the drag has an origin but no card any more, and is passed
            // over.
            if (it != m_liveById.end())
                *it = live(*it);
        }
    }
}

QList<BoardItem> MoodboardCanvas::liveItems() const
{
    QList<BoardItem> out;
    out.reserve(m_items.size());
    for (const BoardItem& item : m_items)
        out.append(live(item));
    return out;
}

QList<models::Artboard> MoodboardCanvas::artboards() const
{
    if (!m_openTask || !m_layout)
        return {};
    // A copy, so the dragged position laid over one page below does not reach the stored layout.
    QList<models::Artboard> pages = m_layout->artboards;
    if (m_mode == DragMode::moveArtboard)
        for (models::Artboard& page : pages)
            if (page.id == m_artboardId)
                page.position = snapOffset(plus(m_originPos, m_delta), snapping());
    return pages;
}

// ---- the live editor ----

void MoodboardCanvas::syncEditor()
{
    const std::optional<QString>& editing = m_view.editingId;
    // The editor goes when editing has ended, has moved to another card, or its card is no longer
    // on the board.
    if (m_editor && (!editing || *editing != m_editor->itemId() || !m_byId.contains(m_editor->itemId()))) {
        BoardItemEditor* gone = m_editor;
        // Cleared before finish(), because saving can end the edit, which changes the view state
        // and leads back into this method. With the pointer still set, the same editor would be
        // closed twice.
        m_editor = nullptr;
        gone->finish();
        gone->hide();
        // Deleted later, not at once, since this can run from within a call the editor itself
        // made.
        gone->deleteLater();
    }
    if (!editing)
        return;
    const auto it = m_byId.constFind(*editing);
    if (it == m_byId.constEnd() || !editsText(*it))
        return;
    if (!m_editor) {
        const QString id = it->id;
        const bool section = models::BoardItemX::itemKind(*it) == BoardItemKind::section;
        m_editor = new BoardItemEditor(
            *it, m_colors, [this, id, section](const QString& text) { saveEditorText(id, section, text); }, this);
        m_editor->place(live(*it), m_view.viewport);
        m_editor->takeFocus();
        return;
    }
    // An editor that is already open is only moved to follow its card and the view; making it anew
    // would start from the stored text and lose what was typed.
    m_editor->place(live(*it), m_view.viewport);
}

void MoodboardCanvas::saveEditorText(const QString& itemId, bool section, const QString& text)
{
    const auto repo = read(state::taskRepositoryProvider);
    if (section) {
        // A section keeps its text in the label and the other kinds in the content. " Ideas " is
        // stored as "Ideas", and a blank label becomes "Section"; the text of notes and comments
        // is stored untrimmed.
        const QString label = text.trimmed().isEmpty() ? s("Section") : text.trimmed();
        fireAndLog(s("saving a section's label"), repo->setBoardItemText(itemId, std::nullopt, label));
    } else {
        fireAndLog(s("saving a board card's text"), repo->setBoardItemText(itemId, text));
    }
    // Only this card's edit ends: another card may be edited by now.
    state::MoodboardController& c = controller();
    if (c.state().editingId == itemId)
        c.endEditing();
}

// ---- painting ----

void MoodboardCanvas::paintLayer(QPainter& p, const models::BoardViewport& vp, const QRectF& viewRect)
{
    // Strings are painted before the cards, so cards cover them. They look up their ends in
    // m_liveById and so follow a card while it is dragged.
    ConnectionPainter strings;
    strings.connections = &m_connections;
    strings.items = &m_liveById;
    strings.viewport = vp;
    strings.cord = theme::withOpacity(m_colors.textFaint, 0.55);
    strings.accent = theme::color(m_colors.accent);
    strings.labelText = theme::color(m_colors.textMuted);
    strings.labelFill = theme::color(m_colors.surfaceRaised);
    strings.selectedId = m_view.selectedConnectionId;
    if (m_view.connectFrom) {
        const auto from = m_liveById.constFind(*m_view.connectFrom);
        if (from != m_liveById.constEnd())
            strings.pendingStart = models::BoardItemX::rect(*from).center();
    }
    if (m_view.cursor)
        strings.cursor = QPointF(m_view.cursor->x, m_view.cursor->y);
    strings.paint(p);

    for (const BoardItem& stored : m_drawOrder) {
        const BoardItem item = live(stored);
        const models::BoardRect visual = models::BoardItemX::visualRect(item);
        const CanvasPoint tl = vp.boardToScreen({visual.left, visual.top});
        const QRectF onScreen(tl.x, tl.y, visual.width() * vp.scale, visual.height() * vp.scale);
        // Cards outside viewRect cost no more than this test; for the kept image that rectangle
        // includes its margin. A position that is not finite is skipped before it reaches the
        // painter's transform.
        if (!onScreen.intersects(viewRect) || !std::isfinite(tl.x) || !std::isfinite(tl.y))
            continue;
        p.save();
        const CanvasPoint at = vp.boardToScreen({item.x, item.y});
        // After this move and scaling the painter works in board units with the card's corner at
        // the origin, so the card is drawn the same way at any zoom.
        p.translate(at.x, at.y);
        p.scale(vp.scale, vp.scale);
        if (item.angle != 0) {
            // Rotation goes about the card's centre: move there, turn, move back. The angle is in
            // radians and QPainter wants degrees, so pi / 2 becomes 90.
            p.translate(item.width / 2, item.height / 2);
            p.rotate(item.angle * 180 / std::numbers::pi);
            p.translate(-item.width / 2, -item.height / 2);
        }
        BoardItemView view(item, m_colors);
        const bool editing = m_editor && m_editor->itemId() == item.id;
        view.editing(editing);
        switch (models::BoardItemX::itemKind(item)) {
        case BoardItemKind::task: {
            const auto row = m_tasks.constFind(item.content);
            if (row != m_tasks.constEnd())
                view.task(*row);
            break;
        }
        case BoardItemKind::file: view.playing(m_playing == item.id); break;
        case BoardItemKind::image: view.picture(m_pictures->picture(item.content)); break;
        default: break;
        }
        view.paint(p);
        p.restore();
    }

}

void MoodboardCanvas::paintLayerCached(QPainter& p, const models::BoardViewport& vp, QSizeF size)
{
    // Half a view of margin on every side, in whole pixels.
    const double mx = std::floor(size.width() / 2);
    const double my = std::floor(size.height() / 2);
    // The offset is left out of the key on purpose: a pan changes nothing in the image, and the
    // covered test finds out when it no longer fills the view.
    const LayerKey key{m_layerVersion, vp.scale, m_view.selectedConnectionId, m_view.editingId, size, devicePixelRatioF()};
    // A view of 1000 x 800 has margins of 500 and 400 and an image of 2000 x 1600, so it can pan
    // 500 px sideways before the image is drawn again.
    const CanvasPoint corner = vp.boardToScreen(m_layerOrigin);
    const QRectF covered(corner.x, corner.y, size.width() + 2 * mx, size.height() + 2 * my);
    if (m_layer.isNull() || !(m_layerKey == key) || !covered.contains(QRectF(QPointF(), size))) {
        const double dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size.width() + 2 * mx, size.height() + 2 * my) * dpr).toSize();
        // Above 40 million pixels, 160 MB at four bytes each, the view is painted directly. A 3840
        // x 2160 view makes 33 million at ratio 1 but 133 million at ratio 2. The product is taken
        // in 64 bits so it cannot overflow.
        if (pixels.width() * qint64(pixels.height()) > 40'000'000 || pixels.isEmpty())
            return paintLayer(p, vp, QRectF(QPointF(), size));
        if (m_layer.size() != pixels)
            m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(dpr);
        // The image is reused while its size stays the same, so the last drawing has to be wiped
        // first.
        m_layer.fill(Qt::transparent);
        models::BoardViewport shifted = vp;
        // Moves the drawing by the margin, so the view's top left corner lies at (mx, my) in the
        // image.
        shifted.offset = {vp.offset.x + mx, vp.offset.y + my};
        QPainter layer(&m_layer);
        layer.setRenderHints(p.renderHints());
        paintLayer(layer, shifted, QRectF(0, 0, size.width() + 2 * mx, size.height() + 2 * my));
        // The board point at the image's corner, which lies at (-mx, -my) on screen. With mx 500,
        // offset 100 and scale 2 it is (-500 - 100) / 2 = -300. Later pans map it back to the
        // screen to place the image.
        m_layerOrigin = {(-mx - vp.offset.x) / vp.scale, (-my - vp.offset.y) / vp.scale};
        m_layerKey = key;
        // Worked out anew, because corner above came from the previous origin.
        const CanvasPoint at = vp.boardToScreen(m_layerOrigin);
        p.drawImage(QPointF(at.x, at.y), m_layer);
        return;
    }
    p.drawImage(QPointF(corner.x, corner.y), m_layer);
}

void MoodboardCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QSizeF size = this->size();
    const models::BoardViewport& vp = m_view.viewport;
    p.setClipRect(rect());

    BoardGridPainter grid;
    grid.viewport = vp;
    grid.dot = theme::withOpacity(m_colors.textFaint, 0.18);
    // The open task's board may have a background colour of its own; without one the theme's is
    // used.
    grid.background = theme::color(m_layout && m_layout->backgroundColor ? *m_layout->backgroundColor : m_colors.background);
    grid.lines = m_mode == DragMode::move || m_mode == DragMode::resize || m_mode == DragMode::moveArtboard;
    grid.line = theme::withOpacity(m_colors.accent, 0.16);
    grid.paint(p, size);

    const QList<models::Artboard> pages = artboards();
    if (!pages.isEmpty()) {
        BoardArtboardPainter paper;
        paper.artboards = &pages;
        paper.viewport = vp;
        const quint32 back = m_layout && m_layout->backgroundColor ? *m_layout->backgroundColor : m_colors.background;
        paper.fill = theme::color(theme::blend(back, m_colors.surface, 0.55));
        paper.border = theme::withOpacity(m_colors.accent, 0.5);
        paper.innerGrid = theme::withOpacity(m_colors.textFaint, 0.14);
        paper.label = theme::color(m_colors.textFaint);
        paper.paint(p, size);
    }

    // Strings and cards come from one drawing kept while the view only
    // moves: a pan copies it. Drags and connecting draw them afresh.
    // While the scale changes frame by frame (a pinch, a wheel zoom) a
    // drawing of four views would cost more than the view itself.
    const bool zooming = std::exchange(m_lastScale, vp.scale) != vp.scale;
    // A pan counts as still, since it changes only the offset. A pending string and the cursor are
    // not part of the image's key, so they must not be drawn into it.
    const bool still = (m_mode == DragMode::none || m_mode == DragMode::pan) && !m_view.connectFrom && !m_view.cursor;
    if (still && !zooming)
        paintLayerCached(p, vp, size);
    else
        paintLayer(p, vp, QRectF(QPointF(), size));

    // Outlines are painted on top of the layer and not into it, so a change of the selected cards
    // does not cost a new image. Ids without a card on the board are passed over.
    const QStringList& selected = m_view.selectedItemIds;
    if (selected.size() >= 2) {
        for (const QString& id : selected) {
            const auto it = m_liveById.constFind(id);
            if (it != m_liveById.constEnd())
                paintMultiSelectionOutline(p, screenRect(*it, vp), m_colors);
        }
    } else if (selected.size() == 1) {
        const auto it = m_liveById.constFind(selected.first());
        if (it != m_liveById.constEnd())
            paintSelectionChrome(p, screenRect(*it, vp), m_colors);
    }
    if (m_mode == DragMode::marquee && m_marqueeStart && m_marqueeEnd) {
        const CanvasPoint a = vp.boardToScreen(*m_marqueeStart);
        const CanvasPoint b = vp.boardToScreen(*m_marqueeEnd);
        paintMarquee(p, QPointF(a.x, a.y), QPointF(b.x, b.y), m_colors);
    }
    if (m_items.isEmpty())
        paintEmptyBoardHint(p, size, m_colors);
    if (const auto badge = zoomBadgeText(vp.scale))
        paintZoomBadge(p, size, *badge, m_colors);
}

// ---- pointer routing ----

void MoodboardCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    m_modifiers = event->modifiers();
    // Set before press(), because contactDown() takes the time of the press from here.
    m_eventMs = qint64(event->timestamp());
    m_recogniser.press(0, PointerKind::mouse, {event->position(), event->globalPosition()}, m_eventMs);
}

void MoodboardCanvas::mouseMoveEvent(QMouseEvent* event)
{
    m_modifiers = event->modifiers();
    // Moves without a pressed button arrive too, because the constructor turns mouse tracking on;
    // they go to hover().
    if (m_recogniser.tracking())
        m_recogniser.move(0, {event->position(), event->globalPosition()}, qint64(event->timestamp()));
    else
        hover(event->position());
}

void MoodboardCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_modifiers = event->modifiers();
    m_recogniser.release(0, {event->position(), event->globalPosition()}, qint64(event->timestamp()));
}

void MoodboardCanvas::wheelEvent(QWheelEvent* event)
{
    scroll(event->position(), PointerRecogniser::scrollPixels(event), event->modifiers());
    event->accept();
}

bool MoodboardCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // A native gesture without a zoom factor falls through to the base class.
        if (const auto factor = PointerRecogniser::nativeZoomScale(gesture)) {
            controller().zoomAt({gesture->position().x(), gesture->position().y()}, *factor);
            return true;
        }
    }
    return ConsumerWidget::event(event);
}

void MoodboardCanvas::contactDown(PointerKind, const GesturePoint& at)
{
    // Only the first contact sets the press; a further finger must not move the point where the
    // tap or drag began.
    if (m_recogniser.tracking())
        return;
    m_press = TapPress{m_eventMs, at.local};
    m_lastDrag = at.local;
}

void MoodboardCanvas::contactCancel()
{
    // A cancelled contact stores the drag as it stands instead of undoing it.
    if (m_mode != DragMode::none)
        endDrag(m_modifiers);
}

// The press of a tap is known once the contact ends without a drag; it
// counts from the time and place of the press.
void MoodboardCanvas::tapUp(const GesturePoint& at)
{
    // The press is handled before the release, because tapUp() looks at the selection that
    // tapDown() leaves behind.
    tapDown(m_press.at, m_press.ms, m_modifiers);
    tapUp(at.local, m_modifiers);
}

void MoodboardCanvas::scaleStart(const ScaleDetails& details)
{
    if (details.pointers >= 2) {
        // A second finger turns a drag into a pinch: the drag commits first.
        if (m_mode != DragMode::none)
            endDrag(m_modifiers);
        m_pinching = true;
        m_lastPinch = details.scale;
        return;
    }
    m_pinching = false;
    // The drag starts at the press, not where it was recognised. With m_lastDrag set there too,
    // the first update includes the distance already covered and the card stays under the pointer.
    panStart(m_press.at, m_modifiers);
    m_lastDrag = m_press.at;
}

void MoodboardCanvas::scaleUpdate(const ScaleDetails& details)
{
    // m_pinching keeps the gesture a pinch after one finger lifts, so the remaining finger does
    // not start to drag.
    if (details.pointers >= 2 || m_pinching) {
        if (!m_pinching) {
            if (m_mode != DragMode::none)
                endDrag(m_modifiers);
            m_pinching = true;
            m_lastPinch = details.scale;
        }
        // The reported scale counts from the start of the gesture, while zoomAt() takes a step:
        // going from 1.2 to 1.5 zooms by 1.25. The test keeps a zero out of the division.
        if (m_lastPinch > 0 && details.scale > 0)
            controller().zoomAt({details.focal.local.x(), details.focal.local.y()}, details.scale / m_lastPinch);
        m_lastPinch = details.scale;
        return;
    }
    const QPointF delta = details.focal.local - m_lastDrag;
    m_lastDrag = details.focal.local;
    panUpdate(delta, details.focal.local, m_modifiers);
}

void MoodboardCanvas::scaleEnd(QPointF)
{
    m_pinching = false;
    // After a pinch the mode is none, so this writes nothing and just clears the drag state.
    endDrag(m_modifiers);
}

} // namespace tavrin::widgets::board
