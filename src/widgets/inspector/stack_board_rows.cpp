/*
 * Draws two rows of a task's page: the routine the task is in, and a 150 by 96 card picturing its
 * board. In both rows pull() copies watched values into members, and layOut() turns those members
 * and the context into paint closures, hit areas and a height. Taps on the routine row go to the
 * repository, and that row changes when pull() reads new values. The board row also has a mode
 * flag, m_previewing: a tap on a filled card sets it and asks for a new layout, which then puts a
 * live FramedPreview where the card was until closePreview() clears the flag.
 */
#include "widgets/inspector/stack_board_rows.h"

#include "models/tasks/task_block_x.h"
#include "state/read_models/day_brief_providers.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/task_repository_recurrence.h"
#include "state/workspace/inspector_streams.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/inspector/inspector_rules.h"
#include "widgets/board/board_surface.h"
#include "widgets/board/framed_preview.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/toolbar_channels.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tavrin::widgets::inspector {

using data::BoardItem;

namespace {

// Decodes as UTF-8 because some literals here hold characters beyond ASCII, such as the middle
// dot.
QString s(const char* text) { return QString::fromUtf8(text); }

// Must equal the default card size of boardThumbnail(), since layOut() calls it without a size and
// then draws the result on a card of these dimensions.
constexpr double kCardW = 150;
constexpr double kCardH = 96;

} // namespace

QString stackLine(int members, int streak)
{
    const QString n = QString::number(members);
    // Zero and negative streaks both take the wording without days.
    if (streak < 1)
        return n + s(" tasks in this routine");
    return n + s(" tasks \u00B7 ") + QString::number(streak) + (streak == 1 ? s(" day") : s(" days")) + s(" together");
}

// ---- the routine row ----

TaskStackRow::TaskStackRow(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("TaskStackRow"));
}

void TaskStackRow::pull()
{
    const auto summary = watch(state::stackForBlockProvider(context().task.id));
    // Cleared before the test, so a summary that is loading, failed or absent leaves no name
    // behind and layOut() gives the row no height. The first test is for the watched result, the
    // second for a routine inside it.
    m_name.reset();
    m_line.clear();
    if (summary.hasValue() && summary.value()) {
        m_name = summary.value()->stack.name;
        m_line = stackLine(summary.value()->members, summary.value()->streak);
    }
}

double TaskStackRow::layOut(double w)
{
    // No routine: nothing is painted, no hit area is added and the row takes no space.
    if (!m_name)
        return 0;
    const theme::TavrixColors& c = colors();
    const double scale = context().contentScale;
    const QRectF frame(0, 0, w, 48);
    // The 28 px button ends 6 px from the right edge and is centred in the 48 px frame: 10 above,
    // 28, 10 below.
    const QRectF leave(w - 34, 10, 28, 28);
    const QFont nameFont = px(13 * scale, QFont::DemiBold);
    const QFont lineFont = px(11.5 * scale);
    // Everything the closure needs is captured by value, so painting does not depend on members
    // that a later pull() may have changed.
    paintWith([frame, leave, name = *m_name, line = m_line, nameFont, lineFont, c](QPainter& p) {
        p.setPen(QPen(theme::color(c.border), 1));
        p.setBrush(theme::withOpacity(c.surfaceRaised, 0.55));
        // A 1 px pen is centred on its path, so the half pixel inset keeps the whole stroke inside
        // the frame.
        p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        paintGlyphAt(p, QPointF(frame.left() + 18, frame.center().y()), 16, section_glyph::repeat, theme::color(c.accentAlt));
        // The text starts at x 36 and stops 6 px before the button: at a width of 300 the button
        // begins at 266 and the text gets 224.
        const double tw = leave.left() - 36 - 6;
        p.setFont(nameFont);
        p.setPen(theme::color(c.text));
        p.drawText(QRectF(36, 6, tw, 19), Qt::AlignLeft | Qt::AlignVCenter, elided(name, nameFont, tw));
        p.setFont(lineFont);
        p.setPen(theme::color(c.textMuted));
        p.drawText(QRectF(36, 25, tw, 17), Qt::AlignLeft | Qt::AlignVCenter, elided(line, lineFont, tw));
        paintGlyphAt(p, leave.center(), 14, Glyph::close, theme::color(c.textFaint));
    });
    // The handler can outlive the row, hence the guarded pointer. The task id is read at the
    // moment of the tap, from the context the row then has.
    QPointer<TaskStackRow> self(this);
    addHit(s("leave"), leave, s("Leave the routine \u2014 keeps the task"), [self] {
        if (!self || !self->container())
            return;
        fireAndLog(s("leaving a routine"),
                   self->container()->read(state::taskRepositoryProvider)->removeFromStack(self->context().task.id));
    });
    return frame.height();
}

// ---- the board row ----

void paintMiniDotGrid(QPainter& p, const QSizeF& size, quint32 faintInk)
{
    // Hint, pen and brush are changed below, so the caller's painter state is saved here and put
    // back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(faintInk, 0.15));
    // Positions count from the painter's origin. A 150 by 96 card gets x from 8 to 136 and y from
    // 8 to 88, which is 9 by 6 dots.
    for (double y = 8; y < size.height(); y += 16) {
        for (double x = 8; x < size.width(); x += 16)
            p.drawEllipse(QPointF(x, y), 0.9, 0.9);
    }
    p.restore();
}

// Fits the visible part of a board into the card and returns the numbers the painter needs to map
// board units to card pixels.
BoardThumbnail boardThumbnail(const QList<BoardItem>& items, const models::ContentFrame& frame, const QSizeF& card)
{
    BoardThumbnail out;
    const auto bounds = models::contentBounds(items);
    // Without bounds the crop stays unset and the scale 0, so a caller must not dereference the
    // crop of such a result.
    if (!bounds)
        return out;
    out.framed = models::BoardRect{bounds->left - 16, bounds->top - 16, bounds->right + 16, bounds->bottom + 16};
    out.crop = frame.crop ? *frame.crop : *out.framed;
    out.label = s("Board \u00B7 ") + QString::number(items.size());
    // Inside the card less 7 px at the top, left and right and 20 at the bottom.
    const QRectF area(7, 7, card.width() - 14, card.height() - 27);
    // The tiny floor keeps a crop of zero width or height from causing a division by zero.
    const double cw = std::max(1e-9, out.crop->width());
    const double ch = std::max(1e-9, out.crop->height());
    // The smaller ratio lets the whole crop fit with its proportions kept. For a 150 by 96 card
    // the area is 136 by 69; a 272 by 100 crop has ratios 0.5 and 0.69, so it is drawn at 0.5 as
    // 136 by 50, centred with its top at 16.5.
    out.scale = std::min(area.width() / cw, area.height() / ch);
    const QSizeF drawn(cw * out.scale, ch * out.scale);
    out.drawn = QRectF(area.left() + (area.width() - drawn.width()) / 2, area.top() + (area.height() - drawn.height()) / 2,
                       drawn.width(), drawn.height());
    return out;
}

TaskBoardRow::TaskBoardRow(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("TaskBoardRow"));
}

void TaskBoardRow::pull()
{
    const QString id = context().task.id;
    const auto items = watch(state::boardItemsForBlockProvider(id));
    // While the query is loading or has failed the list is empty, and the row then looks like one
    // with an empty board.
    m_items = items.hasValue() ? items.value() : QList<BoardItem>();
    const auto links = watch(state::boardConnectionsForBlockProvider(id));
    m_connections = links.hasValue() ? links.value() : QList<data::BoardConnection>();
    const AsyncValue<DateTime> clock = watch(state::clockProvider);
    // The system time stands in until the watched clock has a value, so the lock test below has a
    // time to work with.
    const DateTime now = clock.hasValue() ? clock.value() : DateTime::now();
    m_editable = !isInspectorLocked(context().task, now, false, watch(state::unlockedActiveTaskIdProvider));
}

void TaskBoardRow::closePreview()
{
    // The flag has to be cleared before relayout(), otherwise layOut() would build the preview
    // again.
    m_previewing = false;
    if (m_preview)
        m_preview->deleteLater();
    // deleteLater() destroys the widget only later, and a QPointer empties itself only on
    // destruction, so it is reset by hand.
    m_preview = nullptr;
    relayout();
}

// Places the preview over the row and returns its height, or -1 when the board has no content
// left. In that case it also ends preview mode, and layOut() goes on to draw the card.
double TaskBoardRow::layOutPreview(double width, const models::ContentFrame& frame)
{
    const auto bounds = models::contentBounds(m_items);
    if (!bounds) {
        m_previewing = false;
        return -1;
    }
    // An existing preview is kept across layouts unless the cards or links differ from those it
    // was made over. A changed frame alone goes through setFrame() below.
    if (m_preview && (m_previewItems != m_items || m_previewConnections != m_connections)) {
        m_preview->deleteLater();
        m_preview = nullptr;
    }
    if (!m_preview) {
        // The same 16 px margin as in boardThumbnail(), so card and preview agree on the default
        // extent.
        const models::BoardRect content{bounds->left - 16, bounds->top - 16, bounds->right + 16, bounds->bottom + 16};
        QPointer<TaskBoardRow> self(this);
        // Copied for the callback, so a frame is stored on the task this preview was built for.
        const QString id = context().task.id;
        board::FramedPreviewParams params;
        params.content = content;
        params.frame = frame;
        params.onChanged = [self, id](const models::ContentFrame& next) {
            if (ProviderContainer* box = self ? self->container() : nullptr)
                fireAndLog(s("storing the board's frame"), box->read(state::taskRepositoryProvider)->setBoardFrame(id, next));
        };
        // Both leave the preview: they run once its button's tap is over.
        params.onOpen = [self] {
            // The zero timer fires once control is back in the event loop. The row is its context
            // object, so the call is dropped if the row is destroyed first.
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->openBoard();
                });
        };
        params.onDone = [self] {
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->closePreview();
                });
        };
        params.label = s("Board");
        params.height = kBoardPreviewFrameHeight;
        params.editable = m_editable;
        // These copies are what the next layout compares against, so they must be set together
        // with the preview.
        m_previewItems = m_items;
        m_previewConnections = m_connections;
        // The row is the parent and deletes the preview with itself if it is still there.
        m_preview = new board::FramedPreview(new board::BoardSurface(m_items, m_connections, content), std::move(params), this);
        // A child created after its parent is already on screen stays hidden until it is shown.
        m_preview->show();
    } else {
        m_preview->setFrame(frame);
    }
    const int height = m_preview->preferredHeight();
    m_preview->setGeometry(0, 0, int(std::max(1.0, width)), height);
    return height;
}

void TaskBoardRow::openBoard()
{
    ProviderContainer* box = container();
    if (!box)
        return;
    const QString id = context().task.id;
    state::openBoard(*box, id);
    box->read(state::selectionProvider.notifier()).clear();
}

double TaskBoardRow::layOut(double width)
{
    const theme::TavrixColors& c = colors();
    const models::ContentFrame frame = models::TaskBlockX::boardFrame(context().task);
    // In preview mode this returns early, so neither the card nor its hit areas are added. A
    // height of -1 falls through to the card.
    if (m_previewing) {
        const double height = layOutPreview(width, frame);
        if (height >= 0)
            return height;
    }
    // Reached only outside preview mode; it removes a preview left over when the board lost its
    // content while the preview was open.
    if (m_preview) {
        m_preview->deleteLater();
        m_preview = nullptr;
    }
    m_thumb = boardThumbnail(m_items, frame);
    m_card = QRectF(0, 0, kCardW, kCardH);
    const QRectF card = m_card;
    const BoardThumbnail thumb = m_thumb;
    const bool any = !m_items.isEmpty();
    // Cards by depth, and the links between their centres.
    QList<BoardItem> cards = any ? models::stackedForDrawing(m_items) : QList<BoardItem>();
    QList<std::pair<QPointF, QPointF>> links;
    if (any) {
        // The links name their ends by item id, so the centres are looked up by id. A link with a
        // missing end is skipped, because value() would return the point (0, 0) for it.
        QHash<QString, QPointF> centres;
        for (const BoardItem& item : m_items) {
            const models::BoardRect r = models::BoardItemX::rect(item);
            centres.insert(item.id, QPointF((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        }
        for (const data::BoardConnection& link : m_connections) {
            if (centres.contains(link.fromItemId) && centres.contains(link.toItemId))
                links.append({centres.value(link.fromItemId), centres.value(link.toItemId)});
        }
    }
    paintWith([card, thumb, cards, links, any, hidden = frame.hidden, c](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(c.surfaceRaised));
        p.drawRoundedRect(card, 10, 10);
        paintMiniDotGrid(p, card.size(), c.textFaint);
        if (!any) {
            paintGlyphAt(p, QPointF(card.center().x(), card.center().y() - 9), 22, section_glyph::dashboard,
                         theme::color(c.textFaint));
            p.setFont(px(11, QFont::DemiBold));
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(card.left(), card.center().y() + 5, card.width(), 18), Qt::AlignCenter, s("Visual board"));
        } else {
            p.save();
            // Set in card coordinates, before the transform below. It cuts off cards that reach
            // beyond a stored crop.
            p.setClipRect(QRectF(7, 7, card.width() - 14, card.height() - 27));
            // The three steps move the crop's corner to the drawn corner. With drawn left 7, scale
            // 0.5 and crop left 100, board x 140 lands at 7 + 40 * 0.5 = 27.
            p.translate(thumb.drawn.topLeft());
            p.scale(thumb.scale, thumb.scale);
            p.translate(-thumb.crop->left, -thumb.crop->top);
            // Pen widths are scaled along with the drawing, so they are divided by the scale
            // first: at 0.5 a pen of 3 units comes out 1.5 px wide.
            p.setPen(QPen(theme::withOpacity(c.textMuted, 0.7), 1.5 / thumb.scale));
            // Links go first so that the cards cover the ends, which run to the card centres.
            for (const auto& [a, b] : links)
                p.drawLine(a, b);
            for (const BoardItem& item : cards) {
                const models::BoardRect r = models::BoardItemX::rect(item);
                const auto tint = models::BoardItemX::tint(item);
                p.setPen(QPen(theme::color(c.border), 1 / thumb.scale));
                p.setBrush(tint ? QColor::fromRgba(*tint) : theme::color(c.surface));
                p.drawRoundedRect(QRectF(r.left, r.top, r.width(), r.height()), 6, 6);
            }
            // Back to unclipped card coordinates. The clip ended at y 76, just where the 20 px
            // label band begins.
            p.restore();
            p.setFont(px(10.5, QFont::DemiBold));
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(card.left() + 8, card.bottom() - 20, card.width() - 30, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       thumb.label);
        }
        // A hidden frame only adds this mark; the thumbnail itself is still drawn.
        if (hidden)
            paintGlyphAt(p, QPointF(card.left() + 14, card.top() + 14), 13, section_glyph::visibilityOff,
                         theme::color(c.textFaint));
        paintGlyphAt(p, QPointF(card.right() - 12, card.bottom() - 10), 12, section_glyph::openInFull,
                     theme::color(c.textFaint));
    });
    QPointer<TaskBoardRow> self(this);
    // A board with cards opens its framed preview; an empty one the board.
    addHit(s("card"), card, QString(), [self, any] {
        if (!self)
            return;
        if (!any)
            return self->openBoard();
        // The new layout sees the flag and builds the preview in place of the card.
        self->m_previewing = true;
        self->relayout();
    });
    // Only a section that is not placed gets a remove button. Its box lies within the card's own
    // hit area and is added after it.
    if (!context().placed) {
        const QRectF close(card.right() - 24, card.top() + 2, 22, 22);
        paintWith([close, c](QPainter& p) { paintGlyphAt(p, close.center(), 13, Glyph::close, theme::color(c.textFaint)); });
        addHit(s("remove"), close, s("Remove from page"), [self] {
            if (self && self->context().writes && self->context().writes->hideSection)
                self->context().writes->hideSection(models::PageSection::board);
        });
    }
    return kCardH;
}

} // namespace tavrin::widgets::inspector
