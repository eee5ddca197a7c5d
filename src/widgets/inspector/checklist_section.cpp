/*
 * Paints and edits a task's checklist, with a progress header, saved checklists and a field for
 * new steps. Step edits build a new list and pass it to commit(), which normalizes it, keeps it as
 * pending, sends it to the write hook and lays out again. items() prefers the pending list, so an
 * edit shows before it is stored. layOut() works from the top down, adding paint steps and hit
 * areas together; the taps carry a step's id and look it up again, since the list may have changed
 * meanwhile.
 */
#include "widgets/inspector/checklist_section.h"

#include "models/time/formatting.h"
#include "state/workspace/task_streams.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/timeline/timeline_painters.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::widgets::inspector {

using models::ChecklistItem;
using models::TaskEffort;
using Items = QList<ChecklistItem>;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kHeaderH = 30;
constexpr double kRowH = 30;
constexpr double kFieldH = 34;

struct EffortLook {
    QString letter;
    QString tooltip;
    quint32 color;
};

// There is no default case, so a compiler with switch warnings on points here when an effort is
// added. No effort gives an empty letter, which the badge does not draw.
EffortLook effortLook(TaskEffort effort, const theme::TavrixColors& c)
{
    switch (effort) {
    case TaskEffort::low:
        return {s("L"), s("Low effort"), c.success};
    case TaskEffort::medium:
        return {s("M"), s("Medium effort"), c.accentAlt};
    case TaskEffort::high:
        return {s("H"), s("High effort"), c.danger};
    case TaskEffort::none:
        break;
    }
    return {QString(), s("Tag effort"), c.textFaint};
}

// The tag goes round: none, low, medium, high and back to none, so four clicks end where they
// began.
TaskEffort nextEffort(TaskEffort effort)
{
    switch (effort) {
    case TaskEffort::none:
        return TaskEffort::low;
    case TaskEffort::low:
        return TaskEffort::medium;
    case TaskEffort::medium:
        return TaskEffort::high;
    case TaskEffort::high:
        break;
    }
    return TaskEffort::none;
}

// The border is written as #AARRGGBB, so a translucent theme color keeps its alpha; the text color
// is written without one.
QString fieldStyle(const theme::TavrixColors& c, bool focused)
{
    return s("QLineEdit { background: transparent; border: 1px solid %1; border-radius: 8px; padding: 0 6px; "
             "color: %2; font-size: 13px; }")
        .arg(theme::color(focused ? c.accent : c.border).name(QColor::HexArgb), theme::color(c.text).name());
}

} // namespace

// Sub-steps count like the others: three items with one done give "1 / 3 done". An empty list
// gives an empty string.
QString checklistCount(const Items& items)
{
    if (items.isEmpty())
        return {};
    const auto done = std::count_if(items.begin(), items.end(), [](const ChecklistItem& i) { return i.done; });
    return QString::number(done) + s(" / ") + QString::number(items.size()) + s(" done");
}

// Finds the nearest top-level step before id. In the list A, a (under A), B, a search for B passes
// over a and gives A. The first step, an unknown id, or a step with only sub-steps before it gives
// nothing.
std::optional<QString> indentTargetFor(const Items& items, const QString& id)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const ChecklistItem& i) { return i.id == id; });
    if (it == items.end() || it == items.begin())
        return std::nullopt;
    for (auto back = it; back != items.begin();) {
        --back;
        if (!back->parentId)
            return back->id;
    }
    return std::nullopt;
}

// Sub-steps outlive their parent: they keep their place and become top-level, so none points at an
// id that is gone. Removing A from A, a, b leaves a and b, both without a parent.
Items withoutStep(const Items& items, const QString& id)
{
    Items out;
    for (const ChecklistItem& item : items) {
        if (item.id == id)
            continue;
        ChecklistItem kept = item;
        if (kept.parentId == id)
            kept.parentId.reset();
        out.append(kept);
    }
    return out;
}

// Turns a clock time into a moment within the task, both ends allowed. It takes the first time the
// clock shows chosen from the start on, so a task of several days gets no checkpoint on its later
// days this way.
DateTime checkpointFor(const QTime& chosen, const DateTime& start, const DateTime& end)
{
    const DateTime local = start.toLocal();
    const QDate day(local.year(), local.month(), local.day());
    const auto on = [&](const QDate& d) {
        return DateTime::local(d.year(), d.month(), d.day(), chosen.hour(), chosen.minute());
    };
    // A task stored ending before it starts has only its start.
    const DateTime last = end.isBefore(start) ? start : end;
    DateTime t = on(day);
    // Before the start, the time is tried on the next day. For a task from 22:00 to 02:00, 01:00
    // fits there; 12:00 would be past the end, so it becomes the start.
    if (t.isBefore(start)) {
        t = on(day.addDays(1));
        if (last.isBefore(t))
            t = start;
    }
    // A time after the end is pulled back to it: 11:00 on a task from 09:00 to 10:00 gives 10:00.
    if (last.isBefore(t))
        t = last;
    return t;
}

// ---- the section ----

ChecklistSection::ChecklistSection(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("ChecklistSection"));
    m_add = new QLineEdit(this);
    m_add->setObjectName(s("ChecklistAdd"));
    m_add->setPlaceholderText(s("Add step"));
    m_add->setFrame(false);
    connect(m_add, &QLineEdit::returnPressed, this, [this] { addStep(); });
    // The border follows the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* was, QWidget* now) {
        // The signal reports focus moves in the whole application, so those not touching this
        // field are passed over. layOut() then reads hasFocus() for the border and the plus glyph.
        if (was == m_add || now == m_add)
            relayout();
    });
}

// The reference points into m_pending or the context, and a commit replaces the former. Code that
// edits therefore copies the list first.
const Items& ChecklistSection::items() const { return m_pending ? *m_pending : context().checklist; }

void ChecklistSection::contextChanged(const SectionContext& previous)
{
    // A pending list belongs to the key it was edited under. With the same key it stays until an
    // equal list arrives, so an older one coming in between does not undo the edit on screen.
    if (previous.key != context().key)
        m_pending.reset();
    // The stored list caught up with the last commit.
    if (m_pending && *m_pending == context().checklist)
        m_pending.reset();
}

// Compares with the list last laid out, not with the previous context, so a stored list that
// merely confirms a pending edit causes no redraw.
bool ChecklistSection::redrawsFor(const SectionContext& previous) const
{
    return !sameFrame(previous) || items() != m_laidItems;
}

void ChecklistSection::pull()
{
    const AsyncValue<QList<data::ChecklistSnippet>> all = watch(state::checklistSnippetsProvider);
    // Without a value the list is empty, and the insert panel shows its line about no saved
    // checklists.
    m_snippets = all.hasValue() ? all.value() : QList<data::ChecklistSnippet>();
}

// The pointer leads into items() and must not be used after a commit. Null means the step is gone,
// which the edit methods take as nothing to do.
const ChecklistItem* ChecklistSection::find(const QString& id) const
{
    for (const ChecklistItem& item : items()) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// Normalizing comes first, so the list shown and the list sent are the same and contextChanged()
// can match them by equality. The pending list is set before the hook runs, in case the hook
// brings a new context at once. Without a hook the edit still shows.
void ChecklistSection::commit(Items list)
{
    list = ChecklistItem::normalize(list);
    m_pending = list;
    if (const auto& w = context().writes; w && w->checklist)
        w->checklist(list);
    relayout();
}

void ChecklistSection::replace(const ChecklistItem& item)
{
    Items list = items();
    for (ChecklistItem& i : list) {
        if (i.id == item.id)
            i = item;
    }
    commit(std::move(list));
}

void ChecklistSection::addStep()
{
    const QString text = m_add->text().trimmed();
    if (text.isEmpty())
        return;
    ChecklistItem item;
    // Taps, edits and the cache of shortened texts all go by id, so a step needs a unique one from
    // the start.
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.text = text;
    Items list = items();
    list.append(item);
    commit(std::move(list));
    m_add->clear();
}

void ChecklistSection::toggle(const QString& id)
{
    if (const ChecklistItem* i = find(id))
        replace(i->copyWith({.done = !i->done}));
}

void ChecklistSection::cycleEffort(const QString& id)
{
    if (const ChecklistItem* i = find(id))
        replace(i->copyWith({.effort = nextEffort(i->effort)}));
}

// Nesting goes one level deep: a step that has a parent is left alone, and indentTargetFor()
// offers only top-level steps.
void ChecklistSection::indent(const QString& id)
{
    const ChecklistItem* i = find(id);
    if (!i || i->parentId)
        return;
    if (const auto target = indentTargetFor(items(), id))
        replace(i->copyWith({.parentId = *target}));
}

void ChecklistSection::outdent(const QString& id)
{
    if (const ChecklistItem* i = find(id))
        replace(i->copyWith({.clearParent = true}));
}

void ChecklistSection::remove(const QString& id)
{
    // The check keeps a late tap on a removed step from sending a write that changes nothing.
    if (find(id))
        commit(withoutStep(items(), id));
}

void ChecklistSection::setCheckpoint(const QString& id, std::optional<DateTime> at)
{
    const ChecklistItem* i = find(id);
    if (!i)
        return;
    // A field left out of copyWith() keeps its value, so taking the checkpoint away needs a flag
    // of its own.
    replace(at ? i->copyWith({.targetAt = *at}) : i->copyWith({.clearTarget = true}));
}

// The list may change, or the section go away, while the picker is open. So id is taken by value,
// the task's times are copied before the wait, and the step pointer is not used after it.
// setCheckpoint() looks the step up again.
Task<void> ChecklistSection::pickCheckpoint(QString id)
{
    const ChecklistItem* i = find(id);
    if (!i)
        co_return;
    const DateTime start = context().task.start;
    const DateTime end = context().task.end;
    // The picker opens at the present checkpoint, or at the task's start when there is none.
    const DateTime from = (i->targetAt ? *i->targetAt : start).toLocal();
    TimePickRequest request;
    request.help = s("Checkpoint for \u201C") + i->text + s("\u201D");
    request.initial = QTime(from.hour(), from.minute());
    QPointer<ChecklistSection> self(this);
    const std::optional<QTime> chosen = co_await DateTimePickers::current()->pickTime(window(), request);
    if (!self || !chosen)
        co_return;
    self->setCheckpoint(id, checkpointFor(*chosen, start, end));
}

// Asking for the mode already on turns it off; asking for the other switches straight over. The
// name field is made on first use and afterwards only hidden, so a half-typed name is still there
// on return.
void ChecklistSection::toggleMode(SnippetMode mode)
{
    m_mode = m_mode == mode ? SnippetMode::none : mode;
    if (m_mode == SnippetMode::saving && !m_name) {
        m_name = new QLineEdit(this);
        m_name->setObjectName(s("ChecklistSnippetName"));
        m_name->setPlaceholderText(s("Name this checklist\u2026"));
        m_name->setFrame(false);
        connect(m_name, &QLineEdit::returnPressed, this, [this] { saveSnippet(); });
    }
    if (m_name) {
        m_name->setVisible(m_mode == SnippetMode::saving);
        if (m_mode == SnippetMode::saving)
            m_name->setFocus();
    }
    relayout();
}

void ChecklistSection::saveSnippet()
{
    if (!m_name)
        return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    if (const auto& w = context().writes; w && w->saveChecklistSnippet)
        w->saveChecklistSnippet(name);
    m_name->clear();
    // The name field shows only in saving mode, so this toggle switches the mode off and hides the
    // field.
    toggleMode(SnippetMode::saving);
}

// Unlike the step edits, this sets no pending list: the inserted steps appear when the context
// brings them.
void ChecklistSection::insertSnippet(const data::ChecklistSnippet& snippet)
{
    if (const auto& w = context().writes; w && w->insertChecklistSnippet)
        w->insertChecklistSnippet(snippet);
    m_mode = SnippetMode::none;
    relayout();
}

// Returns the height used at width w. The paint lambdas capture copies so they do not depend on
// locals here, and the taps hold the section through a QPointer, so one that comes after its end
// does nothing.
double ChecklistSection::layOut(double w)
{
    const theme::TavrixColors& c = colors();
    const Items& list = items();
    // Has to be set on each layout, as redrawsFor() compares with it.
    m_laidItems = list;
    const double scale = context().contentScale;
    QPointer<ChecklistSection> self(this);
    double y = 0;
    // Removed steps leave their shortened texts behind. The whole cache is dropped once it holds
    // more than twice the steps plus 16, so with 10 steps at 37 entries, and fills again below.
    if (m_elided.size() > 2 * list.size() + 16)
        m_elided.clear();

    // Header: progress and the two snippet buttons.
    const double cy = kHeaderH / 2;
    m_fill.reset();
    // An empty list has no bar, which also keeps the division by the step count away from zero.
    // With 3 of 8 steps done, 18 of the 48 px are filled.
    if (!list.isEmpty()) {
        const auto done = std::count_if(list.begin(), list.end(), [](const ChecklistItem& i) { return i.done; });
        const bool all = done == list.size();
        const QRectF track(0, cy - 2, 48, 4);
        const QRectF fill(0, cy - 2, 48.0 * double(done) / double(list.size()), 4);
        m_fill = fill;
        m_fillColor = theme::color(all ? c.success : c.accent);
        const QString count = checklistCount(list);
        const QFont font = tabularFont(11 * scale, QFont::DemiBold);
        paintWith([track, fill, count, font, c, color = m_fillColor](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(c.border));
            p.drawRoundedRect(track, 2, 2);
            if (fill.width() > 0) {
                p.setBrush(color);
                p.drawRoundedRect(fill, 2, 2);
            }
            p.setFont(font);
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(56, 0, 200, kHeaderH), Qt::AlignLeft | Qt::AlignVCenter, count);
        });
    }
    // An empty onTap marks the button as disabled: unless active it is painted fainter, and its
    // area is still added with the tooltip.
    const auto snippetButton = [&](const QString& key, const QRectF& box, Glyph glyph, const QString& tip, bool active,
                                   std::function<void()> onTap) {
        const bool enabled = bool(onTap);
        const QColor ink = active ? theme::color(c.accentAlt)
                                  : enabled ? theme::color(c.textFaint) : theme::withOpacity(c.textFaint, 0.4);
        paintWith([box, glyph, ink](QPainter& p) { paintGlyphAt(p, box.center(), 15, glyph, ink); });
        addHit(key, box, tip, std::move(onTap));
    };
    // Placed from the right edge: at w = 300 insert starts at 272 and save at 240, with 4 px
    // between them.
    const QRectF insertBox(w - 28, cy - 14, 28, 28);
    const QRectF saveBox(insertBox.left() - 4 - 28, cy - 14, 28, 28);
    snippetButton(s("save"), saveBox, Glyph::bookmarkAdd, s("Save as a reusable checklist"), m_mode == SnippetMode::saving,
                  list.isEmpty() ? std::function<void()>() : [self] {
                      if (self)
                          self->toggleMode(SnippetMode::saving);
                  });
    snippetButton(s("insert"), insertBox, section_glyph::playlistCheck, s("Insert a saved checklist"),
                  m_mode == SnippetMode::inserting, [self] {
                      if (self)
                          self->toggleMode(SnippetMode::inserting);
                  });
    y += kHeaderH;

    // Snippet modes.
    if (m_mode == SnippetMode::saving && m_name) {
        const QRectF row(0, y, w, kFieldH);
        paintWith([row, c](QPainter& p) {
            paintGlyphAt(p, QPointF(row.left() + 10, row.center().y()), 15, section_glyph::bookmark, theme::color(c.accentAlt));
        });
        m_name->setStyleSheet(fieldStyle(c, true));
        m_name->setGeometry(QRectF(24, y + 2, w - 24, kFieldH - 4).toAlignedRect());
        y += kFieldH + 4;
    }
    if (m_mode == SnippetMode::inserting) {
        if (m_snippets.isEmpty()) {
            const QString text = s("No saved checklists yet \u2014 save one with the bookmark icon.");
            const QFont font = px(12 * scale);
            const QRectF box(0, y, w, 22);
            paintWith([box, text, font, c](QPainter& p) {
                p.setFont(font);
                p.setPen(theme::color(c.textFaint));
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
            });
            y += 26;
        } else {
            const QFont font = px(12 * scale, QFont::DemiBold);
            double x = 0;
            const double chipH = 26;
            for (const data::ChecklistSnippet& snip : m_snippets) {
                const double cw = std::min(w, textWidthOf(snip.name, font) + 20);
                // Chips wrap when the next one does not fit: with w = 200, chips of 90, 90 and 60
                // start at 0, 96 and, one line down, 0. The test for x > 0 keeps a chip as wide as
                // the row from leaving an empty line above it.
                if (x > 0 && x + cw > w) {
                    x = 0;
                    y += chipH + 6;
                }
                const QRectF chip(x, y, cw, chipH);
                paintWith([chip, name = snip.name, font, c](QPainter& p) {
                    p.setPen(QPen(theme::withOpacity(c.accentAlt, 0.4), 1));
                    p.setBrush(theme::withOpacity(c.accentAlt, 0.1));
                    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
                    p.setFont(font);
                    p.setPen(theme::color(c.accentAlt));
                    p.drawText(chip, Qt::AlignCenter, elided(name, font, chip.width() - 16));
                });
                addHit(s("chip:") + snip.id, chip, QString(), [self, snip] {
                    if (self)
                        self->insertSnippet(snip);
                });
                x += cw + 6;
            }
            // The loop moves y only when it wraps, so the last line's height is added here.
            y += chipH + 6;
        }
    }

    // Rows.
    bool topAbove = false; // a top-level step above, which an indent goes under
    for (const ChecklistItem& item : list) {
        const bool sub = item.parentId.has_value();
        const double rowH = sub ? kRowH - 2 : kRowH;
        const QRectF row(0, y, w, rowH);
        const double rcy = row.center().y();
        const bool over = pointerIn(row);
        const QString id = item.id;
        addHit(s("row:") + id, row, QString(), {});
        double x = 4;
        if (sub)
            x += 20;
        const double boxSize = sub ? 15 : 17;
        // A sub-step's box starts at 4 + 20 + 12 = 36, which leaves room for the short line
        // painted from 24 to 32; a top-level box starts at 4.
        const QRectF box(x + (sub ? 8 + 4 : 0), rcy - boxSize / 2, boxSize, boxSize);
        // Right side, from the right edge inwards.
        double r = w - 2;
        // The small actions are drawn over the row, after it.
        std::vector<std::pair<QRectF, std::function<void(QPainter&, QRectF)>>> minis;
        // Takes size + 8 px off the right end and moves r to the new left edge, so the order of
        // the calls is the order on screen, from right to left. At w = 300 the delete action
        // covers 276 to 298 and the next one ends at 276.
        const auto mini = [&](const QString& key, double size, const QString& tip, std::function<void(QPainter&, QRectF)> draw,
                              std::function<void()> onTap) {
            const QRectF area(r - size - 8, rcy - 13, size + 8, 26);
            minis.emplace_back(area, std::move(draw));
            addHit(key, area, tip, std::move(onTap));
            r = area.left();
        };
        mini(s("delete:") + id, 14, s("Delete step"),
             [c, over](QPainter& p, QRectF a) { paintGlyphAt(p, a.center(), 14, Glyph::close, theme::withOpacity(c.textFaint, over ? 0.95 : 0.5)); },
             [self, id] {
                 if (self)
                     self->remove(id);
             });
        // The same rule as in indent() and indentTargetFor(): a top-level step gets the indent
        // action only with another top-level step above, so it is not offered where it would do
        // nothing.
        if (sub) {
            mini(s("outdent:") + id, 14, s("Move out"),
                 [c, over](QPainter& p, QRectF a) {
                     paintGlyphAt(p, a.center(), 14, Glyph::indentDecrease, theme::withOpacity(c.textFaint, over ? 0.9 : 0.55));
                 },
                 [self, id] {
                     if (self)
                         self->outdent(id);
                 });
        } else if (topAbove) {
            mini(s("indent:") + id, 14, s("Make a sub-step"),
                 [c, over](QPainter& p, QRectF a) {
                     paintGlyphAt(p, a.center(), 14, Glyph::indentIncrease, theme::withOpacity(c.textFaint, over ? 0.9 : 0.55));
                 },
                 [self, id] {
                     if (self)
                         self->indent(id);
                 });
        }
        // Effort badge.
        const EffortLook look = effortLook(item.effort, c);
        // A step without an effort still gets an empty circle, which is what the first click lands
        // on.
        mini(s("effort:") + id, 15, look.tooltip,
             [look, c, set = item.effort != TaskEffort::none](QPainter& p, QRectF a) {
                 const QRectF dot(a.center().x() - 7.5, a.center().y() - 7.5, 15, 15);
                 if (set) {
                     p.setPen(QPen(theme::withOpacity(look.color, 0.55), 1));
                     p.setBrush(theme::withOpacity(look.color, 0.16));
                 } else {
                     p.setPen(QPen(theme::color(c.border), 1));
                     p.setBrush(Qt::NoBrush);
                 }
                 p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
                 if (set) {
                     QFont f = px(8.5, QFont::ExtraBold);
                     p.setFont(f);
                     p.setPen(theme::color(look.color));
                     p.drawText(dot, Qt::AlignCenter, look.letter);
                 }
             },
             [self, id] {
                 if (self)
                     self->cycleEffort(id);
             });
        // Checkpoint.
        if (item.targetAt) {
            const QString clock = models::formatClock(*item.targetAt);
            const QFont f = tabularFont(11 * scale, QFont::DemiBold);
            const double pw = textWidthOf(clock, f) + 12;
            // mini() adds 8 px to the size, so passing pw - 8 makes the area pw wide. The pill is
            // 2 px narrower on each side, which leaves 4 px around the text.
            mini(s("clear-checkpoint:") + id, pw - 8, s("Clear checkpoint"),
                 [clock, f, c](QPainter& p, QRectF a) {
                     const QRectF pill(a.left() + 2, a.center().y() - 9, a.width() - 4, 18);
                     p.setPen(Qt::NoPen);
                     p.setBrush(theme::withOpacity(c.accentAlt, 0.12));
                     p.drawRoundedRect(pill, 9, 9);
                     p.setFont(f);
                     p.setPen(theme::color(c.accentAlt));
                     p.drawText(pill, Qt::AlignCenter, clock);
                 },
                 [self, id] {
                     if (self)
                         self->setCheckpoint(id, std::nullopt);
                 });
        } else {
            mini(s("checkpoint:") + id, 13, s("Set a checkpoint time"),
                 [c, over](QPainter& p, QRectF a) {
                     paintGlyphAt(p, a.center(), 13, section_glyph::schedule, theme::withOpacity(c.textFaint, over ? 0.9 : 0.45));
                 },
                 [self, id] {
                     if (self)
                         fireAndLog(s("picking a checkpoint"), self->pickCheckpoint(id));
                 });
        }
        // Comes after the actions because r is final only now. The text runs from 8 px past the
        // box to 4 px before the leftmost action, and the max keeps a narrow row from giving a
        // negative width.
        const QRectF text(box.right() + 8, row.top(), std::max(0.0, r - box.right() - 12), rowH);
        const double pixels = (sub ? 12.5 : 13) * scale;
        const QFont font = px(pixels);
        Elided& cut = m_elided[id];
        // The text is shortened again only when it, its width or the font size has changed, or
        // nothing is stored yet. Ticking a step lays out everything but reuses this.
        if (cut.text != item.text || cut.width != text.width() || cut.pixels != pixels || cut.shown.isNull())
            cut = {item.text, text.width(), pixels, elided(item.text, font, text.width())};
        const QString shown = cut.shown;
        // One step draws the row and its small actions.
        paintWith([row, over, sub, box, text, shown, font, c, done = item.done, minis = std::move(minis)](QPainter& p) {
            if (over) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::withOpacity(c.surfaceRaised, 0.52));
                p.drawRoundedRect(row, 6, 6);
            }
            if (sub)
                p.fillRect(QRectF(row.left() + 24, row.center().y() - 0.5, 8, 1), theme::color(c.border));
            paintTickBox(p, box, done, c);
            QFont f = font;
            f.setStrikeOut(done);
            p.setFont(f);
            p.setPen(theme::color(done ? c.textFaint : c.text));
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
            for (const auto& [area, draw] : minis) {
                // Each action sets its own pen, brush and font; restoring keeps them from reaching
                // the next one.
                p.save();
                draw(p, area);
                p.restore();
            }
        }, row);
        // The area reaches 4 px past the box on each side, so a 17 px box takes clicks over 25 px.
        addHit(s("tick:") + id, box.adjusted(-4, -4, 4, 4), QString(), [self, id] {
            if (self)
                self->toggle(id);
        });
        y += rowH;
        // Set after the row's own actions, so a step does not count as the one above itself.
        topAbove = topAbove || !sub;
    }

    // Add row.
    y += 4;
    const bool focused = m_add->hasFocus();
    const QRectF addRow(0, y, w, kFieldH);
    paintWith([addRow, focused, c](QPainter& p) {
        paintGlyphAt(p, QPointF(addRow.left() + 10, addRow.center().y()), 16, Glyph::add,
                     theme::color(focused ? c.accent : c.textFaint));
    });
    m_add->setStyleSheet(fieldStyle(c, focused));
    // The field starts at 24, leaving room for the glyph centered at x = 10.
    m_add->setGeometry(QRectF(24, y + 2, w - 24, kFieldH - 4).toAlignedRect());
    m_add->show();
    y += kFieldH;
    // With no steps and no snippet mode open the height is 30 + 4 + 34 + 4 = 72.
    return y + 4;
}

} // namespace tavrin::widgets::inspector
