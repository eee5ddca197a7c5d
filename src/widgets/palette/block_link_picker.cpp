/*
 * Lets the user choose another task to link to, closing with the whole task. Typing calls
 * search(), which numbers the request and starts runSearch(); that coroutine gathers candidates,
 * drops the source task and swaps the rest into m_results, from which the list paints and picks.
 * Blank text lists recent tasks, other text goes to a search function or the repository. Since
 * answers can arrive late or out of order, the number and the sheet's state are checked before a
 * result is applied.
 */
#include "widgets/palette/block_link_picker.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/toolbar_channels.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// From the latest start back, only as far as the 40 taken.
template <typename Rows>
QList<data::TaskBlock> latestOf(const Rows& byStart, const DateTime& now, const QSet<QString>& unsealed)
{
    QList<data::TaskBlock> out;
    // Relies on rows sorted by ascending start and does not sort them itself. Skipped tasks do not
    // count towards the limit, so the walk goes further back until enough are found or the rows
    // run out.
    for (qsizetype i = byStart.size() - 1; i >= 0 && out.size() < BlockLinkPicker::kRecent; --i) {
        const data::TaskBlock& task = byStart.at(i);
        // A sealed task is left out unless its id is in the unsealed set.
        if (!models::TaskBlockX::isSealedAt(task, now) || unsealed.contains(task.id))
            out.append(task);
    }
    return out;
}

} // namespace

QList<data::TaskBlock> BlockLinkPicker::recent(const QList<data::TaskBlock>& byStart, const DateTime& now,
                                               const QSet<QString>& unsealed)
{
    // The same choice runSearch() makes for blank text, before the source task is taken out.
    return latestOf(byStart, now, unsealed);
}

BlockLinkPicker::BlockLinkPicker(QWidget* context, QString sourceId, Search searchFn)
    : PaletteSheet(context), m_sourceId(std::move(sourceId)), m_search(std::move(searchFn))
{
    setObjectName(s("BlockLinkPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_field = new PaletteField(s("Link to which task?"), Glyph::alternateEmail,
                               {[this](const QString& text) { search(text); }, [this] { m_list->runHighlighted(); },
                                [this] { m_list->move(-1); }, [this] { m_list->move(+1); }},
                               look(), this);
    layout->addWidget(m_field);
    layout->addWidget(makePaletteDivider(look(), this));
    m_list = new PaletteList(
        44,
        [this](QPainter& p, const QRectF& rect, int row, bool highlighted) {
            if (row >= m_results.size())
                return;
            const data::TaskBlock& task = m_results.at(row);
            const auto& c = look().colors;
            if (highlighted)
                paintRowHighlight(p, rect, look(), 0.16);
            const QRectF inner = rect.adjusted(10, 0, -10, 0);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(quint32(task.colorValue)));
            p.drawEllipse(QRectF(inner.left(), inner.center().y() - 4, 8, 8));
            const QFont dateFont = look().font(11);
            const QString date = models::formatDate(task.start);
            const double dateWidth = QFontMetricsF(dateFont).horizontalAdvance(date) + 1;
            views::drawLine(p, QRectF(inner.right() - dateWidth, inner.top(), dateWidth, inner.height()), date,
                            dateFont, theme::color(c.textFaint), Qt::AlignRight | Qt::AlignVCenter);
            const QString title = task.title.trimmed().isEmpty() ? s("Untitled block") : task.title;
            // The title begins 18 in, past the dot, and stops 8 before the date. With an inner
            // width of 380 and a date of 50 it gets 380 - 18 - 50 - 8 = 304, so it ends at 322 and
            // the date starts at 330.
            views::drawLine(p, QRectF(inner.left() + 18, inner.top(), inner.width() - 18 - dateWidth - 8, inner.height()),
                            title, look().font(13), theme::color(c.text));
        },
        [this](int row) {
            if (row < m_results.size())
                pick(m_results.at(row));
        },
        this);
    layout->addWidget(m_list, 1);
    m_empty = makePaletteMessage(look(), 26, this);
    m_empty->setText(s("No other tasks to link to"));
    layout->addWidget(m_empty);
    layout->addWidget(
        new PaletteFooter(s("\u2191\u2193 to move \u00b7 Enter to link \u00b7 Esc to cancel"), look(), this));
    m_list->setVisible(false);
    // Has to come after the list and the message exist, because runSearch() writes to both, and
    // with blocks already held it gets there without a co_await on the way.
    search(QString());
}

QString BlockLinkPicker::emptyMessage() const { return m_empty->isVisibleTo(this) ? m_empty->text() : QString(); }

void BlockLinkPicker::search(const QString& text)
{
    // Marks this request as the newest. If search 4 answers after search 5 was started, 4 no
    // longer equals m_searchNumber and its rows are dropped.
    const int number = ++m_searchNumber;
    fireAndLog(s("searching for a task to link"), runSearch(text, number));
}

Task<void> BlockLinkPicker::runSearch(QString text, int number)
{
    QPointer<BlockLinkPicker> self(this);
    ProviderContainer& c = container();
    const QSet<QString> unsealed = c.read(state::unsealedForSessionProvider);
    // Taken once, so the sealed check uses the same instant for all candidates of this search.
    const DateTime now = DateTime::now();
    QList<data::TaskBlock> candidates;
    try {
        // Text of spaces alone counts as blank; otherwise the text is passed on untrimmed.
        if (!text.trimmed().isEmpty()) {
            if (m_search) {
                // The copy lives in the coroutine frame, so the function object survives the await
                // even if the picker and its m_search are destroyed.
                const Search search = m_search;
                candidates = co_await search(text, now, unsealed);
            } else {
                candidates = co_await c.read(state::taskRepositoryProvider)->search(text, now, unsealed);
            }
        } else if (const auto held = c.read(state::allBlocksProvider).valueOrNull()) {
            // The list the views already hold: no read of the table per opening.
            candidates = latestOf(*held, now, unsealed);
        } else {
            candidates = latestOf(co_await c.read(state::taskRepositoryProvider)->getAllBlocks(), now, unsealed);
        }
    } catch (...) {
        // A failed search is logged and ends here, leaving the rows and the message as they were.
        debugLine(s("searching for a task to link"), std::current_exception());
        co_return;
    }
    // After an await the picker may be gone, closed or waiting for a newer search. Members are
    // reached through self from here on, and self has to be tested first.
    if (!self || !self->isOpen() || number != self->m_searchNumber)
        co_return;
    QList<data::TaskBlock> shown;
    for (data::TaskBlock& task : candidates)
        if (task.id != self->m_sourceId)
            shown.append(std::move(task));
    self->m_results = std::move(shown);
    // The rows are already replaced at this point, and the painter and the run callback check
    // their index against m_results until the new count is set.
    self->m_list->setHighlight(0);
    self->m_list->setRowCount(int(self->m_results.size()));
    self->m_list->setVisible(!self->m_results.isEmpty());
    self->m_empty->setVisible(self->m_results.isEmpty());
}

void BlockLinkPicker::pick(const data::TaskBlock& task) { close(task); }

Task<std::optional<data::TaskBlock>> showBlockLinkPicker(QWidget* context, QString sourceId)
{
    if (!context)
        co_return std::nullopt;
    // Yields the task handed to close() in pick(), or no value if the sheet ends without one.
    co_return co_await showPalette<data::TaskBlock>(context, new BlockLinkPicker(context, std::move(sourceId)));
}

} // namespace tavrin::widgets::palette
