/*
 * Decides which tools the tool bar offers for the moodboard and carries out what they do. Each
 * build watches the board's state, cards and strings, sorts the selection into several cards, one
 * card or string, or nothing, and adds the matching set of tools between the fixed ones. A tap
 * starts a coroutine or calls the controller or repository; what that changes comes back through
 * the watched providers, not through values kept here. Taps and coroutines can run long after the
 * build, so they hold guarded pointers and copies, and check the scope again after waiting.
 */
#include "widgets/board/moodboard_tools.h"

#include "models/tasks/task_block_x.h"
#include "platform/base/async.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/files/attachment_store.h"
#include "platform/reactive/provider_scope.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "widgets/board/board_dialogs.h"
#include "widgets/board/layers_panel.h"
#include "widgets/common/above_popover.h"
#include "widgets/common/pickers.h"
#include "widgets/common/open_link.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/icon_font.h"
#include "widgets/toolbar/canvas_tools.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

#include <cmath>

namespace tavrin::widgets::board {

using data::BoardConnection;
using data::BoardItem;
using models::BoardConnectionStyle;
using models::BoardItemKind;
using models::BoardLayout;
using models::CanvasPoint;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
IconGlyph glyph(char16_t code) { return iconGlyph(Glyph(code)); }

using Scope = QPointer<ProviderScope>;
using Row = QPointer<QWidget>;

// Every action asks this before it touches the container, and again after a co_await that more
// work on it follows: the widget may have been deleted meanwhile, which empties the pointer, or
// the container disposed while the scope still stands.
bool live(const Scope& scope) { return scope && !scope->container().isDisposed(); }
std::shared_ptr<state::TaskRepository> repoOf(const Scope& scope)
{
    return scope->container().read(state::taskRepositoryProvider);
}
state::MoodboardController& controllerOf(const Scope& scope)
{
    return scope->container().read(state::moodboardControllerProvider.notifier());
}
// Asked before a dialog or notice is put up over the row. It is stricter than a null check, as a
// row that still exists but is hidden does not count.
bool shown(const Row& row) { return row && row->isVisible(); }
void notice(const Row& row, const QString& text)
{
    if (shown(row))
        showSnackBar(row, text);
}

// The board the tools act on now, and where new cards land.
struct Target {
    std::optional<QString> board;
    CanvasPoint drop;
};
// Both values are read at the moment of the call and without watching. An action takes its target
// once and keeps it, so that the board and the drop point belong together.
Target targetOf(const Scope& scope)
{
    return {scope->container().read(state::openBoardBlockProvider), controllerOf(scope).dropPoint()};
}

// The stored value is a signed 64-bit number, of which the low 32 bits are the colour. The
// unsigned cast makes this well defined for negative values too: -1 gives 0xFFFFFFFF.
std::optional<quint32> colourOf(const std::optional<qint64>& value)
{
    if (!value)
        return std::nullopt;
    return quint32(quint64(*value) & 0xFFFFFFFFu);
}
// The sheet's answer as a colour to store: none clears.
std::optional<quint32> stored(quint32 answer)
{
    return answer == kNoBoardColour ? std::nullopt : std::optional<quint32>(answer);
}

const QStringList kImageExtensions{s("png"), s("jpg"), s("jpeg"), s("gif"), s("webp"), s("bmp")};

// ---- the actions ----

Task<void> addCard(Scope scope, BoardItemKind kind, QString content = {}, QString label = {})
{
    if (!live(scope))
        co_return;
    const Target at = targetOf(scope);
    co_await repoOf(scope)->addBoardItem(at.board, kind, at.drop, content, label);
}

Task<void> addFiles(Row row, Scope scope, BoardItemKind kind, QString title, QStringList extensions)
{
    const QStringList picked =
        co_await desktop::FileDialogs::current()->open({title, extensions, true});
    if (picked.isEmpty() || !live(scope))
        co_return;
    // Taken after the dialog has closed, so the files go to the board open then, and held for the
    // whole batch, even if another board is opened while files are still being copied.
    const Target at = targetOf(scope);
    CanvasPoint wanted = at.drop;
    for (const QString& path : picked) {
        if (path.isEmpty())
            continue;
        // The card stores the path that keep() returns, not the picked one.
        const QString kept = co_await AttachmentStore::keep(path, at.board);
        // Ends the rest of the batch; cards added before this point stay.
        if (!live(scope))
            co_return;
        co_await repoOf(scope)->addBoardItem(at.board, kind, wanted, kept);
        // Each further card is shifted so that they don't cover each other exactly: from a drop
        // point of (100, 100) the next lands at (124, 118) and the third at (148, 136). Empty
        // paths are skipped without using up a step.
        wanted = {wanted.x + 24, wanted.y + 18};
    }
    Q_UNUSED(row);
}

// The picked sticker's picture goes into the attachments like a picked
// image, then onto the board.
Task<void> keepSticker(Scope scope, QString file)
{
    if (!live(scope))
        co_return;
    // Fixed before the copying starts, so the sticker lands on the board that was open when it was
    // picked.
    const Target at = targetOf(scope);
    const QString kept = co_await AttachmentStore::keep(file, at.board);
    if (!live(scope))
        co_return;
    co_await repoOf(scope)->addBoardItem(at.board, BoardItemKind::image, at.drop, kept);
}

Task<void> addSticker(Row row, Scope scope)
{
    if (!row)
        co_return;
    // The lambda is no coroutine itself: it copies the scope into keepSticker()'s parameters,
    // which live in that coroutine's frame. Turned into a coroutine it would depend on its
    // captures outliving each suspension.
    co_await showStickerPicker(row, [scope](QString file, QString) { return keepSticker(scope, std::move(file)); });
}

Task<void> addLink(Row row, Scope scope)
{
    const std::optional<QString> answer = co_await askForText(row, s("https://\u2026"), s("Add a link"));
    // No answer and a blank answer both end without a word; only text that cannot be opened as a
    // link earns a notice.
    if (!answer || !live(scope))
        co_return;
    const QString text = answer->trimmed();
    if (text.isEmpty())
        co_return;
    if (!isOpenableLink(text)) {
        notice(row, s("That does not look like a web link"));
        co_return;
    }
    co_await addCard(scope, BoardItemKind::link, text);
}

Task<void> paste(Row row, Scope scope)
{
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    if (text.isEmpty()) {
        notice(row, s("Nothing on the clipboard"));
        co_return;
    }
    // Text that is no link is not refused here as in addLink() but becomes a note. The row is only
    // needed for the notice above, so the card is added even if the row has gone.
    co_await addCard(scope, isOpenableLink(text) ? BoardItemKind::link : BoardItemKind::note, text);
}

// The change is a function from layout to layout, not a finished layout, so its result is worked
// out from the layout the repository hands it and not from the one the tool bar was built with.
Task<void> editLayout(Scope scope, QString taskId, state::TaskRepository::BoardLayoutChange change)
{
    if (!live(scope))
        co_return;
    co_await repoOf(scope)->editBoardLayout(taskId, std::move(change));
}

Task<void> pickBackground(Row row, Scope scope, QString taskId)
{
    if (!live(scope))
        co_return;
    const auto task = co_await scope->container().read(state::databaseProvider)->getBlock(taskId);
    if (!shown(row) || !live(scope))
        co_return;
    // Only used to show the present colour in the sheet; a task without a row starts from an empty
    // layout.
    const BoardLayout layout = task ? models::TaskBlockX::boardLayout(*task) : BoardLayout{};
    const std::optional<quint32> answer = co_await askForBoardColour(row, layout.backgroundColor, s("Board background"));
    if (!answer || !shown(row) || !live(scope))
        co_return;
    const std::optional<quint32> colour = stored(*answer);
    // Replaces the colour alone in the layout handed in. Writing back the one read before the
    // sheet opened would also bring back its pages as they were then.
    co_await repoOf(scope)->editBoardLayout(taskId, [colour](const BoardLayout& now) {
        BoardLayout next = now;
        next.backgroundColor = colour;
        return next;
    });
}

// Asks once and gives the answer to all the ids, one after the other. `current` is only what the
// sheet starts from.
Task<void> colourCards(Row row, Scope scope, QStringList ids, std::optional<quint32> current, QString title)
{
    const std::optional<quint32> answer = co_await askForBoardColour(row, current, title);
    // No answer leaves the cards as they are, while kNoBoardColour is an answer and goes on to
    // stored(), which turns it into a cleared colour.
    if (!answer || !live(scope))
        co_return;
    for (const QString& id : ids) {
        if (!live(scope))
            co_return;
        co_await repoOf(scope)->setBoardItemColor(id, stored(*answer));
    }
}

Task<void> colourString(Row row, Scope scope, QString id, std::optional<quint32> current)
{
    const std::optional<quint32> answer = co_await askForBoardColour(row, current, s("String colour"));
    if (!answer || !live(scope))
        co_return;
    co_await repoOf(scope)->setConnectionColor(id, stored(*answer));
}

Task<void> nameString(Row row, Scope scope, QString id, QString label)
{
    const std::optional<QString> answer =
        co_await askForText(row, s("cites, contradicts, led to\u2026"), s("Name this string"), label);
    if (!answer || !live(scope))
        co_return;
    // An emptied name is stored as well, which is how a string loses its label; nameTooltip() then
    // offers to name it again.
    co_await repoOf(scope)->setConnectionLabel(id, answer->trimmed());
}

Task<void> duplicate(Scope scope, QString id)
{
    if (!live(scope))
        co_return;
    const std::optional<BoardItem> copy = co_await repoOf(scope)->duplicateBoardItem(id);
    // The repository may return no copy, in which case the selection stays where it was.
    if (copy && live(scope))
        controllerOf(scope).selectItem(copy->id);
}

Task<void> group(Scope scope, QStringList ids)
{
    if (!live(scope))
        co_return;
    co_await repoOf(scope)->groupBoardItems(ids);
    // Selects the ids the tap was made with, even if the selection changed while the grouping was
    // being stored.
    if (live(scope))
        controllerOf(scope).selectItems(ids);
}

Task<void> openLayers(Row row, QString key, int height)
{
    // Gives null both for a row that has been deleted and for one of another type, and either way
    // there is no anchor to open above. The key has to be the one buildMoodboardTools() gave the
    // tool, "board:" and its tooltip.
    auto* toolbarRow = dynamic_cast<ToolbarRow*>(row.data());
    if (!toolbarRow)
        co_return;
    co_await showAbovePopover(toolbarRow->anchorFor(key), new LayersPanel(height), height);
}

// Turns the placements into the id-to-position map that moveBoardItems() takes. Should an id occur
// twice, the later position replaces the earlier.
QHash<QString, CanvasPoint> positionsOf(const models::BoardPlacements& placements)
{
    QHash<QString, CanvasPoint> out;
    for (const models::BoardPlacement& each : placements)
        out.insert(each.id, each.position);
    return out;
}

} // namespace

// ---- the pure parts ----

QString rotateRightTooltip(double angle)
{
    // The angle is in radians and is shown in whole degrees: 0.2618 gives 15. Anything under half
    // a degree rounds to 0 and is left out of the text, though the card is not quite straight.
    // Full turns are not taken off.
    const long degrees = std::lround(angle * 180.0 / M_PI);
    return degrees == 0 ? s("Rotate right") : s("Rotate right (") + QString::number(degrees) + s("\u00B0)");
}

// One round through the styles: bezier, straight, elbow and back to bezier. shapeTooltip()
// announces the same step that the tap stores, so both must go on using this function. A style
// added later needs its own place in the round, or it falls through to bezier and is never reached
// by tapping.
BoardConnectionStyle nextConnectionStyle(BoardConnectionStyle style)
{
    switch (style) {
    case BoardConnectionStyle::bezier: return BoardConnectionStyle::straight;
    case BoardConnectionStyle::straight: return BoardConnectionStyle::elbow;
    case BoardConnectionStyle::elbow: return BoardConnectionStyle::bezier;
    }
    return BoardConnectionStyle::bezier;
}

QString shapeTooltip(BoardConnectionStyle style)
{
    return s("Shape: ") + models::BoardConnectionStyleX::toName(style) + s(" \u2014 tap for ") +
           models::BoardConnectionStyleX::toName(nextConnectionStyle(style));
}

QString nameTooltip(const QString& label)
{
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? s("Name this string") : s("Rename \"") + trimmed + s("\"");
}

CanvasPoint alignedToPage(const BoardItem& item, const models::Artboard& page)
{
    // Works on one axis and keeps a margin of 24 at both ends. On a page from 1000 with an extent
    // of 800, a card of 200 may lie from 1024 to 1576: at 900 it moves to 1024, at 1700 to 1576,
    // and at 1200 it stays.
    auto along = [](double at, double size, double start, double extent) {
        // The test also keeps the clamp's lower bound below its upper one, which std::clamp
        // requires. A card of 752 or more on a page of 800 has no room to shift and starts at the
        // margin.
        if (size < extent - 48)
            return std::clamp(at, start + 24, start + extent - 24 - size);
        return start + 24;
    };
    return {along(item.x, item.width, page.position.x, page.width()),
            along(item.y, item.height, page.position.y, page.height())};
}

BoardLayout withNewPage(const BoardLayout& layout, const QString& id)
{
    BoardLayout next = layout;
    models::Artboard page;
    page.id = id;
    // Worked out from the pages already there, before the new one is appended.
    page.position = models::nextArtboardPosition(layout.artboards);
    next.artboards.append(page);
    return next;
}

// Pages are turned and dropped from the end of the list only, and a layout without pages comes
// back unchanged. That matters because the change runs later than the tap, when the page seen at
// build may be gone.
BoardLayout withLastPageTurned(const BoardLayout& layout)
{
    BoardLayout next = layout;
    if (!next.artboards.isEmpty())
        next.artboards.last().landscape = !next.artboards.last().landscape;
    return next;
}

BoardLayout withoutLastPage(const BoardLayout& layout)
{
    BoardLayout next = layout;
    if (!next.artboards.isEmpty())
        next.artboards.removeLast();
    return next;
}

// The area to fit follows the selection: a single card's own rectangle, or the bounds of all the
// selected cards. With nothing selected, with only a string selected, or with a selected id that
// is no longer among the items, it is the bounds of the whole board.
std::optional<models::BoardRect> fitRect(const state::MoodboardState& view, const QList<BoardItem>& items)
{
    if (view.selectedItemIds.size() < 2) {
        if (const auto id = view.selectedItemId())
            for (const BoardItem& item : items)
                if (item.id == *id)
                    return models::BoardItemX::visualRect(item);
        return models::visualContentBounds(items);
    }
    QList<BoardItem> chosen;
    for (const BoardItem& item : items)
        if (view.selectedItemIds.contains(item.id))
            chosen.append(item);
    return models::visualContentBounds(chosen);
}

// ---- the row ----

MoodboardTools::MoodboardTools(ToolbarBuild& build, ToolBuilder tool, DividerBuilder divider)
    : m_build(build), m_tool(std::move(tool)), m_divider(std::move(divider))
{
}

// Callers pass an empty function for a tool that has nothing to act on at the moment but should
// keep its place in the row.
void MoodboardTools::tool(IconGlyph icon, const QString& tooltip, std::function<void()> onTap, bool active)
{
    m_tool({std::move(icon), tooltip, active, std::move(onTap)});
}

void MoodboardTools::build()
{
    // Everything the choice of tools depends on is watched here, so a change in any of it builds
    // the row anew. Streams without a value yet count as an empty board.
    m_view = m_build.watch(state::moodboardControllerProvider);
    const auto items = m_build.watch(state::boardItemsProvider);
    m_items = items.hasValue() ? items.value() : QList<BoardItem>();
    const auto links = m_build.watch(state::boardConnectionsProvider);
    m_connections = links.hasValue() ? links.value() : QList<BoardConnection>();
    m_openTask = m_build.watch(state::openBoardBlockProvider);
    // Emptied first, so that the free board, or a task whose row has not arrived, has no pages.
    m_pages.clear();
    if (m_openTask) {
        const auto row = m_build.watch(state::blockStreamProvider(*m_openTask));
        if (row.hasValue() && row.value())
            m_pages = models::TaskBlockX::boardLayout(*row.value()).artboards;
    }
    // The callbacks below capture these guarded pointers by value. They must not capture `this`:
    // the MoodboardTools object is a local of buildMoodboardTools() and is gone before the first
    // tap.
    const Scope scope(&ProviderScope::of(&m_build.row()));
    const Row row(&m_build.row());
    const bool connecting = m_view.connecting;

    // The controller only offers a toggle, so the tap uses it just when the board was in
    // connecting mode at build; otherwise selecting would switch connecting on.
    tool(glyph(0xe569), s("Select \u2014 move and resize"), [scope, connecting] {
        if (connecting && live(scope))
            controllerOf(scope).toggleConnecting();
    }, !connecting);
    m_divider();

    std::optional<BoardItem> sole;
    std::optional<BoardConnection> link;
    QList<BoardItem> several;
    if (m_view.isMultiSelect()) {
        // The outer loop runs over the selected ids, so ids without a stored card drop out and
        // `several` may be shorter than the selection.
        for (const QString& id : m_view.selectedItemIds)
            for (const BoardItem& item : m_items)
                if (item.id == id)
                    several.append(item);
    } else {
        if (const auto id = m_view.selectedItemId())
            for (const BoardItem& item : m_items)
                if (item.id == *id)
                    sole = item;
        if (m_view.selectedConnectionId)
            for (const BoardConnection& each : m_connections)
                if (each.id == *m_view.selectedConnectionId)
                    link = each;
    }
    // Decided by the selection itself for several cards, but by what was found for a single one:
    // if the selected card or string has vanished from the streams, the creation tools appear.
    // This is also what guarantees selectionTools() at least one of its two arguments.
    if (m_view.isMultiSelect())
        multiSelectionTools(several);
    else if (sole || link)
        selectionTools(sole, link);
    else
        creationTools();
    m_divider();

    tool(glyph(0xe900), s("Zoom out"), [scope] {
        // The factors 0.8 and 1.25 undo each other: one step in and one step out multiply to 1, so
        // the scale comes back as long as it meets no limit.
        if (live(scope))
            controllerOf(scope).zoomFromCentre(0.8);
    });
    tool(glyph(0xe8ff), s("Zoom in"), [scope] {
        if (live(scope))
            controllerOf(scope).zoomFromCentre(1.25);
    });
    // A selected string has no rectangle to fit, so fitRect() gives the whole board for it and the
    // tooltip has to say so.
    const bool selectionFit = m_view.hasSelection() && !m_view.selectedConnectionId;
    const std::optional<models::BoardRect> fit = fitRect(m_view, m_items);
    tool(glyph(0xe3b4), selectionFit ? s("Fit selection") : s("Fit everything"), [scope, fit] {
        if (live(scope))
            controllerOf(scope).fitTo(fit);
    });
    const QString layers = s("Layers \u2014 everything on this board, by name");
    // The height is sized from the number of cards at build and handed both to the panel and to
    // the popover, so that they agree.
    const int height = layersPopoverHeight(m_items.size());
    tool(glyph(0xe53b), layers,
         m_items.isEmpty() ? std::function<void()>() : [row, height, layers] {
             // The tooltip is part of the key openLayers() looks the anchor up by, which is why
             // one variable serves both.
             fireAndLog(s("showing the layers"), openLayers(row, s("board:") + layers, height));
         });
}

void MoodboardTools::creationTools()
{
    const Scope scope(&ProviderScope::of(&m_build.row()));
    const Row row(&m_build.row());
    const std::optional<QString> task = m_openTask;
    // `what` is kept as a bare pointer until the tap, so only string literals may be passed.
    // Without an open task the callback does nothing.
    auto layoutTap = [scope, task](const char* what, state::TaskRepository::BoardLayoutChange change) {
        return std::function<void()>([scope, task, what, change] {
            if (task)
                fireAndLog(s(what), editLayout(scope, *task, change));
        });
    };
    // The id is made inside the change, so each tap gets a new one; made outside, it would be
    // shared by all taps on this build's tool.
    tool(glyph(0xe24d), s("Page"),
         task ? layoutTap("adding a page", [](const BoardLayout& now) {
             return withNewPage(now, QUuid::createUuid().toString(QUuid::WithoutBraces));
         })
              : std::function<void()>());
    // Both act on the last page, so they are offered only when there is one.
    if (!m_pages.isEmpty()) {
        tool(glyph(0xe41a), s("Turn"), layoutTap("turning a page", withLastPageTurned));
        tool(glyph(0xe16c), s("Drop page"), layoutTap("dropping a page", withoutLastPage));
    }
    m_divider();
    auto add = [scope](BoardItemKind kind, QString label) {
        return [scope, kind, label] { fireAndLog(s("adding a card"), addCard(scope, kind, {}, label)); };
    };
    tool(glyph(0xf1fc), s("Note"), add(BoardItemKind::note, {}));
    tool(glyph(0xe0b9), s("Comment"), add(BoardItemKind::comment, {}));
    tool(glyph(0xe3c6), s("Section \u2014 a labelled region to organise a cluster"), add(BoardItemKind::section, s("Section")));
    tool(glyph(0xe3f4), s("Images"), [row, scope] {
        fireAndLog(s("adding pictures"), addFiles(row, scope, BoardItemKind::image, s("Add to board"), kImageExtensions));
    });
    tool(glyph(0xe24e), s("Sticker \u2014 animated, fetched from the web"),
         hasStickerPicker() ? std::function<void()>([row, scope] {
             fireAndLog(s("adding a sticker"), addSticker(row, scope));
         })
                            : std::function<void()>());
    tool(glyph(0xe157), s("Link"), [row, scope] { fireAndLog(s("adding a link"), addLink(row, scope)); });
    tool(glyph(0xe226), s("File"), [row, scope] {
        fireAndLog(s("adding files"), addFiles(row, scope, BoardItemKind::file, s("Embed on board"), {}));
    });
    tool(glyph(0xe14f), s("Paste"), [row, scope] { fireAndLog(s("pasting"), paste(row, scope)); });
    tool(glyph(0xebbb), m_view.connecting ? s("Connecting") : s("Connect"), [scope] {
        if (live(scope))
            controllerOf(scope).toggleConnecting();
    }, m_view.connecting);
    if (!m_items.isEmpty()) {
        // The ids are those of this build; a card added later comes in with the rebuild its
        // arrival causes.
        QStringList ids;
        for (const BoardItem& item : m_items)
            ids.append(item.id);
        tool(glyph(0xe162), s("Select everything on this board"), [scope, ids] {
            if (live(scope))
                controllerOf(scope).selectItems(ids);
        });
    }
    m_divider();
    // The background is part of a task's board layout. The free board has no task to store it
    // with, so there the tool stays in its place without an action and its tooltip says why.
    if (task)
        tool(glyph(0xe40a), s("Board background"), [row, scope, id = *task] {
            fireAndLog(s("choosing the board's background"), pickBackground(row, scope, id));
        });
    else
        tool(glyph(0xe40a), s("Background \u2014 open a task's own board to set one"), {});
}

// At least one of the two must be set, as the branches without a string read the card unchecked.
// Should both be set, Colour and the removal act on the string, while the tools of both kinds are
// shown.
void MoodboardTools::selectionTools(const std::optional<BoardItem>& item, const std::optional<BoardConnection>& link)
{
    const Scope scope(&ProviderScope::of(&m_build.row()));
    const Row row(&m_build.row());
    // Looks the repository up at the tap, not at build, and skips the call once the scope has
    // gone. As in creationTools(), `what` must be a string literal.
    auto repoTap = [scope](const char* what, std::function<Task<void>(state::TaskRepository&)> call) {
        return std::function<void()>([scope, what, call] {
            if (live(scope))
                fireAndLog(s(what), call(*repoOf(scope)));
        });
    };
    tool(glyph(0xe876), s("Done"), [scope] {
        if (live(scope))
            controllerOf(scope).clearSelection();
    });
    m_divider();
    if (link) {
        const std::optional<quint32> current = colourOf(link->colorValue);
        tool(glyph(0xe997), s("Colour"), [row, scope, id = link->id, current] {
            fireAndLog(s("colouring a string"), colourString(row, scope, id, current));
        });
    } else {
        const std::optional<quint32> current = models::BoardItemX::tint(*item);
        tool(glyph(0xe997), s("Colour"), [row, scope, id = item->id, current] {
            fireAndLog(s("colouring a card"), colourCards(row, scope, {id}, current, s("Card colour")));
        });
    }
    if (item) {
        const BoardItem card = *item;
        const QString id = card.id;
        if (!m_pages.isEmpty()) {
            // Fixed at build from the card's stored place and the last page; moving either
            // rebuilds the row with a new target.
            const CanvasPoint to = alignedToPage(card, m_pages.last());
            tool(glyph(0xe3c2), s("Align to page"),
                 repoTap("aligning to the page", [id, to](state::TaskRepository& r) { return r.moveBoardItem(id, to); }));
        }
        // The tap writes the opposite of the state shown in the row, not of whatever is stored
        // when it runs.
        const bool locked = card.locked;
        tool(glyph(locked ? 0xe897 : 0xe898), locked ? s("Locked \u2014 tap to let it move again") : s("Lock in place"),
             repoTap("locking a card", [id, locked](state::TaskRepository& r) { return r.setBoardItemLocked(id, !locked); }),
             locked);
        // An empty group id counts as no group, the same as none at all.
        if (card.groupId && !card.groupId->isEmpty())
            tool(glyph(0xe16f), s("Ungroup"),
                 repoTap("ungrouping", [id](state::TaskRepository& r) { return r.ungroupBoardItems({id}); }));
        tool(glyph(0xe14d), s("Duplicate (Ctrl+D)"), [scope, id] { fireAndLog(s("duplicating a card"), duplicate(scope, id)); });
        const double angle = card.angle;
        // The new angle is absolute, counted from the card's angle at build. The rebuild that
        // follows the stored change gives the next tap its new starting angle.
        tool(glyph(0xe419), s("Rotate left"), repoTap("turning a card", [id, angle](state::TaskRepository& r) {
                 return r.rotateBoardItem(id, angle - kBoardRotateStep);
             }));
        tool(glyph(0xe41a), rotateRightTooltip(angle), repoTap("turning a card", [id, angle](state::TaskRepository& r) {
                 return r.rotateBoardItem(id, angle + kBoardRotateStep);
             }));
        // Compared with exactly 0, so the tool is also there for a tilt too small for the tooltip
        // above to name.
        if (angle != 0)
            tool(glyph(0xe5d5), s("Straighten"),
                 repoTap("straightening a card", [id](state::TaskRepository& r) { return r.rotateBoardItem(id, 0); }));
    }
    if (link) {
        const QString id = link->id;
        const BoardConnectionStyle style = models::BoardConnectionStyleX::parse(link->style);
        const char16_t shape = style == BoardConnectionStyle::bezier     ? 0xe155
                               : style == BoardConnectionStyle::straight ? 0xe15b
                                                                         : 0xe5da;
        tool(glyph(shape), shapeTooltip(style), repoTap("reshaping a string", [id, style](state::TaskRepository& r) {
                 return r.setConnectionStyle(id, nextConnectionStyle(style));
             }));
        tool(glyph(0xe892), nameTooltip(link->label), [row, scope, id, label = link->label] {
            fireAndLog(s("naming a string"), nameString(row, scope, id, label));
        });
    }
    if (item) {
        const BoardItem card = *item;
        const BoardItemKind kind = models::BoardItemX::itemKind(card);
        if (kind == BoardItemKind::link)
            tool(glyph(0xe89e), s("Open in browser"), [row, content = card.content] {
                if (row)
                    openLink(row, content);
            });
        if (kind == BoardItemKind::note)
            tool(glyph(0xe3c9), s("Write in this note"), [scope, id = card.id] {
                if (live(scope))
                    controllerOf(scope).beginEditing(id);
            });
        if (kind == BoardItemKind::file) {
            if (state::isPlayableAudio(card.content)) {
                // The provider holds the id of the card that is playing, so another card's audio
                // leaves this one at "Play this audio". It is watched only in this branch; other
                // selections are not rebuilt when playback changes.
                const bool playing = m_build.watch(state::boardAudioProvider) == std::optional<QString>(card.id);
                tool(glyph(playing ? 0xe047 : 0xe037), playing ? s("Stop") : s("Play this audio"),
                     [scope, id = card.id, path = card.content] {
                         if (live(scope))
                             scope->container().read(state::boardAudioProvider.notifier()).toggle(id, path);
                     },
                     playing);
            } else if (AttachmentStore::exists(card.content)) {
                tool(glyph(0xe2c8), s("Show in file manager"),
                     [path = card.content] { fireAndLog(s("revealing a file"), revealFile(path)); });
            }
        }
    }
    auto clear = [scope] {
        if (live(scope))
            controllerOf(scope).clearSelection();
    };
    if (link)
        tool(glyph(0xe872), s("Remove this string"), [scope, clear, id = link->id] {
            if (!live(scope))
                return;
            fireAndLog(s("removing a string"), repoOf(scope)->deleteBoardConnection(id));
            // The removal is not waited for. Clearing the selection right away means the row
            // doesn't go on offering tools for a string that is about to go.
            clear();
        });
    else
        tool(glyph(0xe872), s("Remove from board"), [scope, clear, id = item->id] {
            if (!live(scope))
                return;
            fireAndLog(s("removing a card"), repoOf(scope)->deleteBoardItem(id));
            clear();
        });
}

void MoodboardTools::multiSelectionTools(const QList<BoardItem>& items)
{
    const Scope scope(&ProviderScope::of(&m_build.row()));
    const Row row(&m_build.row());
    QStringList ids;
    bool grouped = false;
    for (const BoardItem& item : items) {
        ids.append(item.id);
        // One grouped card among the selected ones is enough to offer Ungroup, which then goes to
        // all the ids.
        grouped = grouped || (item.groupId && !item.groupId->isEmpty());
    }
    const QString count = QString::number(items.size());
    tool(glyph(0xe876), s("Done"), [scope] {
        if (live(scope))
            controllerOf(scope).clearSelection();
    });
    m_divider();
    // The positions are worked out while the row is built, from the cards as they were then, and
    // the tap only stores them. All the cards go to the repository in one call, together with the
    // tool's name.
    auto move = [scope](QString label, models::BoardPlacements placements) {
        return [scope, label, placements] {
            if (live(scope))
                fireAndLog(s("aligning cards"), repoOf(scope)->moveBoardItems(positionsOf(placements), label));
        };
    };
    struct Align {
        char16_t glyph;
        const char* tooltip;
        models::BoardAlign align;
    };
    // The tooltip serves three ends: the text shown, the label handed on with the move and,
    // through buildMoodboardTools(), the tool's key.
    for (const Align& a : {Align{0xe00d, "Align left", models::BoardAlign::left},
                           Align{0xe00f, "Align centre", models::BoardAlign::centerH},
                           Align{0xe010, "Align right", models::BoardAlign::right},
                           Align{0xe00c, "Align top", models::BoardAlign::top},
                           Align{0xe011, "Align middle", models::BoardAlign::centerV},
                           Align{0xe015, "Align bottom", models::BoardAlign::bottom}})
        tool(glyph(a.glyph), s(a.tooltip), move(s(a.tooltip), models::alignedPositions(items, a.align)));
    // Distributing spaces out the cards between the outer two, and with only two cards there is
    // none between them.
    if (items.size() >= 3) {
        m_divider();
        tool(glyph(0xe014), s("Distribute horizontally"),
             move(s("Distribute horizontally"), models::distributedPositions(items, models::BoardDistribute::horizontal)));
        tool(glyph(0xe076), s("Distribute vertically"),
             move(s("Distribute vertically"), models::distributedPositions(items, models::BoardDistribute::vertical)));
    }
    m_divider();
    tool(glyph(0xe1a0), s("Group these ") + count + s(" \u2014 they move and align as one"),
         [scope, ids] { fireAndLog(s("grouping cards"), group(scope, ids)); });
    if (grouped)
        tool(glyph(0xe16f), s("Ungroup"), [scope, ids] {
            if (live(scope))
                fireAndLog(s("ungrouping"), repoOf(scope)->ungroupBoardItems(ids));
        });
    tool(glyph(0xe997), s("Colour all"), [row, scope, ids] {
        // Several cards may have different colours, so the sheet starts from none.
        fireAndLog(s("colouring cards"), colourCards(row, scope, ids, std::nullopt, s("Colour all")));
    });
    tool(glyph(0xe872), s("Remove ") + count + s(" from board"), [scope, ids] {
        if (!live(scope))
            return;
        // Each card is removed by a call of its own, and a failure of one doesn't stop the loop
        // from starting the others.
        for (const QString& id : ids)
            fireAndLog(s("removing a card"), repoOf(scope)->deleteBoardItem(id));
        controllerOf(scope).clearSelection();
    });
}

// ---- in the tool bar ----

void buildMoodboardTools(ToolbarBuild& build)
{
    // `build` is captured by reference, which holds because both callbacks are called only while
    // tools.build() runs, inside this function.
    MoodboardTools tools(
        build,
        [&build](BoardTool tool) {
            ToolIcon icon{tool.icon, tool.tooltip, std::move(tool.onTap)};
            icon.active = tool.active;
            // The key follows the tooltip, so a tool whose text changes, such as one with a count
            // or an angle in it, also changes its key. Two tools of one build should not share a
            // tooltip.
            build.icon(s("board:") + tool.tooltip, std::move(icon));
        },
        [&build] { build.divider(); });
    tools.build();
}

void registerMoodboardTools()
{
    setToolGroupBuilder(ToolGroup::moodboardTools, [](ToolbarBuild& build) { buildMoodboardTools(build); });
    // The answer has two levels: an empty outer optional means nothing was chosen and the colour
    // should stay, a filled one holding an empty optional means the colour is to be cleared.
    setCanvasBackgroundSheet([](QWidget* context, QString title,
                                std::optional<quint32> current) -> Task<std::optional<std::optional<quint32>>> {
        const std::optional<quint32> answer = co_await askForBoardColour(context, current, title);
        if (!answer)
            co_return std::nullopt;
        co_return std::optional<std::optional<quint32>>(stored(*answer));
    });
}

} // namespace tavrin::widgets::board
