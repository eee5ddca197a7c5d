/*
 * Builds the contents of three toolbar popovers, for the seal, the repeat days and the sections of
 * a page, along with the chips and text buttons they use. Each popover holds its choice in its own
 * members and pushes it into its chips or rows after a change, so the widgets never hold the
 * deciding state. The results leave in different ways: a seal is written through the repository by
 * a coroutine that then closes the window, the weekday set goes to a callback before the window
 * closes, and a page layout is reported at each change while the popover stays open. Colours
 * arrive through rebuild(), which watches the colour provider.
 */
#include "widgets/toolbar/block_popovers.h"

#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

// Literals are read as UTF-8, which the dash in the seal's explanation needs.
QString s(const char* text) { return QString::fromUtf8(text); }

QFont chipFont(ChipStyle style, bool selected)
{
    QFont font = theme::AppTheme::bodyFont(style == ChipStyle::recurrence ? 12 : 11);
    // Only delay chips change weight when selected; chipSize relies on this function to measure
    // the heavier form.
    if (style == ChipStyle::delay && selected)
        font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF chipPadding(ChipStyle style) { return style == ChipStyle::recurrence ? QSizeF(9, 6) : QSizeF(8, 4); }

QLabel* plainLabel(const QString& text, QFont font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps the label from guessing at rich text, so any markup in the string shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QFont headingFont(double px, QFont::Weight weight)
{
    QFont font = theme::AppTheme::bodyFont(px);
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

void setInk(QLabel* label, quint32 ink)
{
    // WindowText is the palette role QLabel draws its text with. The palette is copied, changed
    // and set back because palette() returns a const reference.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(ink));
    label->setPalette(palette);
}

// A flowing row of widgets that wraps at the popover's width.
class WrapRow : public QWidget {
    Q_OBJECT

public:
    WrapRow(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {}
    void add(QWidget* widget)
    {
        // The row becomes the owner of the widget. Placing happens in resizeEvent alone, so
        // widgets should be added before the row gets its size; a later one stays unplaced until
        // the next resize.
        widget->setParent(this);
        m_items.append(widget);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // At width 0 each item would take a line of its own and the height would be far too large, so
    // 252 is used instead.
    QSize sizeHint() const override { return {width() > 0 ? width() : 252, heightForWidth(width() > 0 ? width() : 252)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(252)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Measures and places with the same walk, so the reported height always fits the placement;
    // widgets move only when move is true. With width 100, spacing 6 and three items of 40 by 20,
    // the first two start at 0 and 46; the third would end at 132, so it wraps to y = 26 and the
    // height is 46. An empty row is 0 high.
    int place(int width, bool move) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget* item : m_items) {
            const QSize size = item->sizeHint();
            // The test for x > 0 lets an item wider than the row stay at the start of its line
            // instead of leaving an empty line above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + m_spacing;
                line = 0;
            }
            if (move)
                item->setGeometry(x, y, size.width(), size.height());
            x += size.width() + m_spacing;
            line = std::max(line, size.height());
        }
        return y + line;
    }

    int m_spacing;
    QList<QWidget*> m_items;
};

std::shared_ptr<state::TaskRepository> repositoryOf(ProviderContainer& container)
{
    return container.read(state::taskRepositoryProvider);
}

// The arguments are taken by value, so the coroutine owns them across the wait. The popover may be
// destroyed while the write runs; the QPointer is then null and the close is skipped. If the write
// throws, the close isn't reached and the popover stays open.
Task<void> storeSeal(QPointer<SealPopover> popover, std::shared_ptr<state::TaskRepository> repo, QString id,
                     QString code, int delay)
{
    co_await repo->setSeal(id, code, delay);
    // window() is the top-level widget around the popover, so the whole window closes and not just
    // its contents.
    if (popover)
        popover->window()->close();
}

// Follows the same pattern as storeSeal: the popover is looked at again only after the wait, and
// only if it still exists.
Task<void> removeSeal(QPointer<SealPopover> popover, std::shared_ptr<state::TaskRepository> repo, QString id)
{
    co_await repo->clearSeal(id);
    if (popover)
        popover->window()->close();
}

} // namespace

// ---- chips ----

QSizeF chipSize(const QString& label, ChipStyle style)
{
    // Measured as if selected, the heavier font for delay chips, so a chip of fixed size holds its
    // label in both states. A recurrence label 24.4 wide in a font 15 high gives 42.4 by 27,
    // rounded up to 43 by 27.
    const QFontMetricsF fm(chipFont(style, true));
    const QSizeF pad = chipPadding(style);
    return {std::ceil(fm.horizontalAdvance(label) + 2 * pad.width()), std::ceil(fm.height() + 2 * pad.height())};
}

void paintChip(QPainter& p, const QRectF& rect, const QString& label, bool selected, ChipStyle style,
               const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height is the largest radius that still gives round ends: a box 26 high gets 8, one
    // 12 high gets 6.
    const double radius = std::min(8.0, box.height() / 2);
    if (selected) {
        p.setPen(QPen(style == ChipStyle::recurrence ? theme::withOpacity(colors.accent, 0.5)
                                                     : QColor::fromRgba(colors.accent),
                      1));
        p.setBrush(theme::withOpacity(colors.accent, style == ChipStyle::recurrence ? 0.16 : 0.12));
    } else {
        p.setPen(QPen(QColor::fromRgba(colors.border), 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(box, radius, radius);
    p.setFont(chipFont(style, selected));
    p.setPen(QColor::fromRgba(selected ? colors.accent : colors.textMuted));
    p.drawText(rect, Qt::AlignCenter, label);
    p.restore();
}

namespace {

QFont textButtonFont()
{
    QFont font = theme::AppTheme::bodyFont(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

PopoverTapTarget::PopoverTapTarget(QString label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_onTap(std::move(onTap))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The label doubles as the name screen readers announce, which matters as the subclasses paint
    // their text themselves.
    setAccessibleName(m_label);
}

void PopoverTapTarget::setColors(const theme::TavrixColors& colors)
{
    m_colors = colors;
    update();
}

// A tap counts on release and only inside the widget, so dragging off before letting go cancels
// it. Nothing of the widget may be touched after the callback has run, as it may be gone by then.
void PopoverTapTarget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        const auto tap = m_onTap; // the tap may rebuild the popover
        tap();
    }
}

ChipButton::ChipButton(QString label, ChipStyle style, std::function<void()> onTap, QWidget* parent)
    : PopoverTapTarget(std::move(label), std::move(onTap), parent), m_style(style)
{
    // The base class has stored the label and m_style is set by now, which sizeHint() needs. The
    // size is taken once and stays fixed.
    setFixedSize(sizeHint());
}

void ChipButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize ChipButton::sizeHint() const { return chipSize(m_label, m_style).toSize(); }

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChip(p, QRectF(rect()), m_label, m_selected, m_style, m_colors);
}

PopoverTextButton::PopoverTextButton(QString label, bool danger, std::function<void()> onTap, QWidget* parent)
    : PopoverTapTarget(std::move(label), std::move(onTap), parent), m_danger(danger)
{
    setFixedSize(sizeHint());
}

QSize PopoverTextButton::sizeHint() const
{
    const QFontMetrics fm(textButtonFont());
    // Leaves 12 pixels on either side of the text and 7 above and below: a label 20 by 16 gives a
    // button of 44 by 30.
    return {fm.horizontalAdvance(m_label) + 24, fm.height() + 14};
}

void PopoverTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(textButtonFont());
    const quint32 ink = m_danger ? m_colors.danger : m_colors.accent;
    // A disabled button keeps its hue and fades to 38 %.
    p.setPen(isEnabled() ? QColor::fromRgba(ink) : theme::withOpacity(ink, 0.38));
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

// ---- the seal ----

QString sealStatusText(const data::TaskBlock& task, const DateTime& now)
{
    // Checked first, because the delay no longer matters once the seal holds.
    if (models::TaskBlockX::isSealedAt(task, now))
        return s("Sealed now");
    // A task with no stored delay is treated as a delay of zero.
    const qint64 delay = task.sealDelayMinutes.value_or(0);
    if (delay == 0)
        return s("Will seal as soon as this task is marked done");
    // Only 1 takes the singular: "Seals 1 minute after…", but "Seals 15 minutes after…".
    return s("Seals ") + QString::number(delay) + s(" minute") + (delay == 1 ? QString() : s("s")) +
           s(" after this task is marked done");
}

// The face is chosen once, by whether the task has a code hash, and decides which children exist:
// the delay chips on the setting face, the status and error labels on the sealed one. Other
// methods must allow for the missing ones. m_sealedFace reads m_task, as the parameter has been
// moved from, so m_task must be declared before it.
SealPopover::SealPopover(data::TaskBlock task, QWidget* parent)
    : ConsumerWidget(parent), m_task(std::move(task)), m_sealedFace(m_task.sealCodeHash.has_value())
{
    setObjectName(s("SealPopover"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const theme::TavrixColors& colors = theme::TavrixColors::dark();
    // Both faces give their pad this same callback; submitCode decides by the face what the code
    // is for.
    auto submit = [this](QString code) { submitCode(code); };
    if (!m_sealedFace) {
        column->addWidget(plainLabel(s("SEAL THIS TASK"), headingFont(11, QFont::DemiBold), this));
        auto* text = plainLabel(s("Hides this task behind the emoji code you tap below, once it's done. A privacy "
                                  "screen, not encryption — the data itself isn't encrypted, only hidden from view "
                                  "in the app."),
                                theme::AppTheme::bodyFont(12), this);
        text->setWordWrap(true);
        setInk(text, colors.textMuted);
        column->addWidget(text);
        auto* delays = new QHBoxLayout();
        delays->setSpacing(6);
        auto* label = plainLabel(s("Seal after"), theme::AppTheme::bodyFont(12), this);
        setInk(label, colors.textMuted);
        delays->addWidget(label);
        for (const SealDelay& each : kSealDelays) {
            // The chips are appended in the order of kSealDelays, and chooseDelay pairs the two by
            // index. The minutes are captured by value, as the loop's reference ends with each
            // turn.
            auto* chip = new ChipButton(s(each.label), ChipStyle::delay,
                                        [this, minutes = each.minutes] { chooseDelay(minutes); }, this);
            m_chips.append(chip);
            delays->addWidget(chip);
        }
        delays->addStretch();
        column->addLayout(delays);
        m_pad = new EmojiCodePad(s("Set code"), submit, this);
    } else {
        auto* heading = new QHBoxLayout();
        heading->setSpacing(6);
        auto* lock = new QLabel(this);
        QPixmap pixmap(14, 14);
        // A new pixmap holds undefined pixels, so it has to be cleared before the lock is drawn.
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the label.
            QPainter p(&pixmap);
            paintGlyph(p, QRectF(0, 0, 14, 14), Glyph::lock, QColor::fromRgba(colors.accent));
        }
        lock->setPixmap(pixmap);
        heading->addWidget(lock);
        heading->addWidget(plainLabel(s("SEALED"), headingFont(11, QFont::DemiBold), this));
        heading->addStretch();
        column->addLayout(heading);
        // Starts empty; rebuild() fills in the text, since it depends on the clock.
        m_status = plainLabel(QString(), theme::AppTheme::bodyFont(12), this);
        m_status->setWordWrap(true);
        setInk(m_status, colors.textMuted);
        column->addWidget(m_status);
        column->addWidget(plainLabel(s("Enter the code to remove the seal"), theme::AppTheme::bodyFont(12), this));
        m_pad = new EmojiCodePad(s("Remove seal"), submit, this);
    }
    column->addWidget(m_pad);
    if (m_sealedFace) {
        m_errorLabel = plainLabel(QString(), theme::AppTheme::bodyFont(11), this);
        setInk(m_errorLabel, colors.textMuted);
        // Hidden, the label takes no room in the column until a wrong code is entered.
        m_errorLabel->hide();
        column->addWidget(m_errorLabel);
    }
    // Starts with no delay. On the sealed face there are no chips, so this only sets the number.
    chooseDelay(0);
}

// Stores the delay that submitCode will send and marks its chip; the others are cleared, so at
// most one delay is shown as chosen when the values are distinct.
void SealPopover::chooseDelay(int minutes)
{
    m_delay = minutes;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(kSealDelays[i].minutes == minutes);
}

// On the setting face the code is stored with the chosen delay. On the sealed face it is checked
// first, and only a match starts the removal. The popover isn't closed here but by the coroutine,
// once the write is through.
void SealPopover::submitCode(const QString& code)
{
    ProviderContainer& c = container();
    // With the container disposed there is no repository to read, so the code is dropped.
    if (c.isDisposed())
        return;
    QPointer<SealPopover> self(this);
    if (!m_sealedFace) {
        fireAndLog(s("setting a seal"), storeSeal(self, repositoryOf(c), m_task.id, code, m_delay));
        return;
    }
    // The check runs against the task as it was when the popover was made. A wrong code writes
    // nothing and leaves the popover open for another try.
    if (state::TaskRepository::checkSealCode(m_task, code)) {
        fireAndLog(s("removing a seal"), removeSeal(self, repositoryOf(c), m_task.id));
        return;
    }
    m_error = s("That's not the code");
    m_errorLabel->setText(m_error);
    m_errorLabel->show();
}

// The setting face has no status label and gives an empty text.
QString SealPopover::statusText() const { return m_status ? m_status->text() : QString(); }

void SealPopover::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    for (ChipButton* chip : std::as_const(m_chips))
        chip->setColors(colors);
    // Only the sealed face watches the clock, so ticks don't concern the setting face.
    if (m_status) {
        // Moves to "Sealed now" on its own as the grace period passes.
        const AsyncValue<DateTime> clock = watch(state::clockProvider);
        m_status->setText(sealStatusText(m_task, clock.hasValue() ? clock.value() : DateTime::now()));
    }
}

// ---- the weekday set ----

namespace {

// Days are numbered 1 for Monday to 7 for Sunday, so day n is found at n - 1.
constexpr const char* kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The days must be ascending and without duplicates, because refresh() compares the whole list
// with the selection.
struct WeekdayPreset {
    const char* label;
    QList<int> days;
};

const QList<WeekdayPreset>& weekdayPresets()
{
    static const QList<WeekdayPreset> presets{
        {"Every weekday", {1, 2, 3, 4, 5}}, {"Weekends", {6, 7}}, {"Every day", {1, 2, 3, 4, 5, 6, 7}}};
    return presets;
}

// Brings a set of days into the one form that lists can be compared in: {5, 1, 5} becomes {1, 5}.
// Sorting has to come first, as std::unique drops only neighbouring duplicates.
QList<int> sortedDays(QList<int> days)
{
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

} // namespace

WeekdaySetPopover::WeekdaySetPopover(QList<int> start, bool hadRule, Commit commit, QWidget* parent)
    : ConsumerWidget(parent), m_selected(sortedDays(std::move(start))), m_commit(std::move(commit))
{
    setObjectName(s("WeekdaySetPopover"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QFont title = theme::AppTheme::bodyFont(13);
    title.setBold(true);
    column->addWidget(plainLabel(s("Repeat on these days"), title, this));
    auto* days = new WrapRow(6, this);
    // The seven day chips go into m_chips before the presets, and refresh() relies on those
    // positions. The chips start without a parent; the row adopts them in add().
    for (int day = 1; day <= 7; ++day) {
        auto* chip = new ChipButton(s(kDayNames[day - 1]), ChipStyle::recurrence, [this, day] { toggle(day); });
        m_chips.append(chip);
        days->add(chip);
    }
    column->addWidget(days);
    auto* presets = new WrapRow(6, this);
    for (const WeekdayPreset& each : weekdayPresets()) {
        auto* chip = new ChipButton(s(each.label), ChipStyle::recurrence, [this, set = each.days] { preset(set); });
        m_chips.append(chip);
        presets->add(chip);
    }
    column->addWidget(presets);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    buttons->addStretch();
    // Without an earlier rule there is nothing to stop, so the button isn't made and m_stop has to
    // be checked before use.
    if (hadRule) {
        // An empty set stands for no repetition. The this-> is needed because the constructor's
        // parameter hides the method of the same name.
        m_stop = new PopoverTextButton(s("Stop repeating"), true, [this] { this->commit({}); }, this);
        buttons->addWidget(m_stop);
    }
    // The selection is read at the time of the tap. With no day chosen, this commits the same
    // empty set as "Stop repeating".
    m_set = new PopoverTextButton(s("Set"), false, [this] { this->commit(m_selected); }, this);
    buttons->addWidget(m_set);
    column->addLayout(buttons);
    // Comes last, as it reaches into m_chips by index and needs all ten chips in place.
    refresh();
}

// Removes a chosen day or adds a missing one. Adding 2 to {1, 3} first gives {1, 3, 2}, and
// sorting restores {1, 2, 3}.
void WeekdaySetPopover::toggle(int day)
{
    if (m_selected.contains(day))
        m_selected.removeAll(day);
    else
        m_selected = sortedDays(m_selected + QList<int>{day});
    refresh();
}

// Replaces the selection instead of adding to it, so days outside the preset are cleared.
void WeekdaySetPopover::preset(const QList<int>& days)
{
    m_selected = sortedDays(days);
    refresh();
}

void WeekdaySetPopover::commit(const QList<int>& days)
{
    // Both are copied before the call: days may be a reference to m_selected, and the callback
    // should see a list that doesn't change under it. The popover must still exist when the
    // callback returns, as its window is closed next.
    const Commit commit = m_commit;
    const QList<int> set = days;
    if (commit)
        commit(set);
    window()->close();
}

// Finds a day or preset chip by its exact label, or gives null.
ChipButton* WeekdaySetPopover::chip(const QString& label) const
{
    for (ChipButton* each : m_chips)
        if (each->label() == label)
            return each;
    return nullptr;
}

// Marks the chips from m_selected: days at 0 to 6, presets from 7 on. {6, 7} marks Sat, Sun and
// "Weekends"; adding Monday clears "Weekends", since a preset is marked only when the lists are
// equal.
void WeekdaySetPopover::refresh()
{
    for (int day = 1; day <= 7; ++day)
        m_chips[day - 1]->setSelected(m_selected.contains(day));
    for (int i = 0; i < weekdayPresets().size(); ++i)
        m_chips[7 + i]->setSelected(m_selected == weekdayPresets()[i].days);
}

void WeekdaySetPopover::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    for (ChipButton* chip : std::as_const(m_chips))
        chip->setColors(m_colors);
    if (m_stop)
        m_stop->setColors(m_colors);
    m_set->setColors(m_colors);
}

// ---- the page layout ----

QList<models::PageSection> offeredSections(bool isFirstPage)
{
    using models::PageSection;
    if (isFirstPage)
        return models::PageSectionX::all();
    // Pages after the first offer just these four sections.
    return {PageSection::title, PageSection::description, PageSection::checklist, PageSection::canvas};
}

QString sectionName(models::PageSection section)
{
    using models::PageSection;
    // There is no default case, so a compiler that checks switches over enums can point out a
    // section without a name. A value outside the enum falls through to the empty string.
    switch (section) {
    case PageSection::title: return s("Title");
    case PageSection::properties: return s("Properties");
    case PageSection::description: return s("Notes");
    case PageSection::checklist: return s("Checklist");
    case PageSection::subtasks: return s("Sub-tasks");
    case PageSection::comments: return s("Comments");
    case PageSection::canvas: return s("Canvas");
    case PageSection::board: return s("Board");
    case PageSection::voice: return s("Voice note");
    case PageSection::attachments: return s("Files");
    case PageSection::utilities: return s("Logged time");
    }
    return {};
}

// Paints the check box of a section row, filled with a tick when shown and as an outline when not.
// Both forms fill the same square, one pixel inside the box.
void paintSectionTick(QPainter& p, const QRectF& box, bool shown, const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    if (shown) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(colors.accent));
        p.drawRoundedRect(inner, 3, 3);
        // The tick takes the background colour, so it looks cut out of the accent square.
        QPen pen(QColor::fromRgba(colors.background), 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath tick;
        // The points are fractions of the square, so the tick scales with it. A box of 16 leaves
        // 14 inside, and the stroke runs from (4.08, 8.28) through (6.88, 11.08) to (11.92, 5.2).
        tick.moveTo(inner.left() + inner.width() * 0.22, inner.top() + inner.height() * 0.52);
        tick.lineTo(inner.left() + inner.width() * 0.42, inner.top() + inner.height() * 0.72);
        tick.lineTo(inner.left() + inner.width() * 0.78, inner.top() + inner.height() * 0.30);
        // Filling would close the open path into a triangle, so only the stroke is left on.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(QColor::fromRgba(colors.textMuted), 1.5));
        p.setBrush(Qt::NoBrush);
        // Half the 1.5 pen width inwards, which puts the outer edge of the stroke where the filled
        // square ends.
        p.drawRoundedRect(inner.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
    p.restore();
}

namespace {

// One section with its tick. It keeps the state and colours it was made with and has no setters; a
// change reaches the screen when refill() replaces the row.
class SectionRow : public QWidget {
    Q_OBJECT

public:
    SectionRow(models::PageSection section, bool shown, const theme::TavrixColors& colors,
               std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_section(section), m_shown(shown), m_colors(colors), m_onTap(std::move(onTap))
    {
        setObjectName(s("section:") + models::toName(section));
        setAccessibleName(sectionName(section));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(30);
        // Makes Qt repaint the row as the pointer enters and leaves, which the highlight drawn
        // from underMouse() depends on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(m_colors.text, 0.06));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        paintSectionTick(p, QRectF(6, (height() - 16) / 2.0, 16, 16), m_shown, m_colors);
        p.setFont(theme::AppTheme::bodyFont(13));
        p.setPen(QColor::fromRgba(m_shown ? m_colors.text : m_colors.textMuted));
        // The text starts 8 pixels after the tick, which ends at 6 + 16 = 22, and stops 4 short of
        // the right edge.
        p.drawText(QRectF(30, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, sectionName(m_section));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            const auto tap = m_onTap; // the tap refills the popover, this row with it
            tap();
        }
    }

private:
    models::PageSection m_section;
    bool m_shown;
    theme::TavrixColors m_colors;
    std::function<void()> m_onTap;
};

class Divider : public QWidget {
    Q_OBJECT

public:
    Divider(const theme::TavrixColors& colors, QWidget* parent) : QWidget(parent), m_colors(colors)
    {
        setFixedHeight(9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // One pixel at y = 4 in a height of 9 leaves 4 pixels clear above and below.
        p.fillRect(QRectF(0, 4, width(), 1), QColor::fromRgba(m_colors.border));
    }

private:
    theme::TavrixColors m_colors;
};

} // namespace

// m_layout is the popover's working copy of the layout. It is read from m_controller, as the
// parameter has been moved from, so m_controller must be declared first.
PageLayoutPopover::PageLayoutPopover(state::PageLayoutController controller, QWidget* parent)
    : ConsumerWidget(parent), m_controller(std::move(controller)), m_layout(m_controller.layout)
{
    setObjectName(s("PageLayoutPopover"));
    setFixedWidth(kWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    refill();
}

QList<models::PageSection> PageLayoutPopover::rows() const { return offeredSections(m_controller.isFirstPage); }

// The popover's own copy and rows are updated before the callback runs, so the new state shows
// even when nobody listens. The callback is copied so that it outlives the popover if the call
// destroys it.
void PageLayoutPopover::set(const models::PageLayout& layout)
{
    m_layout = layout;
    refill();
    if (m_controller.onChanged) {
        const auto changed = m_controller.onChanged;
        changed(layout);
    }
}

void PageLayoutPopover::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    // Refilling replaces every row, so it is skipped while the colours are the same.
    if (colors == m_colors)
        return;
    m_colors = colors;
    refill();
}

// Empties the column and builds it again from m_layout and m_colors, which must be set beforehand.
void PageLayoutPopover::refill()
{
    // Rows go on the next turn: a row's own tap may be what refills.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() leaves the widget alive until control returns to the event loop;
            // hiding it keeps the old rows from showing along with the new ones.
            w->hide();
            w->deleteLater();
        }
        // The action buttons sit in a nested layout but are children of the popover, so deleting
        // that layout alone would leave them behind.
        if (QLayout* inner = item->layout())
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* w = child->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete child;
            }
        // takeAt() hands the item over to the caller. Deleting it frees the item, spacer or nested
        // layout, but not a widget it managed.
        delete item;
    }
    auto* heading = plainLabel(s("ON THIS PAGE"), headingFont(10, QFont::Bold), this);
    setInk(heading, m_colors.textMuted);
    m_column->addWidget(heading);
    m_column->addSpacing(6);
    for (models::PageSection section : rows())
        m_column->addWidget(new SectionRow(section, m_layout.shows(section), m_colors,
                                           [this, section] { toggle(section); }, this));
    m_column->addWidget(new Divider(m_colors, this));
    auto* actions = new QHBoxLayout();
    actions->setSpacing(6);
    // Whether the two actions have a tap is settled while filling; since set() refills, it is
    // decided anew after each change.
    auto* only = new PopoverAction(s("Only blocks"), onlyBlocksEnabled() ? std::function<void()>([this] {
                                       set(m_layout.focused());
                                   })
                                                                          : std::function<void()>(),
                                   this);
    only->setObjectName(s("onlyBlocks"));
    auto* all = new PopoverAction(
        s("Show all"), showAllEnabled() ? std::function<void()>([this] { set(m_layout.full()); }) : std::function<void()>(),
        this);
    all->setObjectName(s("showAll"));
    // Equal stretch gives both actions the same share of the width.
    actions->addWidget(only, 1);
    actions->addWidget(all, 1);
    m_column->addLayout(actions);
}

} // namespace tavrin::widgets

#include "block_popovers.moc"
