// Moodboard cards and connections. Geometry edits (moves, resizes, turns,
// groups, locks) and duplicates are undo steps; creation, colour, text,
// stacking and connections are written without one. Every edit that reads
// before it writes is one transaction.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_moodboard.h"

#include "data/table_ops.h"
#include "models/board/board_rules.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>

namespace tavrin::state {

using data::BoardConnection;
using data::BoardItem;
using data::TaskBlock;
using models::CanvasPoint;
using sql::col;
using sql::val;

namespace {

// Angles are in radians, so a full turn is about 6.283.
constexpr double kFullTurn = 2.0 * std::numbers::pi;
// Angles this close to zero or to a full turn are snapped to exactly 0.
constexpr double kAngleEpsilon = 0.000001;

// Rejects NaN and both infinities. Callers run it before any write, so one bad number stops the
// whole edit; `what` only fills in the message.
void requireFinite(std::initializer_list<double> values, const QString& what)
{
    for (double v : values)
        if (!std::isfinite(v))
            throw InvalidArgument(QStringLiteral("A card's %1 must be a finite number").arg(what));
}

std::optional<BoardItem> cardIn(sql::Executor& e, const QString& id)
{
    return data::selectSingle<BoardItem>(e, data::byId(id));
}

// The cards of one board (a task's, or the free board's), by z.
QList<BoardItem> boardIn(sql::Executor& e, const std::optional<QString>& blockId)
{
    // The free board's cards have a null block_id. In SQL a comparison with null is never true, so
    // they need their own test instead of an equality.
    const sql::Expr where = blockId ? col(u"block_id") == val(*blockId) : sql::isNull(col(u"block_id"));
    return data::selectRows<BoardItem>(e, where, {sql::OrderTerm{col(u"z"), false}});
}

// Writes z and the update time of one card, without an undo step.
void writeZ(sql::Executor& e, const QString& id, qint64 z, const DateTime& now)
{
    // Only the two fields set here are handed to the update, so restacking does not rewrite the
    // card's text or geometry.
    data::BoardItemsCompanion c;
    c.z = z;
    c.updatedAt = now;
    data::updateRows(e, c, data::byId(id));
}

} // namespace

// Brings an angle in radians into the range from 0 up to, but not including, a full turn. For
// example, -0.5 becomes about 5.783, and 7.0 becomes about 0.717.
double TaskRepository::_normalizeAngle(double angle)
{
    if (!std::isfinite(angle))
        throw InvalidArgument(QStringLiteral("An angle must be a finite number"));
    // fmod keeps the sign of its input, so a negative angle gives a negative remainder, which the
    // next step lifts by one turn.
    double r = std::fmod(angle, kFullTurn);
    if (r < 0)
        r += kFullTurn;
    // Rounding can leave a card that was turned all the way round a hair off zero. It must end at
    // exactly 0, because resizeBoardItem compares the angle with 0 to tell an upright card from a
    // turned one.
    if (r < kAngleEpsilon || r > kFullTurn - kAngleEpsilon)
        return 0.0;
    return r;
}

// ---- cards ----

Task<BoardItem> TaskRepository::addBoardItem(std::optional<QString> board, models::BoardItemKind kind,
                                             CanvasPoint position, QString content, QString label)
{
    const auto keep = _self();
    requireFinite({position.x, position.y}, QStringLiteral("position"));
    BoardItem card;
    card.id = _newId();
    card.blockId = board;
    card.kind = models::BoardItemKindX::toName(kind);
    card.content = content;
    card.label = label;
    const auto size = models::defaultBoardItemSize(kind);
    card.width = size.width;
    card.height = size.height;
    card.angle = 0;
    card.locked = false;
    card.createdAt = DateTime::now();
    card.updatedAt = card.createdAt;
    // The free spot and the next z both depend on the cards already on the board, so reading them
    // and inserting the card share one transaction. Otherwise two additions at once could work
    // from the same list and get the same place and z.
    co_return co_await m_db->transaction([card, position](sql::Executor& e) {
        const auto items = boardIn(e, card.blockId);
        BoardItem out = card;
        // The requested position is only a starting point. The stored one comes from freeSpotNear,
        // so callers should read x and y from the returned card.
        const CanvasPoint at = models::freeSpotNear(items, position, {card.width, card.height});
        out.x = at.x;
        out.y = at.y;
        out.z = models::nextZ(items);
        data::insertRow(e, out.toCompanion());
        return out;
    });
}

// Copies a card within its own board as one undo step and returns the copy, or nothing when the id
// is missing. Size, angle, colour and text come over with the row; the fields reset below do not.
Task<std::optional<BoardItem>> TaskRepository::duplicateBoardItem(QString id)
{
    const auto keep = _self();
    const QString newId = _newId();
    const DateTime now = DateTime::now();
    co_return co_await _edit(QStringLiteral("Duplicate card"), [id, newId, now](EditScope& s) -> std::optional<BoardItem> {
        const auto source = cardIn(s.executor(), id);
        if (!source)
            return std::nullopt;
        const auto items = boardIn(s.executor(), source->blockId);
        // The copy may overlap its original: that is what the offset shows.
        QList<BoardItem> others;
        for (const auto& item : items)
            if (item.id != source->id)
                others.append(item);
        const CanvasPoint at = models::freeSpotNear(
            others, {source->x + models::kBoardDuplicateOffset, source->y + models::kBoardDuplicateOffset},
            {source->width, source->height});
        BoardItem copy = *source;
        copy.id = newId;
        copy.x = at.x;
        copy.y = at.y;
        // The stacking order is taken from the full list, source included, while the placement
        // above leaves the source out.
        copy.z = models::nextZ(items);
        // The copy starts unlocked and outside any group, so it can be handled apart from its
        // original even when that one is locked or grouped.
        copy.locked = false;
        copy.groupId = std::nullopt;
        copy.createdAt = now;
        copy.updatedAt = now;
        s.writeBoardItem(copy);
        return copy;
    });
}

// A single move goes through the batch version, so the finite check, the handling of a missing
// card and the undo step are the same for both.
Task<void> TaskRepository::moveBoardItem(QString id, CanvasPoint position)
{
    QHash<QString, CanvasPoint> one;
    one.insert(id, position);
    co_await moveBoardItems(std::move(one), QStringLiteral("Move card"));
}

// Moves all the given cards as one undo step under the given label. An id without a card is
// skipped and the others still move.
Task<void> TaskRepository::moveBoardItems(QHash<QString, CanvasPoint> positions, QString label)
{
    const auto keep = _self();
    if (positions.isEmpty())
        co_return;
    // Every position is checked before the edit begins, so a bad one keeps the whole batch from
    // moving.
    for (auto it = positions.cbegin(); it != positions.cend(); ++it)
        requireFinite({it->x, it->y}, QStringLiteral("position"));
    // A QHash has no dependable order. Sorting the ids makes the cards be read and written in the
    // same order each time.
    QStringList ids = positions.keys();
    ids.sort();
    const DateTime now = DateTime::now();
    co_await _edit(std::move(label), [positions, ids, now](EditScope& s) {
        for (const auto& id : ids) {
            const auto card = cardIn(s.executor(), id);
            if (!card)
                continue;
            BoardItem out = *card;
            out.x = positions.value(id).x;
            out.y = positions.value(id).y;
            out.updatedAt = now;
            s.writeBoardItem(out);
        }
        return Nothing{};
    });
}

// The smallest allowed size follows the `kind` argument, not the stored card, so the caller must
// pass the card's own kind.
Task<void> TaskRepository::resizeBoardItem(QString id, models::BoardSize size, models::BoardItemKind kind)
{
    const auto keep = _self();
    // This has to come before the clamping: std::max with NaN as its first argument returns NaN,
    // so the minimum would not catch it.
    requireFinite({size.width, size.height}, QStringLiteral("size"));
    const auto minimum = models::minimumBoardItemSize(kind);
    const double width = std::max(size.width, minimum.width);
    const double height = std::max(size.height, minimum.height);
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Resize card"), [id, width, height, now](EditScope& s) {
        const auto card = cardIn(s.executor(), id);
        if (!card)
            return Nothing{};
        BoardItem out = *card;
        // A turned card grows about its centre; an upright one from its
        // top-left corner.
        if (card->angle != 0) {
            // Keeps the centre in place. A turned card at x 100 with width 200 has its centre at
            // 200; at width 300 its x becomes 100 + 100 - 150 = 50, and the centre is still 200.
            // An upright card would stay at x 100.
            out.x = card->x + card->width / 2 - width / 2;
            out.y = card->y + card->height / 2 - height / 2;
        }
        out.width = width;
        out.height = height;
        out.updatedAt = now;
        s.writeBoardItem(out);
        return Nothing{};
    });
}

Task<void> TaskRepository::rotateBoardItem(QString id, double angle)
{
    const auto keep = _self();
    const double normalized = _normalizeAngle(angle);
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Rotate card"), [id, normalized, now](EditScope& s) {
        const auto card = cardIn(s.executor(), id);
        if (!card)
            return Nothing{};
        BoardItem out = *card;
        out.angle = normalized;
        out.updatedAt = now;
        s.writeBoardItem(out);
        return Nothing{};
    });
}

// Gives the cards a fresh group id in one undo step and returns that id. A card that was in
// another group leaves it, since a card holds only one group id.
Task<std::optional<QString>> TaskRepository::groupBoardItems(QStringList ids)
{
    const auto keep = _self();
    // Duplicates go before the count, so the same id given twice is one card and makes no group.
    ids.removeDuplicates();
    if (ids.size() < 2)
        co_return std::nullopt;
    const QString groupId = _newId();
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Group cards"), [ids, groupId, now](EditScope& s) {
        for (const auto& id : ids) {
            const auto card = cardIn(s.executor(), id);
            if (!card)
                continue;
            BoardItem out = *card;
            out.groupId = groupId;
            out.updatedAt = now;
            s.writeBoardItem(out);
        }
        return Nothing{};
    });
    co_return groupId;
}

// Works in two passes: it collects the groups that the named cards belong to, then clears the
// group id from every card on the board in one of those groups.
Task<void> TaskRepository::ungroupBoardItems(QStringList ids)
{
    const auto keep = _self();
    if (ids.isEmpty())
        co_return;
    const DateTime now = DateTime::now();
    co_await _edit(QStringLiteral("Ungroup cards"), [ids, now](EditScope& s) {
        // The first id decides which board is searched, so the ids should all be from one board.
        // If that card is gone, nothing changes.
        const auto first = cardIn(s.executor(), ids.front());
        if (!first)
            return Nothing{};
        const auto items = boardIn(s.executor(), first->blockId);
        const QSet<QString> given(ids.cbegin(), ids.cend());
        QSet<QString> groups;
        // An empty group id counts as no group. Without this test, one such card would pull in
        // every other card with an empty id.
        for (const auto& item : items)
            if (given.contains(item.id) && item.groupId && !item.groupId->isEmpty())
                groups.insert(*item.groupId);
        if (groups.isEmpty())
            return Nothing{};
        // A whole group goes, even when only one of its cards was named.
        for (const auto& item : items) {
            if (!item.groupId || !groups.contains(*item.groupId))
                continue;
            BoardItem out = item;
            out.groupId = std::nullopt;
            out.updatedAt = now;
            s.writeBoardItem(out);
        }
        return Nothing{};
    });
}

Task<void> TaskRepository::setBoardItemLocked(QString id, bool locked)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _edit(locked ? QStringLiteral("Lock card") : QStringLiteral("Unlock card"), [id, locked, now](EditScope& s) {
        const auto card = cardIn(s.executor(), id);
        if (!card)
            return Nothing{};
        BoardItem out = *card;
        out.locked = locked;
        out.updatedAt = now;
        s.writeBoardItem(out);
        return Nothing{};
    });
}

// Written straight to the row, with no undo step opened here. The colour is widened to 64 bits as
// an unsigned number, so 0xFF000000 is stored as 4278190080 and not as a negative value.
Task<void> TaskRepository::setBoardItemColor(QString id, std::optional<quint32> color)
{
    const auto keep = _self();
    data::BoardItemsCompanion c;
    c.colorValue = color ? std::optional<qint64>(qint64(*color)) : std::nullopt;
    c.updatedAt = DateTime::now();
    co_await m_db->updateBoardItemFields(std::move(id), c);
}

Task<void> TaskRepository::setBoardItemText(QString id, std::optional<QString> content, std::optional<QString> label)
{
    const auto keep = _self();
    // With neither text given there is nothing to write, and the update time must not move. An
    // empty string still counts as given and is written.
    if (!content && !label)
        co_return;
    data::BoardItemsCompanion c;
    if (content)
        c.content = *content;
    if (label)
        c.label = *label;
    c.updatedAt = DateTime::now();
    co_await m_db->updateBoardItemFields(std::move(id), c);
}

// Gives the card one more than the board's highest z, unless it already stands alone on top; then
// nothing is written and z does not creep up with repeated calls.
Task<void> TaskRepository::bringBoardItemToFront(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await m_db->transaction([id, now](sql::Executor& e) {
        const auto card = cardIn(e, id);
        if (!card)
            return Nothing{};
        const auto items = boardIn(e, card->blockId);
        qint64 highest = card->z;
        bool aloneOnTop = true;
        for (const auto& item : items) {
            highest = std::max(highest, item.z);
            // A tie counts as not being on top. With the card and another both at 3, the card goes
            // to 4.
            if (item.id != id && item.z >= card->z)
                aloneOnTop = false;
        }
        if (!aloneOnTop)
            writeZ(e, id, highest + 1, now);
        return Nothing{};
    });
}

// Mirrors bringBoardItemToFront, but keeps the card at 0 or above, which can mean renumbering the
// rest of the board.
Task<void> TaskRepository::sendBoardItemToBack(QString id)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await m_db->transaction([id, now](sql::Executor& e) {
        const auto card = cardIn(e, id);
        if (!card)
            return Nothing{};
        const auto items = boardIn(e, card->blockId);
        qint64 lowest = card->z;
        bool aloneAtBottom = true;
        for (const auto& item : items) {
            lowest = std::min(lowest, item.z);
            // A tie at the bottom counts as not being alone there, so the card still moves below
            // the other one.
            if (item.id != id && item.z <= card->z)
                aloneAtBottom = false;
        }
        if (aloneAtBottom)
            return Nothing{};
        // There is still room under the lowest card: with a lowest z of 3, the card takes 2 and no
        // other row is touched.
        if (lowest > 0) {
            writeZ(e, id, lowest - 1, now);
            return Nothing{};
        }
        // No room below: lift the others so that the lowest of them sits at
        // 1 or above and the card takes 0.
        const qint64 lift = 1 - lowest;
        // With the card at 5 and the others at 0 and 2, the lift is 1: the others go to 1 and 3
        // and the card to 0. Adding the same amount to each keeps their order and gaps, and the
        // shared transaction keeps a half-lifted board from being stored.
        for (const auto& item : items)
            if (item.id != id)
                writeZ(e, item.id, item.z + lift, now);
        writeZ(e, id, 0, now);
        return Nothing{};
    });
}

Task<void> TaskRepository::deleteBoardItem(QString id)
{
    return m_db->deleteBoardItem(std::move(id));
}

Stream<QList<BoardItem>> TaskRepository::watchBoardItems(const std::optional<QString>& board) const
{
    return m_db->watchBoardItems(board);
}

// ---- connections ----

Task<std::optional<BoardConnection>> TaskRepository::connectBoardItems(QString fromId, QString toId, QString label)
{
    const auto keep = _self();
    // A card cannot be connected to itself. The caller gets nothing back, the same answer as for a
    // connection that already exists.
    if (fromId == toId)
        co_return std::nullopt;
    BoardConnection connection;
    connection.id = _newId();
    connection.fromItemId = fromId;
    connection.toItemId = toId;
    connection.label = label;
    connection.style = models::BoardConnectionStyleX::toName(models::BoardConnectionStyle::bezier);
    connection.createdAt = DateTime::now();
    co_return co_await m_db->transaction([connection](sql::Executor& e) -> std::optional<BoardConnection> {
        // Reads the connections of all boards, since the query has no filter. The check and the
        // insert share a transaction so that two calls at once cannot both find the pair free.
        const auto existing = data::selectRows<BoardConnection>(e);
        if (models::connectionExists(existing, connection.fromItemId, connection.toItemId))
            return std::nullopt;
        data::insertRow(e, connection.toCompanion());
        return connection;
    });
}

Task<void> TaskRepository::setConnectionStyle(QString id, models::BoardConnectionStyle style)
{
    const auto keep = _self();
    data::BoardConnectionsCompanion c;
    c.style = models::BoardConnectionStyleX::toName(style);
    co_await m_db->updateBoardConnectionFields(std::move(id), c);
}

Task<void> TaskRepository::setConnectionLabel(QString id, QString text)
{
    const auto keep = _self();
    data::BoardConnectionsCompanion c;
    c.label = text;
    co_await m_db->updateBoardConnectionFields(std::move(id), c);
}

Task<void> TaskRepository::setConnectionColor(QString id, std::optional<quint32> color)
{
    const auto keep = _self();
    data::BoardConnectionsCompanion c;
    c.colorValue = color ? std::optional<qint64>(qint64(*color)) : std::nullopt;
    co_await m_db->updateBoardConnectionFields(std::move(id), c);
}

Task<void> TaskRepository::deleteBoardConnection(QString id)
{
    return m_db->deleteBoardConnection(std::move(id));
}

Stream<QList<BoardConnection>> TaskRepository::watchBoardConnections() const
{
    return m_db->watchBoardConnections();
}

// ---- a task board's layout ----

Task<void> TaskRepository::setBoardLayout(QString taskId, models::BoardLayout layout)
{
    const auto keep = _self();
    const auto encoded = layout.encode();
    co_await _mutate(
        std::move(taskId),
        [encoded](const TaskBlock& row) {
            TaskBlock out = row;
            out.boardFrameJson = encoded;
            out.updatedAt = DateTime::now();
            return out;
        },
        QStringLiteral("Board pages"));
}

namespace {

// The row with its board frame changed, on its layout as stored.
TaskRepository::Edit changingBoardFrame(std::function<models::ContentFrame(models::ContentFrame)> change)
{
    // The time is taken when the edit is built, not when it is applied to the row.
    const DateTime now = DateTime::now();
    return [change = std::move(change), now](const TaskBlock& row) {
        models::BoardLayout layout = models::TaskBlockX::boardLayout(row);
        // Only the frame is replaced before the layout is encoded again, so the rest of the
        // decoded layout is carried along.
        layout.frame = change(layout.frame);
        TaskBlock out = row;
        out.boardFrameJson = layout.encode();
        out.updatedAt = now;
        return out;
    };
}

} // namespace

Task<void> TaskRepository::editBoardLayout(QString taskId, BoardLayoutChange change)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    // The caller's change runs inside the edit, on the layout decoded from the row at that moment.
    // A layout the caller read earlier could be out of date and would overwrite newer changes.
    const Edit edit = [change = std::move(change), now](const TaskBlock& row) {
        TaskBlock out = row;
        out.boardFrameJson = change(models::TaskBlockX::boardLayout(row)).encode();
        out.updatedAt = now;
        return out;
    };
    co_await _edit(QStringLiteral("Board pages"), [this, taskId, edit](EditScope& s) {
        _mutateIn(s, taskId, edit);
        return Nothing{};
    });
}

Task<void> TaskRepository::setBoardFrame(QString taskId, models::ContentFrame frame)
{
    const auto keep = _self();
    // The old frame is ignored and replaced whole, including its hidden flag, so the given frame
    // must carry the flag the caller wants kept.
    const Edit edit = changingBoardFrame([frame](const models::ContentFrame&) { return frame; });
    co_await _edit(QStringLiteral("Board pages"), [this, taskId, edit](EditScope& s) {
        _mutateIn(s, taskId, edit);
        return Nothing{};
    });
}

Task<void> TaskRepository::setBoardHiddenFromExport(QString taskId, bool hidden)
{
    const auto keep = _self();
    // Takes the stored frame, sets the one flag and hands it back, so the frame's other values
    // stay as they are.
    const Edit edit = changingBoardFrame([hidden](models::ContentFrame frame) {
        frame.hidden = hidden;
        return frame;
    });
    co_await _edit(QStringLiteral("Board pages"), [this, taskId, edit](EditScope& s) {
        _mutateIn(s, taskId, edit);
        return Nothing{};
    });
}

} // namespace tavrin::state
