/*
 * Turns one typed line into a task. Each change of the text goes through setText to rebuild, which
 * parses the whole line again and refreshes the title, the chips and the footer from it. Enter
 * goes to submit, which starts the create coroutine; that parses the same stored text once more,
 * awaits the repository, and then closes the sheet before it selects the new task and centres the
 * timeline on it.
 */
#include "widgets/palette/quick_capture.h"

#include "models/text/natural_capture.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/palette/sheet_pieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace tavrin::widgets::palette {

namespace {

// Decodes as UTF-8, which the dashes and middle dots in the texts below need.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kCalendar = Glyph(0xe935);
constexpr Glyph kClock = Glyph(0xe8b5);
constexpr Glyph kRuler = Glyph(0xe41c);

// The title line: one line, cut with an ellipsis at the width it is given
// rather than clipped mid-letter; it never asks the panel for more width.
class TitleLine : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's own drawing. The colour comes from the label's palette, which is how
    // rebuild turns the line to the danger colour when the name is missing.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        views::drawLine(p, contentsRect(), text(), font(), palette().color(QPalette::WindowText),
                        Qt::AlignLeft | Qt::AlignVCenter);
    }
};

// One chip: the glyph and the value in teal when stated, faint when assumed.
class ChipView : public QWidget {
    Q_OBJECT

public:
    ChipView(QuickCapture::Chip chip, const views::Look& look, QWidget* parent)
        : QWidget(parent), m_chip(std::move(chip)), m_look(look)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics text(m_look.font(12, QFont::DemiBold));
        // The sum must follow the positions in paintEvent: 9 + 12 + 6 puts the text at x = 27. A
        // text 50 px wide gives 9 + 12 + 6 + 50 + 2 + 9 = 88; an assumed chip adds a 5 px gap and
        // the width of its extra word.
        int width = 9 + 12 + 6 + text.horizontalAdvance(m_chip.text) + 2 + 9;
        if (m_chip.assumed)
            width += 5 + QFontMetrics(m_look.font(10)).horizontalAdvance(s("assumed"));
        return {width, 5 + std::max(12, text.height()) + 5};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& c = m_look.colors;
        const quint32 ink = m_chip.assumed ? c.textFaint : c.accentAlt;
        p.setBrush(theme::withOpacity(ink, m_chip.assumed ? 0.08 : 0.14));
        p.setPen(QPen(theme::withOpacity(ink, m_chip.assumed ? 0.22 : 0.42), 1));
        // The half-pixel inset keeps the 1 px outline, which is drawn centred on the path, wholly
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        paintGlyph(p, QRectF(9, (height() - 12) / 2.0, 12, 12), m_chip.icon, theme::color(ink));
        const QFont font = m_look.font(12, QFont::DemiBold);
        const int textWidth = QFontMetrics(font).horizontalAdvance(m_chip.text);
        views::drawLine(p, QRectF(27, 0, textWidth + 1, height()), m_chip.text, font, theme::color(ink));
        if (m_chip.assumed)
            views::drawLine(p, QRectF(27 + textWidth + 5, 0, width(), height()), s("assumed"), m_look.font(10),
                            theme::color(c.textFaint));
    }

private:
    QuickCapture::Chip m_chip;
    views::Look m_look;
};

} // namespace

QuickCapture::QuickCapture(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("QuickCapture"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Up and Down get callbacks that do nothing, as this sheet has no list to move through.
    m_field = new PaletteField(s("review notes tomorrow 2pm for 90m"), Glyph::bolt,
                               {[this](const QString& text) { setText(text); }, [this] { submit(); }, [] {}, [] {}},
                               look(), this);
    layout->addWidget(m_field);
    layout->addWidget(makePaletteDivider(look(), this));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 14, 16, 14);
    bodyLayout->setSpacing(0);
    m_help = makePlainLabel(look().font(12), look().colors.textFaint, body);
    m_help->setText(s("Type a task. Say when in plain language \u2014 \"tomorrow\", \"friday 2pm\",\n"
                      "\"in 30m\", \"for 2 hours\" \u2014 or leave it out and it lands next half hour."));
    bodyLayout->addWidget(m_help);
    m_preview = new QWidget(body);
    auto* previewLayout = new QVBoxLayout(m_preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(10);
    m_title = new TitleLine(m_preview);
    // The label holds what the user typed, so a title with tags in it must not be measured as rich
    // text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(look().font(15, QFont::DemiBold));
    previewLayout->addWidget(m_title);
    m_chipRow = new QWidget(m_preview);
    auto* chipLayout = new QHBoxLayout(m_chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    previewLayout->addWidget(m_chipRow);
    bodyLayout->addWidget(m_preview);
    layout->addWidget(body);

    m_footer = new PaletteFooter(QString(), look(), this);
    layout->addWidget(m_footer);
    // Comes last because it touches the help, the preview, the chip row and the footer made above.
    rebuild();
}

bool QuickCapture::showsHelp() const { return m_text.trimmed().isEmpty(); }

// While the help shows, rebuild returns before it reaches the title label, which then still holds
// the title of an earlier line; hence the empty string here.
QString QuickCapture::titleText() const { return showsHelp() ? QString() : m_title->text(); }

// Asks the parser rather than the label, since the label reads "Needs a name" in just this case.
bool QuickCapture::titleIsMissing() const
{
    return models::parseCapture(m_text).title.trimmed().isEmpty();
}

QString QuickCapture::footerText() const { return m_footer->text(); }

// Sets the stored text only and does not write to the field: the field is the one that reports its
// changes here.
void QuickCapture::setText(const QString& text)
{
    m_text = text;
    rebuild();
}

void QuickCapture::rebuild()
{
    const bool help = showsHelp();
    m_help->setVisible(help);
    m_preview->setVisible(!help);
    const models::ParsedCapture parsed = models::parseCapture(m_text);
    const QString title = parsed.title.trimmed();
    const bool named = !title.isEmpty();
    m_footer->setText(named ? s("Enter to create \u00b7 Esc to cancel")
                            : s("Give it a name to create it \u00b7 Esc to cancel"));
    m_chips.clear();
    QLayout* chipLayout = m_chipRow->layout();
    // takeAt gives up the layout item, and deleting the item does not delete its widget, so both
    // are deleted here. The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Leaves only after the old chips are gone, so chips() is empty whenever the help shows.
    if (help)
        return;
    m_title->setText(named ? title : s("Needs a name"));
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, theme::color(named ? look().colors.text : look().colors.danger));
    m_title->setPalette(pal);
    // A chip is assumed when the line did not state its part: with a day but no time found,
    // hasDate is true and hasTime false, so the date chip is teal and the clock chip faint.
    m_chips = {{kCalendar, models::formatDate(parsed.start), !parsed.hasDate},
               {kClock, models::formatClock(parsed.start), !parsed.hasTime},
               {kRuler, models::formatDuration(parsed.duration), !parsed.hasDuration}};
    for (const Chip& chip : m_chips)
        chipLayout->addWidget(new ChipView(chip, look(), m_chipRow));
    // Takes up the free width so that the chips stay at the left. The loop above removed the last
    // one, so it is added anew each time.
    static_cast<QHBoxLayout*>(chipLayout)->addStretch(1);
}

void QuickCapture::submit()
{
    if (m_busy || models::parseCapture(m_text).title.trimmed().isEmpty())
        return;
    // One run at a time: a second Enter while the task is made does nothing.
    m_busy = true;
    fireAndLog(s("creating a task from quick capture"), create());
}

Task<void> QuickCapture::create()
{
    // The sheet can be deleted while the repository works. After the await no member may be
    // touched until this pointer has been checked.
    QPointer<QuickCapture> self(this);
    ProviderContainer* c = &container();
    const models::ParsedCapture parsed = models::parseCapture(m_text);
    const std::shared_ptr<state::TaskRepository> repo = c->read(state::taskRepositoryProvider);
    // Stays empty when createBlock throws, which is how the code below tells a failure from a made
    // task.
    std::optional<data::TaskBlock> made;
    try {
        state::NewBlock options;
        options.title = parsed.title.trimmed();
        made = co_await repo->createBlock(parsed.start, parsed.end(), options);
    } catch (...) {
        // The sheet stays open for another try.
        debugLine(s("creating a task from quick capture"), std::current_exception());
    }
    if (!self)
        co_return;
    // Freed before the result is looked at, so that Enter works again after a failed try.
    self->m_busy = false;
    // If the sheet was dismissed during the await, the task may well have been made, but the
    // selection and the timeline are left as they are.
    if (!made || !self->isOpen())
        co_return;
    self->close();
    c->read(state::selectionProvider.notifier()).selectOnly(made->id);
    // The middle of the task, not its start, goes to the centre: for 14:00 to 15:30 the half is 45
    // minutes and the timeline centres on 14:45.
    const Duration half = Duration::fromMicroseconds((made->end - made->start).inMicroseconds() / 2);
    c->read(state::timelineViewportProvider.notifier()).centerOn(made->start + half);
}

// Does nothing without a context. The sheet closes with no value, so there is no result to pass
// on.
Task<void> showQuickCapture(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new QuickCapture(context));
}

} // namespace tavrin::widgets::palette

#include "quick_capture.moc"
