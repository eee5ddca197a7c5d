/*
 * Lets a block mirror another one: a dialog picks the source, and the editor shows that source
 * with a working editor inside. In the picker, each query goes to a job whose rows are handed to
 * the painted list, and a click there stores the id in a shared answer that the editor's choose()
 * reads once the dialog has closed. In the editor, readMore() fetches the index, restyle() derives
 * the state from it, and arrange() and paintEvent() follow that state. Edits inside the source go
 * to the repository, while changes to the synced block itself go through m_onChanged.
 */
#include "widgets/inspector/page_blocks/synced_editor.h"

#include "models/pages/page_layout.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "widgets/inspector/page_blocks/add_block_bar.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/kind_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::PageBlockHome;
using theme::color;
using theme::withOpacity;

// Works only from its arguments and touches no widget, so the picker's job can run it away from
// the interface thread. The order is the one candidates() returns.
QList<SyncedChoice> syncedChoices(const models::SyncedBlockIndex& index, const QString& askingId,
                                  const QString& query)
{
    QList<SyncedChoice> out;
    const QList<PageBlockHome> homes = models::SyncedBlocks::candidates(index, askingId, query);
    out.reserve(homes.size());
    for (const PageBlockHome& home : homes)
        out.append(SyncedChoice{home});
    return out;
}

PageBlock unsyncedCopy(const PageBlock& synced, const PageBlock& source, const models::IdSource& nextId)
{
    // The root is named first: it takes the synced block's id, so a source
    // inside the copy that named the root names the copy.
    auto first = std::make_shared<bool>(true);
    const QString rootId = synced.id;
    // The flag sits behind a shared pointer so that copies of this id source agree on whether the
    // root has been named. For a synced block s and a source with two inner blocks, the ids handed
    // out are s, then two from nextId.
    PageBlock copy = models::duplicateBlockTree(source, [first, rootId, nextId] {
        return std::exchange(*first, false) ? rootId : nextId();
    });
    copy.id = synced.id;
    // Whether the block is hidden belongs to the place it is shown in, so it comes from the synced
    // block and not from the source.
    copy.hidden = synced.hidden;
    return copy;
}

// ---- the list ----

namespace {
// Gives at most two lines: the first breaks where the text wraps, the second takes all that is
// left and is elided to fit. No width gives no lines.
QStringList titleLines(const QString& text, const QFont& font, double width)
{
    QStringList out;
    if (width <= 0)
        return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has no extent until its width is set, so this must come before textLength() is
        // read.
        line.setLineWidth(width);
        if (out.size() == 1) {
            out.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}
} // namespace

SyncedChoiceList::SyncedChoiceList(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport stays unfilled so that the text the picker paints underneath shows through an
    // empty list.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
}

// Swaps instead of copying: afterwards the caller's list holds the previous rows. The view returns
// to the top, since an old scroll position means nothing among new rows.
void SyncedChoiceList::setChoices(QList<SyncedChoice>& choices, const theme::TavrixColors& colors)
{
    std::swap(m_choices, choices);
    m_colors = colors;
    verticalScrollBar()->setValue(0);
    updateBar();
    viewport()->update();
}

void SyncedChoiceList::updateBar()
{
    // Counted in 64 bits because rows times height can exceed an int, then clamped to what a
    // scroll bar can hold. Ten rows in a 300 px viewport give 560 - 300 = 260; three rows need
    // only 168, so the range is 0.
    const qint64 total = qint64(m_choices.size()) * kRowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(total - viewport()->height(), 0, INT_MAX)));
}

void SyncedChoiceList::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The range and page step depend on the viewport's height, so every resize works them out
    // again.
    updateBar();
}

int SyncedChoiceList::rowAt(QPoint at) const
{
    const qint64 y = qint64(at.y()) + verticalScrollBar()->value();
    const qint64 row = y / kRowHeight;
    // The sign is checked on y because division rounds towards zero: -10 / 56 is 0 and would hit
    // the first row. With the bar at 100, a point at 30 gives 130 / 56, row 2; below the last row
    // the result is -1.
    return y >= 0 && row < m_choices.size() ? int(row) : -1;
}

void SyncedChoiceList::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    // Starts at the row cut by the top edge: an offset of 100 gives row 1, drawn from 56 - 100 =
    // -44. The loop ends at the first row below the viewport, so the cost does not grow with the
    // list.
    const int first = offset / kRowHeight;
    const int w = viewport()->width();
    const QFont title = blockFont(this, 13, 500);
    const QFont sub = blockFont(this, 11, 400);
    const double titleLine = QFontMetricsF(title).height();
    for (qsizetype i = first; i < m_choices.size(); ++i) {
        const double top = double(i) * kRowHeight - offset;
        if (top > viewport()->height())
            break;
        const SyncedChoice& c = m_choices.at(i);
        paintGlyph(p, QRectF(6, top + (kRowHeight - 18) / 2.0, 18, 18), kindGlyph(c.kind()), color(m_colors.textMuted));
        const double x = 6 + 18 + 12, room = std::max(0.0, w - x - 6);
        const QStringList lines = titleLines(c.preview(), title, room);
        const double subLine = QFontMetricsF(sub).height();
        // Centres the title lines and the line below them as one group. With title lines of 18 and
        // a lower line of 15, one title line leaves 23 and starts 11.5 down; two leave 5 and start
        // 2.5 down.
        double y = top + (kRowHeight - titleLine * lines.size() - subLine) / 2;
        p.setFont(title);
        p.setPen(color(m_colors.text));
        for (const QString& line : lines) {
            p.drawText(QRectF(x, y, room, titleLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += titleLine;
        }
        p.setFont(sub);
        p.setPen(color(m_colors.textFaint));
        p.drawText(QRectF(x, y, room, subLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(sub).elidedText(c.where(), Qt::ElideRight, room));
    }
}

void SyncedChoiceList::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int row = rowAt(e->position().toPoint());
    // The id passed on is a reference into m_choices, so a handler that replaces the rows must
    // copy it first.
    if (row >= 0 && onChoose)
        onChoose(m_choices.at(row).id());
}

// ---- the picker ----

SyncedPicker::SyncedPicker(QString askingId, QWidget* parent)
    : DialogFrame(parent), m_askingId(std::move(askingId)), m_search(new QLineEdit(this)),
      m_list(new SyncedChoiceList(this)), m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_job(
          QStringLiteral("listing blocks to sync"),
          [](const Input& in) { return syncedChoices(in.index, in.askingId, in.query); },
          [this](QList<SyncedChoice>& rows) {
              m_list->setChoices(rows, m_look.colors);
              // The text for an empty list is painted by the picker and not by the list, so the
              // picker must repaint as well.
              update();
          })
{
    setObjectName(QStringLiteral("SyncedPicker"));
    setWindowTitle(QStringLiteral("Sync a block"));
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Sync a block"), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(m_look.font(16, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(color(c.text).name()));
    layout->addWidget(heading);
    layout->addSpacing(10);

    auto* content = new QWidget(this);
    // The fixed size keeps the dialog from resizing as the number of matches changes.
    content->setFixedSize(460, 420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* line = new QLabel(QStringLiteral("It will show here and stay where it is. Edit either one and both change."),
                            content);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(m_look.font(12));
    line->setStyleSheet(QStringLiteral("color: %1;").arg(color(c.textFaint).name()));
    column->addWidget(line);
    column->addSpacing(10);
    m_search->setParent(content);
    m_search->setPlaceholderText(QStringLiteral("Search blocks and tasks"));
    m_search->setTextMargins(26, 0, 0, 0);
    m_search->setFont(m_look.font(13));
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; padding: 6px; }")
            .arg(color(c.surface).name(), color(c.border).name(), color(c.text).name()));
    column->addWidget(m_search);
    column->addSpacing(8);
    m_list->setParent(content);
    column->addWidget(m_list, 1);
    layout->addWidget(content);
    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &SyncedPicker::query);
    m_list->onChoose = [this](const QString& id) { choose(id); };
    m_search->setFocus();
    // The index may still be on its way when the picker opens (nothing
    // watched it before): the list is asked for again whenever it changes.
    ListenOptions first;
    first.fireImmediately = true;
    // The listener repeats the query now in the search field, so an index that arrives late does
    // not discard what was typed. Firing at once also makes the first request, with no keystroke
    // needed.
    m_indexChanges = container().listen(
        state::syncedIndexProvider, [this](const models::SyncedBlockIndex&) { query(m_search->text()); }, first);
}

SyncedPicker::~SyncedPicker() = default;

void SyncedPicker::query(const QString& text)
{
    // Every keystroke is a query at once; the newest answer wins.
    m_shownQuery = text;
    // The input carries the index, the asking id and the text by value, so the worker reads
    // nothing from the picker.
    m_job.request(Input{container().read(state::syncedIndexProvider), m_askingId, text});
}

QString SyncedPicker::emptyText() const
{
    // Nothing is said while shown() is 0, so that a list still waiting for its first answer is not
    // described as empty.
    if (m_job.shown() == 0 || !m_list->choices().isEmpty())
        return QString();
    return m_shownQuery.trimmed().isEmpty() ? QStringLiteral("No blocks with anything in them yet.")
                                            : QStringLiteral("Nothing matches that.");
}

void SyncedPicker::choose(const QString& id)
{
    // A second click while the dialog closes must not change the answer. The answer is written
    // before accept(), because the waiting editor reads it once the dialog is done; on Cancel it
    // stays unset.
    if (m_answered)
        return;
    m_answered = true;
    *m_answer = id;
    accept();
}

void SyncedPicker::paintEvent(QPaintEvent* e)
{
    DialogFrame::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The field and the list are children of an inner widget, so their positions have to be mapped
    // into the picker's coordinates.
    const QRect field(m_search->mapTo(this, QPoint(0, 0)), m_search->size());
    paintGlyph(p, QRectF(field.left() + 6, field.center().y() - 9, 18, 18), Glyph::search, color(m_look.colors.textFaint));
    const QString empty = emptyText();
    if (!empty.isEmpty()) {
        p.setFont(m_look.font(13));
        p.setPen(color(m_look.colors.textFaint));
        p.drawText(QRect(m_list->mapTo(this, QPoint(0, 0)), m_list->size()), Qt::AlignCenter | Qt::TextWordWrap, empty);
    }
}

// ---- the editor ----

SyncedBlockEditor::SyncedBlockEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent),
      m_unsync(new BarButton(QStringLiteral("Unsync"), [this] { unsync(); }, this))
{
    // The index has to be read before the state can be worked out, so this starts with
    // readWatched() and not with restyle().
    readWatched();
}

void SyncedBlockEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    // Taken before m_block is replaced. A new source id changes what readMore() looks up; other
    // changes only need a restyle.
    const bool another = block.sourceId != m_block.sourceId;
    m_block = block;
    if (another)
        readWatched();
    else
        restyle();
}

void SyncedBlockEditor::readMore(WidgetRef& ref)
{
    // A block without a source has nothing to look up.
    if (m_block.sourceId.trimmed().isEmpty())
        m_index = {};
    else
        m_index = ref.watch(state::syncedIndexProvider);
}

QString SyncedBlockEditor::missingText() const
{
    return QStringLiteral(
        "The original of this synced block was deleted, or is somewhere it can no longer be shown from.");
}

QString SyncedBlockEditor::header() const
{
    return m_home ? QStringLiteral("Synced from ") + m_home->where() : QString();
}

void SyncedBlockEditor::restyle()
{
    const bool chosen = !m_block.sourceId.trimmed().isEmpty();
    const PageBlockHome* home = chosen ? m_index.find(m_block.sourceId) : nullptr;
    // find() returns a pointer, so the entry is copied into m_home, which paintEvent() and
    // unsync() can still use after m_index is replaced.
    m_home = home ? std::optional<PageBlockHome>(*home) : std::nullopt;
    const State state = !chosen ? State::noSource : home ? State::found : State::missing;
    // The button's label depends on the state, so a change of state rebuilds it. The null test
    // covers the first run, when m_state already equals noSource but no button exists. In the
    // found state the button stays null and this branch builds nothing.
    if (state != m_state || !m_choose) {
        discard(m_choose);
        m_choose = nullptr;
        if (state != State::found) {
            const bool first = state == State::noSource;
            m_choose = new GhostButton(
                kSyncAlt, first ? QStringLiteral("Choose a block to sync") : QStringLiteral("Choose another"), !first,
                [this] { fireAndLog(QStringLiteral("choosing a block to sync"), choose()); }, this);
            m_choose->show();
        }
    }
    m_state = state;
    if (m_choose)
        m_choose->setColors(colors());
    m_unsync->setVisible(state == State::found);
    m_unsync->setInk(colors().textMuted);

    if (state == State::found) {
        const QString key = m_home->block.id + u'/' + models::toName(m_home->block.kind);
        // The key joins the source's id and kind, because another kind needs another editor. A
        // mere change of content keeps the widget, and with it the focus, and only passes the new
        // block in below.
        if (!m_sourceEditor || key != m_sourceEditorFor) {
            discard(m_sourceEditor);
            std::shared_ptr<state::TaskRepository> repo = ref().read(state::taskRepositoryProvider);
            // Captures the repository and not this editor, so a late write from the inner editor
            // does not depend on this one still existing. It bypasses m_onChanged because the
            // change belongs to the source, not to the synced block.
            const BlockChanged write = [repo](const PageBlock& changed) {
                if (repo)
                    fireAndLog(QStringLiteral("writing a synced block's source"),
                               repo->updatePageBlockAnywhere(changed));
            };
            m_sourceEditor =
                editorForBlock(m_home->block, write, {}, std::nullopt, m_home->taskId, m_home->page, this);
            m_sourceEditorFor = key;
            if (m_sourceEditor)
                m_sourceEditor->show();
        } else if (auto* editor = dynamic_cast<BlockEditor*>(m_sourceEditor.data())) {
            editor->showBlock(m_home->block, std::nullopt);
        }
    } else if (m_sourceEditor) {
        // The key is cleared along with the editor, so a source that turns up again gets a newly
        // built one.
        discard(m_sourceEditor);
        m_sourceEditor = nullptr;
        m_sourceEditorFor.clear();
    }
    relayout();
}

Task<void> SyncedBlockEditor::choose()
{
    // One picker at a time. m_picker is a QPointer and becomes null when the closed dialog is
    // deleted, which lets the next one open.
    if (m_picker)
        co_return;
    // The editor can be destroyed while the dialog is open, so after the wait no member may be
    // touched until this pointer has been checked.
    QPointer<SyncedBlockEditor> self(this);
    auto* picker = new SyncedPicker(m_block.id, window());
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    // The dialog deletes itself on closing, so the shared answer is taken while the dialog surely
    // exists.
    const std::shared_ptr<std::optional<QString>> answer = picker->answerHolder();
    picker->open();
    co_await views::DialogAnswer(picker);
    if (!self || !*answer)
        co_return;
    // m_block is copied after the wait, so changes that came in while the picker was open are
    // kept.
    PageBlock next = m_block;
    next.sourceId = **answer;
    m_block = next;
    // A block that had no source was not watching the index, so it is read again for the new id
    // before the change is reported.
    readWatched();
    if (m_onChanged)
        m_onChanged(next);
}

void SyncedBlockEditor::unsync()
{
    if (!m_home)
        return;
    // m_block is left as it is, unlike in choose(): the copy may be of a kind this editor does not
    // show, so replacing the block is up to the receiver.
    const PageBlock copy = unsyncedCopy(m_block, m_home->block);
    if (m_onChanged)
        m_onChanged(copy);
}

int SyncedBlockEditor::arrange(int width, bool apply) const
{
    switch (m_state) {
    case State::noSource: {
        const QSize s = m_choose ? m_choose->sizeHint() : QSize();
        if (apply && m_choose)
            m_choose->setGeometry(0, 0, std::min(width, s.width()), s.height());
        return s.height();
    }
    case State::missing: {
        const QFont font = blockFont(this, 12, 400);
        // Must use the same font, wrapping and text as paintEvent(), or the button would overlap
        // the message. The height of 10000 leaves room for any wrapping. Text 30.2 high puts the
        // button at 31 + 6 = 37.
        const QRectF text = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, missingText());
        const int y = int(std::ceil(text.height())) + 6;
        const QSize s = m_choose ? m_choose->sizeHint() : QSize();
        if (apply && m_choose)
            m_choose->setGeometry(0, y, std::min(width, s.width()), s.height());
        return y + s.height();
    }
    case State::found: break;
    }
    const int left = 2 + 8;
    // The inner editor is inset by the 2 px bar and an 8 px gap, so a width of 300 leaves it 290.
    // With a header of 24 and an inner height of 100, the total is 24 + 4 + 100 + 2 = 130.
    const int inner = std::max(0, width - left);
    const QSize u = m_unsync->sizeHint();
    const int headerHeight = std::max(u.height(), int(std::ceil(QFontMetricsF(blockFont(this, 11, 400)).height())));
    if (apply)
        m_unsync->setGeometry(width - u.width(), 0, u.width(), headerHeight);
    int y = headerHeight + 4;
    if (m_sourceEditor) {
        const int h = m_sourceEditor->hasHeightForWidth() ? m_sourceEditor->heightForWidth(inner)
                                                          : m_sourceEditor->sizeHint().height();
        if (apply)
            m_sourceEditor->setGeometry(left, y, inner, std::max(0, h));
        // A plain widget may report -1 for its height, which counts as 0 here so that it cannot
        // shrink the block.
        y += std::max(0, h);
    }
    return y + 2;
}

void SyncedBlockEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::TavrixColors& c = colors();
    if (m_state == State::missing) {
        p.setFont(blockFont(this, 12, 400));
        p.setPen(color(c.textFaint));
        p.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, missingText());
        return;
    }
    // Without a source there is nothing to paint, as the button draws itself.
    if (m_state != State::found)
        return;
    p.fillRect(QRectF(0, 0, 2, height()), color(c.accent));
    const QFont font = blockFont(this, 11, 400);
    // The header text and icon are centred on the height arrange() gave the Unsync button, which
    // keeps all of them on one line.
    const double line = m_unsync->height();
    paintGlyph(p, QRectF(8, (line - 13) / 2, 13, 13), kSyncAlt, color(c.accent));
    const double x = 8 + 13 + 5;
    // What the header may use between the icon and the button: at width 300 with a button of 50 it
    // is 300 - 26 - 50 - 6 = 218, and longer text is elided.
    const double room = std::max(0.0, width() - x - m_unsync->width() - 6);
    p.setFont(font);
    p.setPen(color(c.textFaint));
    p.drawText(QRectF(x, 0, room, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(header(), Qt::ElideRight, room));
}

} // namespace tavrin::widgets::page_blocks
