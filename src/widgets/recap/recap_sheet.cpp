/*
 * Shows a sheet where the user picks a period, a template and the tasks to highlight, previews the
 * recap card and saves it as an image. A tap on another period and a confirmed pick both end in
 * reload(), which numbers the request and hands it to load(); the newest answer goes through
 * showAnswer() to the card, the highlight button and the spinner. Template and ground changes go
 * straight to the card and ask for no new recap. The picker edits a selection of its own, which
 * pickHighlight() copies into m_chosen when the dialog is accepted.
 */
#include "widgets/recap/recap_sheet.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/sheets.h"
#include "widgets/share/card_signature.h"
#include "widgets/share/sheet_chrome.h"
#include "widgets/theme/icon_font.h"
#include "widgets/theme/themed_surfaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Pixels per card unit in the saved image: 360 x 640 becomes 1080 x 1920.
constexpr double kCaptureRatio = 3;
constexpr int kChipHeight = 32;
constexpr int kChipGap = 8;
constexpr int kSwitcherHeight = 48;
constexpr int kArrowSide = 32;
constexpr int kPickerRowHeight = 44;

constexpr RecapPeriod kPeriods[] = {RecapPeriod::day, RecapPeriod::week, RecapPeriod::month};
// stepTemplate() indexes this array with int(m_template), so the order here must match the enum's.
constexpr RecapTemplate kTemplates[] = {RecapTemplate::poster, RecapTemplate::stack};

// PlainText is set because QLabel by default guesses the format and would render text that looks
// like markup.
QLabel* plainLabel(const QString& text, const QFont& font, quint32 ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(s("color: %1;").arg(theme::color(ink).name()));
    return label;
}

// The label takes the theme's background colour so that it stands out from the accent fill. The
// focus border stands in for the outline that the same rule turns off.
QString filledButtonStyle(const views::Look& look)
{
    return s("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 7px 16px; }"
             "QPushButton:focus { outline: none; border: 1px solid %3; }")
        .arg(theme::color(look.colors.accent).name(), theme::color(look.colors.background).name(),
             theme::color(look.colors.textMuted).name());
}

// A title of blanks counts as none: "  Plan " gives "Plan", and "   " gives "Untitled".
QString untitledOr(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? s("Untitled") : trimmed;
}

} // namespace

// ---- the period chips ----

RecapPeriodSwitcher::RecapPeriodSwitcher(const views::Look& look, std::function<void(RecapPeriod)> onTap,
                                         QWidget* parent)
    : QWidget(parent), m_look(look), m_onTap(std::move(onTap))
{
    setObjectName(s("RecapPeriodSwitcher"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kChipHeight);
}

// Moves the mark without calling m_onTap, so RecapSheet::setPeriod() can call it from within a tap
// and not set off another.
void RecapPeriodSwitcher::setCurrent(RecapPeriod period)
{
    m_current = period;
    update();
}

// Splits the width into three equal chips with two gaps. At 360 wide each is (360 - 16) / 3 =
// 114.67, so index 1 starts at 122.67. The place comes from the enum's value, which has to run
// from 0 to 2. The half pixel taken off each side keeps the 1 px border inside the widget and on
// whole pixels.
QRectF RecapPeriodSwitcher::chipRect(RecapPeriod period) const
{
    const double each = (width() - 2.0 * kChipGap) / 3.0;
    const int index = int(period);
    return QRectF(index * (each + kChipGap), 0, each, kChipHeight).adjusted(0.5, 0.5, -0.5, -0.5);
}

QSize RecapPeriodSwitcher::sizeHint() const { return {360, kChipHeight}; }

void RecapPeriodSwitcher::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    for (RecapPeriod period : kPeriods) {
        const QRectF chip = chipRect(period);
        const bool current = period == m_current;
        p.setPen(QPen(theme::color(current ? c.accent : c.border), 1));
        p.setBrush(current ? QBrush(theme::withOpacity(c.accent, 0.12)) : QBrush(Qt::NoBrush));
        // A radius of half the height rounds the ends into full semicircles.
        p.drawRoundedRect(chip, kChipHeight / 2.0, kChipHeight / 2.0);
        views::drawLine(p, chip.adjusted(8, 0, -8, 0), recapPeriodName(period),
                        m_look.font(13, current ? QFont::DemiBold : QFont::Normal),
                        theme::color(current ? c.accent : c.textMuted), Qt::AlignCenter);
    }
}

void RecapPeriodSwitcher::resizeEvent(QResizeEvent*) { layOut(); }

// The hit areas copy chipRect(), which depends on the width, so they are built again on each
// resize; otherwise taps would land on the old places.
void RecapPeriodSwitcher::layOut()
{
    m_hits.clear();
    for (RecapPeriod period : kPeriods)
        m_hits.add({recapPeriodName(period), chipRect(period), {}, [this, period] {
                        if (m_onTap)
                            m_onTap(period);
                    }});
}

void RecapPeriodSwitcher::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void RecapPeriodSwitcher::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

// ---- the template switcher ----

RecapTemplateSwitcher::RecapTemplateSwitcher(const views::Look& look, std::function<void(int)> onStep,
                                             QWidget* parent)
    : QWidget(parent), m_look(look), m_onStep(std::move(onStep))
{
    setObjectName(s("RecapTemplateSwitcher"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kSwitcherHeight);
}

QString RecapTemplateSwitcher::nameOf(RecapTemplate layout)
{
    return layout == RecapTemplate::stack ? s("Stacked") : s("Poster");
}

void RecapTemplateSwitcher::setCurrent(RecapTemplate layout)
{
    m_current = layout;
    update();
}

QString RecapTemplateSwitcher::name() const { return nameOf(m_current); }

// The arrows stand 60 px either side of the middle, clear of the 120 px box the name is drawn in.
// At 360 wide the back arrow spans 88 to 120 and the forward one 240 to 272, both 8 px from the
// top.
QRectF RecapTemplateSwitcher::arrowRect(bool forward) const
{
    const double middle = width() / 2.0;
    const double x = forward ? middle + 60 : middle - 60 - kArrowSide;
    return QRectF(x, (height() - kArrowSide) / 2.0, kArrowSide, kArrowSide);
}

QSize RecapTemplateSwitcher::sizeHint() const { return {360, kSwitcherHeight}; }

void RecapTemplateSwitcher::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    paintGlyph(p, arrowRect(false).adjusted(5, 5, -5, -5), Glyph::chevronLeft, theme::color(c.textMuted));
    paintGlyph(p, arrowRect(true).adjusted(5, 5, -5, -5), Glyph::chevronRight, theme::color(c.textMuted));
    const double middle = width() / 2.0;
    views::drawLine(p, QRectF(middle - 60, 6, 120, 20), name(), m_look.font(14, QFont::DemiBold),
                    theme::color(c.text), Qt::AlignCenter);
    // One dot per template: the current one a bar in the accent.
    const double total = 14 + 6 + 5;
    // One 14 px bar, one 6 px gap and one 5 px dot make 25, whichever template is current, so the
    // group stays centred. At 360 wide it starts at 167.5; with the poster current, the bar ends
    // at 181.5 and the dot starts at 187.5. Another template would need a wider total.
    double x = middle - total / 2;
    p.setPen(Qt::NoPen);
    for (RecapTemplate layout : kTemplates) {
        const bool current = layout == m_current;
        const double w = current ? 14 : 5;
        p.setBrush(theme::color(current ? c.accent : c.border));
        p.drawRoundedRect(QRectF(x, 32, w, 5), 2.5, 2.5);
        x += w + 6;
    }
}

void RecapTemplateSwitcher::resizeEvent(QResizeEvent*) { layOut(); }

// Both arrows are live whichever template is current, since stepTemplate() wraps round at the
// ends.
void RecapTemplateSwitcher::layOut()
{
    m_hits.clear();
    for (const int step : {-1, 1})
        m_hits.add({step < 0 ? s("back") : s("forward"), arrowRect(step > 0), {}, [this, step] {
                        if (m_onStep)
                            m_onStep(step);
                    }});
}

void RecapTemplateSwitcher::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void RecapTemplateSwitcher::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

// ---- the highlight button ----

RecapHighlightButton::RecapHighlightButton(const views::Look& look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_look(look), m_onTap(std::move(onTap))
{
    setObjectName(s("RecapHighlightButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);
}

// The count changes the text and with it the size hint, so the layout has to be told through
// updateGeometry() as well as the button repainted.
void RecapHighlightButton::setCount(qsizetype highlights)
{
    m_count = highlights;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString RecapHighlightButton::text() const
{
    if (m_count == 0)
        return s("Choose what to flex");
    return s("Flexing %1 of %2").arg(m_count).arg(HighlightPickerDialog::kMaxPicks);
}

QSize RecapHighlightButton::sizeHint() const
{
    const double width = QFontMetricsF(m_look.font(13, QFont::DemiBold)).horizontalAdvance(text());
    // Room for the 18 px glyph, the 6 px gap after it and 8 px of side margin. paintEvent() puts 2
    // of those 8 on the left, so the text starts at 26 and 6 are left on the right. Rounding the
    // text's width up keeps its last letter from being cut.
    return {int(std::ceil(width)) + 18 + 6 + 8, 30};
}

void RecapHighlightButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = theme::color(m_look.colors.accent);
    paintGlyph(p, QRectF(2, (height() - 18) / 2.0, 18, 18), Glyph::sparkle, ink);
    views::drawLine(p, QRectF(26, 0, width() - 26, height()), text(), m_look.font(13, QFont::DemiBold), ink);
}

void RecapHighlightButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The callback runs from a local copy, which stays alive even if the tap ends up
        // destroying this button and m_onTap with it.
        const auto tap = m_onTap;
        tap();
    }
}

// ---- the spinner box ----

RecapSpinnerBox::RecapSpinnerBox(const views::Look& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setObjectName(s("RecapSpinnerBox"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spin.setInterval(16);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms takes 45 ticks, about 0.72 s, for a full turn. The remainder keeps
        // the angle below 360.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

// The timer runs just while the box is on screen, so a hidden spinner causes no repaints once the
// card has taken its place.
void RecapSpinnerBox::showEvent(QShowEvent*) { m_spin.start(); }
void RecapSpinnerBox::hideEvent(QHideEvent*) { m_spin.stop(); }

void RecapSpinnerBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.setPen(QPen(theme::color(m_look.colors.accent), 3, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree and anticlockwise, so the negative start turns
    // the arc clockwise. The 270 degree span leaves a quarter open.
    p.drawArc(QRectF(centre - QPointF(14, 14), QSizeF(28, 28)), -m_angle * 16, 270 * 16);
}

// ---- the highlight picker ----

// The picker's rows, painted: a checkbox, the icon, the title and the time.
class HighlightPickerList : public QWidget {
    Q_OBJECT
public:
    // Does not call rebuild() itself: that leads to the picker's rowRect(), which reads the
    // picker's m_list, and m_list is not assigned until this constructor has returned.
    explicit HighlightPickerList(HighlightPickerDialog* picker) : QWidget(picker), m_picker(picker)
    {
        setObjectName(s("HighlightPickerList"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Needed after every change of the selection, because a tick can move rows and can enable or
    // disable others. The height is fixed to the full row count, which lets the scroll area scroll
    // it: 10 candidates make 440 px.
    void rebuild()
    {
        setFixedHeight(int(m_picker->candidates().size()) * kPickerRowHeight);
        layOut();
        update();
    }
    // A row per candidate in the shown order; an inert row takes no tap.
    void layOut()
    {
        m_hits.clear();
        for (const QString& id : m_picker->rowOrder()) {
            std::function<void()> tap;
            if (m_picker->isRowEnabled(id))
                tap = [picker = m_picker, id] { picker->toggle(id); };
            m_hits.add({id, m_picker->rowRect(id), {}, std::move(tap)});
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& look = m_picker->look();
        const auto& c = look.colors;
        const QStringList order = m_picker->rowOrder();
        for (const QString& id : order) {
            // The search needs no check for a miss, because rowOrder() is built from the same
            // candidates and so holds no foreign id.
            const auto task = std::find_if(m_picker->candidates().cbegin(), m_picker->candidates().cend(),
                                           [&id](const data::TaskBlock& b) { return b.id == id; });
            const QRectF row = m_picker->rowRect(id);
            const bool selected = m_picker->selection().contains(id);
            const bool enabled = m_picker->isRowEnabled(id);
            const QColor ink = theme::color(enabled ? c.text : c.textFaint);
            const QRectF box(row.left() + 4, row.center().y() - 9, 18, 18);
            p.setPen(QPen(theme::color(selected ? c.accent : (enabled ? c.textMuted : c.border)), 1.5));
            p.setBrush(selected ? QBrush(theme::color(c.accent)) : QBrush(Qt::NoBrush));
            p.drawRoundedRect(box, 4, 4);
            if (selected) {
                QPen tick(theme::color(c.background), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.setPen(tick);
                p.setBrush(Qt::NoBrush);
                const QPointF o = box.topLeft();
                p.drawPolyline(QPolygonF({o + QPointF(4, 9.5), o + QPointF(7.5, 13), o + QPointF(14, 5.5)}));
            }
            // The title gets what the icon and the time leave. The box ends at 22, so a row
            // without an icon starts its title at 34; an icon moves that right by its width plus
            // 8.
            double left = box.right() + 12;
            if (task->icon && !task->icon->trimmed().isEmpty()) {
                const QFont iconFont = look.font(16);
                const double w = QFontMetricsF(iconFont).horizontalAdvance(*task->icon);
                views::drawLine(p, QRectF(left, row.top(), w + 2, row.height()), *task->icon, iconFont, ink);
                left += w + 8;
            }
            double right = row.right() - 4;
            const Duration worked = models::TaskBlockX::actualDuration(*task);
            // A task with no time worked shows no time, and its title runs on to the right margin.
            if (worked > Duration::zero()) {
                const QFont timeFont = look.font(12);
                const QString time = models::formatDuration(worked);
                const double w = QFontMetricsF(timeFont).horizontalAdvance(time);
                views::drawLine(p, QRectF(right - w - 1, row.top(), w + 2, row.height()), time, timeFont,
                                theme::color(c.textFaint), Qt::AlignRight | Qt::AlignVCenter);
                right -= w + 12;
            }
            // On a narrow row the icon and the time can use up the whole width; the clamp then
            // gives the title a width of zero, not a negative one.
            views::drawLine(p, QRectF(left, row.top(), std::max(0.0, right - left), row.height()),
                            untitledOr(task->title), look.font(14), ink);
        }
    }
    void resizeEvent(QResizeEvent*) override { layOut(); }
    void mousePressEvent(QMouseEvent* event) override { m_hits.press(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { m_hits.release(event); }

private:
    HighlightPickerDialog* m_picker;
    HitRectInput m_hits{{.buttons = Qt::LeftButton}};
};

HighlightPickerDialog::HighlightPickerDialog(QList<data::TaskBlock> candidates, QStringList initial, QWidget* parent)
    : DialogFrame(parent, RecapSheet::kRadius), m_candidates(std::move(candidates))
{
    setObjectName(s("HighlightPickerDialog"));
    setWindowModality(Qt::ApplicationModal);
    // Longest worked first. The sort is stable, so tasks with equal times keep the order they were
    // handed over in.
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const data::TaskBlock& a, const data::TaskBlock& b) {
        return models::TaskBlockX::actualDuration(a) > models::TaskBlockX::actualDuration(b);
    });
    // The initial ids are filtered so that the selection holds known ids, each once and at most
    // kMaxPicks of them. With A and B as candidates, an initial list of A, Z, A leaves just A.
    for (const QString& id : initial) {
        const bool known = std::any_of(m_candidates.cbegin(), m_candidates.cend(),
                                       [&id](const data::TaskBlock& b) { return b.id == id; });
        if (known && !m_selection.contains(id) && m_selection.size() < kMaxPicks)
            m_selection.append(id);
    }
    const auto& c = m_look.colors;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(0);
    column->addWidget(plainLabel(s("Choose what to flex"), m_look.font(17, QFont::Bold), c.text, content));
    column->addSpacing(4);
    auto* hint = plainLabel(s("Pick up to 4 — none picked falls back to whatever you spent the most time on."),
                            m_look.font(12), c.textFaint, content);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(12);
    auto* area = makeSheetScrollArea(m_look, content);
    // The order matters: the list sizes itself from the sorted candidates and lays out its rows
    // through m_list, so sorting, selection and this assignment all come before rebuild().
    m_list = new HighlightPickerList(this);
    m_list->rebuild();
    area->setWidget(m_list);
    column->addWidget(area, 1);
    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(s("Cancel"), content);
    cancel->setObjectName(s("HighlightPickerCancel"));
    cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* doneButton = new QPushButton(s("Done"), content);
    doneButton->setObjectName(s("HighlightPickerDone"));
    doneButton->setStyleSheet(filledButtonStyle(m_look));
    doneButton->setDefault(true);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(doneButton);
    column->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ThemedPopupSurface(content, RecapSheet::kRadius, this));

    // The app's window, under the sheet that opens the picker.
    QWidget* window = parentWidget();
    while (window && window->parentWidget())
        window = window->parentWidget();
    // The height at which no row needs scrolling: the content's hint with the scroll area's own
    // hint swapped for the list's full height, and 4 px to spare.
    const int natural = content->sizeHint().height() - area->sizeHint().height() + m_list->height() + 4;
    // At most 70% of the window's height, beyond which the list scrolls: in a window 800 high, a
    // natural 700 is cut to 560. The floor of 160 is applied last and wins over both.
    const int limit = window ? int(window->height() * 0.7) : natural;
    resize(kMaxWidth, std::max(160, std::min(natural, limit)));
    if (window)
        move(window->mapToGlobal(window->rect().center()) - rect().center());
}

// Ticked rows come first, and both groups keep the order by time. With A, B, C sorted and C
// ticked, the rows are C, A, B. m_selection, in contrast, keeps the order of picking.
QStringList HighlightPickerDialog::rowOrder() const
{
    QStringList ticked;
    QStringList others;
    for (const auto& b : m_candidates)
        (m_selection.contains(b.id) ? ticked : others).append(b.id);
    return ticked + others;
}

// Ticked rows stay enabled at the limit, or a full selection could not be changed any more.
bool HighlightPickerDialog::isRowEnabled(const QString& id) const
{
    return m_selection.contains(id) || m_selection.size() < kMaxPicks;
}

void HighlightPickerDialog::toggle(const QString& id)
{
    if (!isRowEnabled(id))
        return;
    // removeOne() returns false when the id was not ticked, and that is the case where it is
    // added.
    if (!m_selection.removeOne(id))
        m_selection.append(id);
    m_list->rebuild();
}

// Painting and hit areas both read this, so they agree on where a row is. The third row starts at
// 2 * 44 = 88; an unknown id gives an empty rectangle.
QRectF HighlightPickerDialog::rowRect(const QString& id) const
{
    const qsizetype index = rowOrder().indexOf(id);
    if (index < 0)
        return {};
    return QRectF(0, double(index) * kPickerRowHeight, m_list->width(), kPickerRowHeight);
}

// ---- the sheet ----

RecapSheet::RecapSheet(QWidget* parent, RecapBuilder builder)
    : CardSheet(parent, s("RecapSheet"), s("Recap")), m_builder(std::move(builder))
{
    // A caller's own builder takes precedence; without one, recaps come from the repository.
    if (!m_builder) {
        m_builder = [repo = repository()](RecapPeriod period, std::optional<QStringList> chosen) {
            return repo->buildRecap(period, std::move(chosen));
        };
    }
    const auto& c = m_look.colors;
    QVBoxLayout* items = column();
    m_periods = new RecapPeriodSwitcher(m_look, [this](RecapPeriod period) { setPeriod(period); }, content());
    m_periods->setCurrent(m_period);
    items->addWidget(m_periods);
    items->addSpacing(8);
    m_templates = new RecapTemplateSwitcher(m_look, [this](int step) { stepTemplate(step); }, content());
    items->addWidget(m_templates);
    items->addSpacing(6);
    addStyleControls();

    // The preview: the spinner box until a recap is at hand, then the
    // highlight button over the card, centred and scrolling when short.
    auto* stage = new QWidget;
    stage->setObjectName(s("RecapStage"));
    auto* stageColumn = new QVBoxLayout(stage);
    stageColumn->setContentsMargins(0, 0, 0, 0);
    stageColumn->setSpacing(0);
    m_spinner = new RecapSpinnerBox(m_look, stage);
    stageColumn->addWidget(m_spinner);
    m_content = new QWidget(stage);
    auto* cardColumn = new QVBoxLayout(m_content);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    // The button is kept in m_content with the card, so both appear and vanish together.
    m_highlight = new RecapHighlightButton(
        m_look, [this] { fireAndLog(s("choosing the recap's highlights"), pickHighlight()); }, m_content);
    cardColumn->addWidget(m_highlight, 0, Qt::AlignLeft);
    CardMarkScope* scope = addCardBox(m_content, QSize(RecapCard::kWidth, RecapCard::kHeight));
    // The card starts on an empty recap, which stays unseen because m_content is hidden until
    // showAnswer() has real figures. Its geometry is set by hand, as the layout holds the scope's
    // parent and not the card.
    m_card = new RecapCard(Recap{}, c.accent, c.accentAlt, background(), m_template, scope);
    m_card->setGeometry(scope->rect());
    cardColumn->addWidget(scope->parentWidget(), 0, Qt::AlignHCenter);
    m_content->hide();
    stageColumn->addWidget(m_content, 0, Qt::AlignHCenter);
    stageColumn->addStretch();
    // The 38 is the highlight button's 30 px plus the column's spacing of 8, so the preview asks
    // for 678 px in all.
    addPreview(stage, RecapCard::kHeight + 38)->setObjectName(s("RecapPreview"));
    addSaveButton(s("could not save the recap image"), [this] { return save(); });
    saveButton()->setObjectName(s("RecapSaveButton"));
    finish();
    // Comes last because the answer is written to the spinner, the card and the button, which must
    // all exist by then.
    reload();
}

// A picker still open is rejected first, so pickHighlight() receives an answer other than Accepted
// and leaves m_chosen alone.
void RecapSheet::done(int result)
{
    if (m_openPicker)
        m_openPicker->reject();
    CardSheet::done(result);
}

// Uses m_card unchecked, so it must not run before the constructor has made the card.
void RecapSheet::groundChanged() { m_card->setBackground(background()); }

// Does not clear m_recap: the previous card stays up, and can be saved, until the newest request
// is answered.
void RecapSheet::reload()
{
    const quint64 generation = ++m_asked;
    fireAndLog(s("could not build the recap"), load(generation, m_period, m_chosen));
}

// The sheet can be destroyed while the builder is awaited. The builder is therefore copied into
// the coroutine, and after the wait members are reached through self alone, once it has been
// tested.
Task<void> RecapSheet::load(quint64 generation, RecapPeriod period, std::optional<QStringList> chosen)
{
    QPointer<RecapSheet> self(this);
    const RecapBuilder build = m_builder;
    std::optional<Recap> recap;
    std::exception_ptr failure;
    // A failure is held back until the generation is checked, so an outdated request fails
    // silently and a current one still updates the sheet before the error is passed on.
    try {
        recap = co_await build(period, std::move(chosen));
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the newest request shows, whichever lands first.
    if (!self || generation != self->m_asked)
        co_return;
    self->m_taken = generation;
    self->showAnswer(std::move(recap));
    if (failure)
        std::rethrow_exception(failure);
}

// An empty answer, as after a failed build, brings the spinner back and hides the card. The button
// is hidden when the period has no finished task, since the picker would have no rows.
void RecapSheet::showAnswer(std::optional<Recap> recap)
{
    m_recap = std::move(recap);
    if (m_recap) {
        m_card->setRecap(*m_recap);
        m_highlight->setCount(m_recap->highlights.size());
        m_highlight->setVisible(!m_recap->finished.isEmpty());
    }
    m_spinner->setVisible(!m_recap);
    m_content->setVisible(m_recap.has_value());
}

// Asks about visibility relative to the parent, so the answer does not depend on the sheet itself
// being on screen.
bool RecapSheet::showsCard() const { return m_content->isVisibleTo(m_content->parentWidget()); }

void RecapSheet::setPeriod(RecapPeriod period)
{
    if (period == m_period)
        return;
    m_period = period;
    m_periods->setCurrent(period);
    // The picked ids came from the old period's finished tasks, so the new period starts with no
    // choice made.
    m_chosen.reset();
    reload();
}

void RecapSheet::setTemplate(RecapTemplate layout)
{
    m_template = layout;
    m_templates->setCurrent(layout);
    m_card->setTemplate(layout);
}

// The remainder of a negative number is negative in C++, hence the added count. Stepping back from
// the poster gives -1 % 2 = -1, then (-1 + 2) % 2 = 1, the stack.
void RecapSheet::stepTemplate(int step)
{
    constexpr int count = int(std::size(kTemplates));
    setTemplate(kTemplates[((int(m_template) + step) % count + count) % count]);
}

// Opens one picker at a time and waits for its answer. It starts from the user's own picks or,
// when there are none, from the highlights the recap now shows.
Task<void> RecapSheet::pickHighlight()
{
    if (!m_recap || m_openPicker)
        co_return;
    QPointer<RecapSheet> self(this);
    QStringList initial;
    if (m_chosen && !m_chosen->isEmpty()) {
        initial = *m_chosen;
    } else {
        for (const auto& task : m_recap->highlights)
            initial.append(task.id);
    }
    auto* picker = new HighlightPickerDialog(m_recap->finished, initial, this);
    m_openPicker = picker;
    QPointer<HighlightPickerDialog> guard(picker);
    picker->show();
    picker->raise();
    picker->activateWindow();
    const int answer = co_await views::DialogAnswer(picker);
    // Either dialog may be gone after the wait, and the picker is a child of the sheet, so both
    // are tested before use.
    if (!self || !guard)
        co_return;
    // Cleared on a cancel too, or the check at the top would keep the picker from opening again.
    // The selection is read before the picker is handed over for deletion.
    self->m_openPicker = nullptr;
    const QStringList picked = guard->selection();
    guard->deleteLater();
    if (answer != QDialog::Accepted)
        co_return;
    // Accepting with nothing ticked stores an empty list, which is not the same as the unset
    // m_chosen of a new period; the builder receives the two as different values.
    self->m_chosen = picked;
    self->reload();
}

Task<void> RecapSheet::save()
{
    if (isSaving() || !m_recap)
        co_return;
    // Painted from values, off the UI thread, at three times its size.
    co_await saveImage(
        [recap = *m_recap, background = background(), accent = m_card->accent(), teal = m_card->teal(),
         layout = m_template, mark = markShown()] {
            return RecapCard::render(recap, background, accent, teal, layout, mark, kCaptureRatio);
        },
        s("tavrin-recap"), s("Save recap image"));
}

// Holds the context weakly, as the widget may be destroyed before this runs; then no sheet opens.
// The sheet is parented to the context's window, not to the widget that asked for it.
Task<void> showRecap(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    auto* sheet = new RecapSheet(context->window());
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    co_await views::DialogAnswer(sheet);
}

void registerRecapSheet()
{
    setSheetOpener(Sheet::recap, [](QWidget* context) { fireAndLog(s("opening the recap"), showRecap(context)); });
}

void unregisterRecapSheet() { setSheetOpener(Sheet::recap, nullptr); }

} // namespace tavrin::widgets

#include "recap_sheet.moc"
