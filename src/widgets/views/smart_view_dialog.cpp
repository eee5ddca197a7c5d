/*
 * Lets the user build a filter rule from chips, check rows and typed words, and saves it under a
 * name. The choices live in the dialog's members, not in the chip widgets: a tap changes a member
 * and calls refresh, which rereads lanes and tags, refills the chip groups and rewrites the
 * summary. Taps arrive as chip indexes, so the order in which refresh adds chips must match the
 * arrays and lists that the tap handlers index. _rule turns the choices into the rule used by both
 * the summary and the save. Saving is a coroutine that may outlast the dialog, and m_saving blocks
 * a second one meanwhile.
 */
#include "widgets/views/smart_view_dialog.h"

#include "platform/base/debug_log.h"
#include "state/repository/task_repository.h"
#include "state/workspace/workspace_state.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tavrin::widgets::views {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kChipHeight = 26;
constexpr double kChipGap = 6;

// A tapped chip's index is used directly on this array and the next one. refresh builds the chips
// by looping over the same arrays, so reordering them here stays consistent.
const models::BlockState kStates[] = {models::BlockState::upcoming,  models::BlockState::active,
                                      models::BlockState::completed, models::BlockState::missed,
                                      models::BlockState::partial,   models::BlockState::cancelled};
const models::TaskPriority kPriorities[] = {models::TaskPriority::none, models::TaskPriority::low,
                                            models::TaskPriority::medium, models::TaskPriority::high,
                                            models::TaskPriority::anyhow};
// Must stay in step with the four WHEN chips that refresh adds by hand: index 0 clears the limit,
// index 2 sets 7.
const std::optional<int> kWithin[] = {std::nullopt, 0, 7, 30};

// Removes the value if present, otherwise appends it, so a list changed only through here holds no
// duplicates and keeps the order of tapping.
template <typename T>
void toggle(QList<T>& list, const T& value)
{
    if (!list.removeOne(value))
        list.append(value);
}
} // namespace

// ---- ChipGroup ----

ChipGroup::ChipGroup(const Look& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ChipGroup::setChips(QList<GroupingChip> chips)
{
    m_chips = std::move(chips);
    // A new set of chips may wrap into a different number of rows, so the layout has to ask for
    // the height again.
    updateGeometry();
    update();
}

// Flows chips left to right and wraps when the next one does not fit. At width 100, chips of 60
// and 50 give x 0 and then 66; 66 + 50 passes 100, so the second moves to x 0, y 32. Sizing,
// painting and hit testing all use this result, which keeps them in agreement.
QList<QRectF> ChipGroup::layoutFor(double width) const
{
    QList<QRectF> out;
    double x = 0;
    double y = 0;
    for (const GroupingChip& chip : m_chips) {
        const double w = std::min(width, chip.width(m_look));
        // The x > 0 test keeps a chip that fills the whole width from wrapping off an empty row
        // and leaving a blank line.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        out.append(QRectF(x, y, w, kChipHeight));
        x += w + kChipGap;
    }
    return out;
}

QRectF ChipGroup::chipRect(int index) const { return layoutFor(width()).value(index); }

// Chips share one height, so the last one marks the bottom: two rows give 26 + 6 + 26 = 58. No
// chips means height 0.
int ChipGroup::heightForWidth(int width) const
{
    const QList<QRectF> rects = layoutFor(width);
    return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
}

QSize ChipGroup::sizeHint() const { return {360, heightForWidth(360)}; }

void ChipGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = layoutFor(width());
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i].paint(p, rects[i], m_look);
}

void ChipGroup::mouseReleaseEvent(QMouseEvent* event)
{
    const QList<QRectF> rects = layoutFor(width());
    // A release in a gap between chips hits nothing. The handler usually replaces the chips
    // through setChips, so the loop runs over its own copy of the rectangles and returns right
    // after the call.
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position()) && onTap)
            return onTap(i);
}

// ---- CheckRow ----

CheckRow::CheckRow(const Look& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(32);
}

void CheckRow::set(const QString& text, bool checked)
{
    m_text = text;
    m_checked = checked;
    update();
}

void CheckRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    const QRectF box(2, height() / 2.0 - 8, 16, 16);
    if (m_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(c.accent));
        p.drawRoundedRect(box, 3, 3);
        p.setPen(QPen(theme::color(c.surfaceRaised), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick is placed relative to the box. In a row 40 high the box spans 2 to 18 across
        // and 12 to 28 down, so the points are (6, 20), (9, 24) and (14.5, 16).
        p.drawPolyline(QList<QPointF>{{box.left() + 4, box.center().y()},
                                      {box.left() + 7, box.bottom() - 4},
                                      {box.right() - 3.5, box.top() + 4}});
    } else {
        p.setPen(QPen(theme::color(c.textMuted), 1.5));
        p.setBrush(Qt::NoBrush);
        // Insetting by half the 1.5 pen width keeps the outline inside the same 16 by 16 box that
        // the checked state fills.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
    const QFont f = m_look.font(12);
    const double lineH = QFontMetricsF(f).height();
    // Text wider than the space right of the box gets a block of two lines, and the block is
    // centred on the row in either case.
    const double lines = QFontMetricsF(f).horizontalAdvance(m_text) > width() - 28 ? 2 : 1;
    drawLines(p, QRectF(28, height() / 2.0 - lines * lineH / 2, width() - 28, lineH * lines), m_text, f,
              theme::color(c.text), 2, lineH);
}

void CheckRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

// ---- SmartViewDialog ----

SmartViewDialog::SmartViewDialog(QWidget* parent)
    : DialogFrame(parent, 14), m_ref(this), m_name(new QLineEdit), m_matching(new QLineEdit),
      m_states(new ChipGroup(m_look, nullptr)), m_priorities(new ChipGroup(m_look, nullptr)),
      m_when(new ChipGroup(m_look, nullptr)), m_laneLabel(new QLabel(s("LANE"))), m_lanes(new ChipGroup(m_look, nullptr)),
      m_tagLabel(new QLabel(s("TAGGED"))), m_tags(new ChipGroup(m_look, nullptr)), m_tray(new CheckRow(m_look, nullptr)),
      m_summary(new QLabel), m_layout(new CheckRow(m_look, nullptr)), m_cancel(new QPushButton(s("Cancel"))),
      m_save(new QPushButton(s("Save")))
{
    setObjectName(s("SmartViewDialog"));
    setFixedWidth(400);
    const auto& c = m_look.colors;
    const QString muted = theme::color(c.textMuted).name();
    const QString faint = theme::color(c.textFaint).name();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(s("QScrollArea { background: transparent; }"));
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // The member widgets were created without a parent. Adding them to this layout hands them to
    // content, which then owns them.
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(6);

    const auto plain = [](QLabel* label) {
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    auto* titleRow = new QHBoxLayout;
    auto* title = plain(new QLabel(s("New smart view")));
    title->setFont(m_look.font(16, QFont::Bold));
    title->setStyleSheet(s("color: %1;").arg(theme::color(c.text).name()));
    auto* close = new QPushButton(s("✕"));
    close->setObjectName(s("close"));
    close->setFlat(true);
    close->setFixedSize(28, 28);
    close->setStyleSheet(s("QPushButton { color: %1; border: none; background: transparent; }").arg(faint));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);
    layout->addLayout(titleRow);
    auto* intro = plain(new QLabel(s("Re-checked every time you open it, so it keeps meaning the same thing as the "
                                     "weeks go by.")));
    intro->setWordWrap(true);
    intro->setFont(m_look.font(12));
    intro->setStyleSheet(s("color: %1;").arg(muted));
    layout->addWidget(intro);
    layout->addSpacing(6);

    const QString fieldStyle = s("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                 "padding: 6px 8px; }")
                                   .arg(theme::color(c.text).name(), theme::color(c.surface).name(),
                                        theme::color(c.border).name());
    auto* nameLabel = plain(new QLabel(s("Name")));
    nameLabel->setStyleSheet(s("color: %1;").arg(muted));
    layout->addWidget(nameLabel);
    m_name->setPlaceholderText(s("e.g. This week, high priority"));
    m_name->setStyleSheet(fieldStyle);
    layout->addWidget(m_name);
    connect(m_name, &QLineEdit::textChanged, this, [this] { updateSave(); });

    // Styles a heading and adds it to the layout at once, so the order of these calls is the order
    // on screen.
    const auto section = [&](QLabel* label) {
        plain(label);
        QFont f = m_look.font(11, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        label->setFont(f);
        label->setStyleSheet(s("color: %1;").arg(faint));
        layout->addSpacing(6);
        layout->addWidget(label);
    };
    section(new QLabel(s("STATE")));
    layout->addWidget(m_states);
    section(new QLabel(s("PRIORITY")));
    layout->addWidget(m_priorities);
    section(new QLabel(s("WHEN")));
    layout->addWidget(m_when);
    section(m_laneLabel);
    layout->addWidget(m_lanes);
    section(m_tagLabel);
    layout->addWidget(m_tags);
    section(new QLabel(s("MATCHING")));
    m_matching->setPlaceholderText(s("Words in the title or notes"));
    m_matching->setStyleSheet(fieldStyle);
    layout->addWidget(m_matching);
    // The typed words are part of the rule, so the summary must follow them; the name is not, and
    // its handler only updates the Save button.
    connect(m_matching, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addSpacing(4);
    layout->addWidget(m_tray);
    // The rule described here can hold typed words and tag names, and plain text keeps markup in
    // them from being rendered.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setStyleSheet(s("QLabel { color: %1; background: %2; border-radius: 8px; padding: 8px; }")
                                 .arg(theme::color(c.text).name(), theme::color(c.surface).name()));
    layout->addWidget(m_summary);
    layout->addWidget(m_layout);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    const QString buttonStyle = s("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; "
                                  "padding: 6px 14px; } QPushButton:disabled { color: %3; }");
    m_cancel->setStyleSheet(buttonStyle.arg(muted, s("transparent"), faint));
    m_save->setStyleSheet(buttonStyle.arg(theme::color(theme::TavrixScheme::onColor(c, c.accent)).name(),
                                          theme::color(c.accent).name(), faint));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { _save(); });

    m_states->onTap = [this](int i) {
        toggle(m_chosenStates, kStates[i]);
        refresh();
    };
    m_priorities->onTap = [this](int i) {
        toggle(m_chosenPriorities, kPriorities[i]);
        refresh();
    };
    m_when->onTap = [this](int i) {
        m_within = kWithin[i];
        refresh();
    };
    m_lanes->onTap = [this](int i) {
        // Chip 0 is "Any lane", which shifts the lanes by one: chip 2 stands for m_laneList[1].
        if (i == 0)
            m_lane.reset();
        else
            m_lane = m_laneList.value(i - 1).id;
        refresh();
    };
    m_tags->onTap = [this](int i) {
        toggle(m_chosenTags, m_tagList.value(i));
        refresh();
    };
    m_tray->onTap = [this] {
        m_includeTray = !m_includeTray;
        refresh();
    };
    m_layout->onTap = [this] {
        m_keepLayout = !m_keepLayout;
        refresh();
    };
    m_ref.listen(state::tracksProvider, [this](const auto&) { refresh(); });
    m_ref.listen(state::tagsInUseProvider, [this](const auto&) { refresh(); });
    // Runs only after the widgets have a parent, because refresh calls setVisible and a parentless
    // widget would open as its own window. updateSave is separate since refresh does not touch the
    // Save button; with the name empty it starts disabled.
    refresh();
    updateSave();
    if (parent && parent->window()) {
        const int usable = parent->window()->height();
        // Caps the dialog at 85% of the parent window's height but never below 200: a window of
        // 1000 gives 850, one of 200 gives 200 rather than 170. Taller content scrolls. The size
        // hint is read after refresh, when the chips are in place.
        setMaximumHeight(std::max(200, int(usable * 0.85)));
        resize(400, std::min(maximumHeight(), content->sizeHint().height() + 4));
    }
    m_name->setFocus();
}

models::FilterRule SmartViewDialog::_rule() const
{
    models::FilterRule rule;
    rule.states = m_chosenStates;
    rule.priorities = m_chosenPriorities;
    rule.track = m_lane;
    rule.within = m_within;
    if (!m_matching->text().isEmpty())
        rule.text = m_matching->text();
    rule.tray = m_includeTray;
    rule.tags = m_chosenTags;
    return rule;
}

void SmartViewDialog::refresh()
{
    const auto tracks = m_ref.read(state::tracksProvider);
    // Lanes that are still loading or failed to load count as none. The stable sort keeps lanes of
    // equal position in the order they came.
    m_laneList = tracks.hasValue() ? tracks.value() : state::TrackList();
    std::stable_sort(m_laneList.begin(), m_laneList.end(),
                     [](const data::Track& a, const data::Track& b) { return a.position < b.position; });
    const auto tags = m_ref.read(state::tagsInUseProvider);
    m_tagList.clear();
    if (tags.hasValue())
        for (const auto& [count, tag] : tags.value())
            if (m_tagList.size() < 12)
                m_tagList.append(tag);

    QList<GroupingChip> chips;
    for (const models::BlockState st : kStates)
        chips.append({models::BlockStateX::label(st), m_chosenStates.contains(st)});
    m_states->setChips(chips);
    chips.clear();
    for (const models::TaskPriority pr : kPriorities)
        chips.append({models::TaskPriorityX::label(pr), m_chosenPriorities.contains(pr)});
    m_priorities->setChips(chips);
    chips.clear();
    // Tests for a missing value, not for zero: "Today" stores 0, so "Any time" is off then.
    // Comparing an empty optional with a number is false, so exactly one of these four chips is
    // selected.
    chips.append({s("Any time"), !m_within});
    chips.append({s("Today"), m_within == 0});
    chips.append({s("Within 7 days"), m_within == 7});
    chips.append({s("Within 30 days"), m_within == 30});
    m_when->setChips(chips);
    chips.clear();
    // With a single lane there is nothing to choose between. hasSection repeats this test and the
    // one for tags, so change them together.
    const bool lanes = m_laneList.size() > 1;
    m_laneLabel->setVisible(lanes);
    m_lanes->setVisible(lanes);
    chips.append({s("Any lane"), !m_lane});
    for (const data::Track& t : m_laneList)
        chips.append({t.name, m_lane == t.id});
    m_lanes->setChips(chips);
    chips.clear();
    m_tagLabel->setVisible(!m_tagList.isEmpty());
    m_tags->setVisible(!m_tagList.isEmpty());
    for (const QString& tag : m_tagList)
        chips.append({tag, m_chosenTags.contains(tag)});
    m_tags->setChips(chips);
    m_tray->set(s("Include the tray"), m_includeTray);
    m_summary->setText(s("⏷  ") + _rule().describe());
    // This text shows the layout as of the last refresh; _save captures it anew.
    m_layout->set(s("Open it laid out like this — ") + models::ViewLens::describe(state::captureViewLens(container())),
                  m_keepLayout);
}

QString SmartViewDialog::summary() const { return _rule().describe(); }

void SmartViewDialog::updateSave() { m_save->setEnabled(!m_saving && !m_name->text().trimmed().isEmpty()); }

// Returns the group even while its section is hidden; hasSection tells whether it is shown.
ChipGroup* SmartViewDialog::chips(Section section) const
{
    switch (section) {
    case Section::state: return m_states;
    case Section::priority: return m_priorities;
    case Section::when: return m_when;
    case Section::lane: return m_lanes;
    case Section::tagged: return m_tags;
    }
    return nullptr;
}

// Answers from the lists and not from widget visibility, which would be false for as long as the
// dialog itself is not on screen.
bool SmartViewDialog::hasSection(Section section) const
{
    if (section == Section::lane)
        return m_laneList.size() > 1;
    if (section == Section::tagged)
        return !m_tagList.isEmpty();
    return true;
}

QStringList SmartViewDialog::chipLabels(Section section) const
{
    QStringList out;
    if (!hasSection(section))
        return out;
    for (const GroupingChip& chip : chips(section)->chips())
        out.append(chip.label);
    return out;
}

// Goes through chipLabels, which is empty for a hidden section, so a hidden chip cannot be tapped.
// The match is exact, and of two equal labels the first is taken.
bool SmartViewDialog::tapChip(Section section, const QString& label)
{
    const int i = int(chipLabels(section).indexOf(label));
    if (i < 0)
        return false;
    chips(section)->onTap(i);
    return true;
}

void SmartViewDialog::_save()
{
    const QString name = m_name->text().trimmed();
    // Repeats the conditions of updateSave because this method is public and can be called without
    // the button.
    if (name.isEmpty() || m_saving)
        return;
    // The layout of the moment Save is pressed.
    std::optional<models::ViewLens> lens;
    if (m_keepLayout)
        lens = state::captureViewLens(container());
    // Set before the save starts, so the button is already disabled while it runs.
    m_saving = true;
    updateSave();
    fireAndLog(s("saving a smart view"), save(name, _rule(), lens));
}

// The arguments are taken by value so that the coroutine keeps its own copies while suspended. The
// dialog may be destroyed during the wait, so after it members are reached only through the
// QPointer, which turns null in that case.
Task<void> SmartViewDialog::save(QString name, models::FilterRule rule, std::optional<models::ViewLens> lens)
{
    QPointer<SmartViewDialog> self(this);
    auto repo = repository();
    try {
        co_await repo->saveFilter(name, rule, lens);
    } catch (...) {
        // The error ends here. The dialog stays open with its entries and Save is enabled again
        // for another try.
        debugLine(s("saving a smart view"), std::current_exception());
        if (self) {
            self->m_saving = false;
            self->updateSave();
        }
        co_return;
    }
    // A dialog closed during the save must not be accepted afterwards. On success m_saving stays
    // true, so Save remains disabled.
    if (self && self->isVisible())
        self->accept();
}

} // namespace tavrin::widgets::views
