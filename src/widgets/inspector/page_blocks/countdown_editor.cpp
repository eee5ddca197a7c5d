/*
 * Edits a countdown block: a title, the time left until the target, and a button that picks the
 * target. The editor works on its own copy, m_block, and rebuild turns that copy into what the
 * widgets show. It runs at construction, from showBlock, on a theme change and on each tick while
 * there is a target. A title edit goes to the owner without a rebuild, whereas a picked date
 * passes through _pick and report, which shows it first and then tells the owner.
 */
#include "widgets/inspector/page_blocks/countdown_editor.h"

#include "models/text/palette_ranking.h"
#include "theme/app_colors.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

namespace tavrin::widgets::page_blocks {

using theme::color;

CountdownEditor::CountdownEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : ColumnEditor(parent), m_block(block), m_onChanged(std::move(onChanged))
{
    m_title = new BlockField(titleParams(), this);
    QTextOption centred = m_title->editor()->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    m_title->editor()->document()->setDefaultTextOption(centred);
    m_left = new QLabel(this);
    m_left->setTextFormat(Qt::PlainText);
    m_left->setAlignment(Qt::AlignCenter);
    // The callback holds a guarded pointer, so a call after the editor is gone does nothing.
    QPointer<CountdownEditor> self(this);
    m_button = new GhostButton(Glyph::event, QStringLiteral("Pick the date"), true, [self] {
        if (self)
            fireAndLog(QStringLiteral("Picking the countdown's date"), self->_pick());
    }, this);
    m_column.add(m_title);
    m_column.add(m_left, 4);
    m_column.add(m_button, 4, EditorColumn::kOwnWidth);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_ref.setOnChange([this](WidgetRef::Phase) { rebuild(); });

    // The ticker lives and dies with the view; without a target a tick
    // does nothing.
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &CountdownEditor::tick);
    m_ticker.start();
    // Comes last because rebuild uses the title, the label and the button, which must exist by
    // then.
    rebuild();
}

// Local time with every part but the year padded to two digits: 5 March 2031, 9:05 gives
// "2031-03-05 09:05".
QString CountdownEditor::_when(const DateTime& local)
{
    const DateTime::Fields f = local.toLocal().fields();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(f.year)
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'))
        .arg(f.hour, 2, 10, QLatin1Char('0'))
        .arg(f.minute, 2, 10, QLatin1Char('0'));
}

BlockFieldParams CountdownEditor::titleParams()
{
    BlockFieldParams p;
    p.text = m_block.title;
    p.hint = QString::fromUtf8("Counting down to…");
    p.style = textStyle(12, QFont::DemiBold, false, std::nullopt, color(m_colors.textMuted));
    // Reads m_block at the time of the edit, so a date picked since these params were made is
    // kept. The copy is updated before the owner is told, and the next change builds on it.
    p.onChanged = [this](const QString& text) {
        models::PageBlock b = m_block;
        b.title = text;
        // Inside the field's callback: the field keeps its params.
        if (b == m_block)
            return;
        m_block = b;
        if (m_onChanged)
            m_onChanged(b);
    };
    return p;
}

void CountdownEditor::tick()
{
    if (models::PageCountdown::at(m_block))
        rebuild();
}

void CountdownEditor::showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    rebuild();
}

void CountdownEditor::rebuild()
{
    ++m_builds;
    {
        WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
        m_colors = m_ref.watch(theme::appColorsProvider);
    }
    m_title->setParams(titleParams());
    const std::optional<DateTime> target = models::PageCountdown::at(m_block);
    // Read before setVisible below changes it. isVisibleTo answers for the label itself even while
    // the editor is hidden, so new geometry is asked for only when the line comes or goes.
    const bool hadLine = m_left->isVisibleTo(this);
    if (target) {
        m_left->setText(models::PageCountdown::remaining(*target, DateTime::now()));
        QFont font = blockFont(this, 24, 700);
        m_left->setFont(font);
        QPalette pal = m_left->palette();
        pal.setColor(QPalette::WindowText, color(m_colors.text));
        m_left->setPalette(pal);
    }
    m_left->setVisible(bool(target));
    m_button->setColors(m_colors);
    m_button->setLabel(target ? _when(target->toLocal()) : QStringLiteral("Pick the date"));
    if (hadLine != bool(target))
        updateGeometry();
    m_column.place(width());
}

// Asks for the day, then the time, and reports the block with the new target. The editor may be
// destroyed while a picker is open, so self is checked after each wait before members are used. No
// day ends the pick without a change; a day without a time counts as midnight.
Task<void> CountdownEditor::_pick()
{
    QPointer<CountdownEditor> self(this);
    const std::optional<DateTime> target = models::PageCountdown::at(m_block);
    const DateTime now = DateTime::now();
    // In 2030 the range runs from 1 January 2029 to 1 January 2040, so a 2020 target opens the
    // picker at 1 January 2029.
    const QDate first(now.year() - 1, 1, 1), last(now.year() + 10, 1, 1);
    // With no target yet, the picker starts 604800 seconds, or seven days, from now, and the time
    // at 9:00.
    const DateTime start = target ? target->toLocal() : now.add(Duration::fromSeconds(604800));
    // The picker needs its start inside its range: a target outside opens
    // it at the nearer end.
    const QDate initial = std::clamp(QDate(start.year(), start.month(), start.day()), first, last);
    const QTime initialTime = target ? QTime(start.hour(), start.minute()) : QTime(9, 0);
    QWidget* anchor = window();
    const std::optional<QDate> day =
        co_await DateTimePickers::current()->pickDate(anchor, DatePickRequest{QString(), initial, first, last});
    if (!day || !self)
        co_return;
    const std::optional<QTime> time =
        co_await DateTimePickers::current()->pickTime(self->window(), TimePickRequest{QString(), initialTime});
    if (!self)
        co_return;
    const QTime at = time.value_or(QTime(0, 0));
    // Copied only now, after both waits, so a title typed while the pickers were open survives.
    // The encoded target then replaces the whole list of links.
    models::PageBlock changed = self->m_block;
    changed.links = QStringList{models::PageCountdown::encode(
        DateTime::local(day->year(), day->month(), day->day(), at.hour(), at.minute()))};
    self->report(changed);
}

// Picking the same target again stops here, and the owner hears nothing.
void CountdownEditor::report(const models::PageBlock& changed)
{
    if (changed == m_block)
        return;
    // The list does not rebuild for an editor's own change: it shows it.
    showBlock(changed, std::nullopt);
    if (m_onChanged)
        m_onChanged(changed);
}

} // namespace tavrin::widgets::page_blocks
