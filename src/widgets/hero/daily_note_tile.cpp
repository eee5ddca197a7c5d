/*
 * Shows and edits one day's note and checklist, painting the header and rows itself and placing
 * real text fields over the box. pull() takes the day and its row from the providers into members,
 * layOut() turns those into click targets, and paintContent() draws the header buttons at the
 * targets' rects. Edits go the other way: typing waits in m_pending for the timer, while list
 * changes are shown at once and written straight away, with m_awaitedList holding off older
 * echoes.
 */
#include "widgets/hero/daily_note_tile.h"

#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"
#include "platform/text/laid_out_text.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/hero/stat_pill.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QUuid>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::ChecklistItem;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kHeaderHeight = 20;
constexpr double kBoxTop = kHeaderHeight + 6;
constexpr double kPadX = 10;
constexpr double kPadY = 8;
constexpr double kButton = 22;
constexpr double kAddHeight = 24;
constexpr double kEmptyLine = 11 * 1.4;

constexpr Glyph kSun = Glyph(0xe430);
constexpr Glyph kNotes = Glyph(0xe26c);
constexpr Glyph kBoxTicked = Glyph(0xe834);
constexpr Glyph kBoxEmpty = Glyph(0xe835);

double lineHeight() { return std::ceil(12 * 1.4); }

Task<void> pickAndGo(QPointer<DailyNoteTile> tile, DateTime shown, std::function<void(const DateTime&)> go)
{
    // The calendar spans ten years each side of the shown one: for 2025, from 1 January 2015 to 1
    // January 2035.
    const int year = shown.year();
    DatePickRequest request{s("Which day's note?"), shown.toQDateTime().date(), QDate(year - 10, 1, 1),
                            QDate(year + 10, 1, 1)};
    const std::optional<QDate> picked = co_await DateTimePickers::current()->pickDate(tile, std::move(request));
    // The tile may be destroyed while the picker is open, and the picker may come back without a
    // date.
    if (!tile || !picked)
        co_return;
    go(DateTime::local(picked->year(), picked->month(), picked->day()).dateOnly());
}

// Counts the tile's list writes down once each has landed.
Task<void> listWritten(QPointer<DailyNoteTile> tile, Task<void> write)
{
    // The destructor does the counting, so the count also falls when the write throws. The
    // QPointer covers a tile that is gone before its write lands.
    struct Done {
        QPointer<DailyNoteTile> tile;
        ~Done()
        {
            if (tile)
                tile->listWriteLanded();
        }
    } done{tile};
    co_await std::move(write);
}


} // namespace

DailyNoteTile::DailyNoteTile(QWidget* parent)
    : HeroPaintedTile(parent),
      m_field(bareNoteField(this, s("dailyNoteField"), s("Anything, before you decide where it belongs…"))),
      m_add(new QLineEdit(this))
{
    setObjectName(s("DailyNoteTile"));
    setFixedWidth(kWidth);
    m_add->setObjectName(s("dailyListAdd"));
    m_add->setFrame(false);
    m_add->setFont(pill_font::body(12));
    m_add->setPlaceholderText(s("Add something…"));
    m_add->hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { savePendingNow(); });
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { typed(); });
    connect(m_add, &QLineEdit::returnPressed, this, [this] { addItem(); });
    // Three lines of 17 px with 8 px of padding above and below, under 26 px for the header and
    // its gap, give 93 px at first.
    setFixedHeight(sizeHint().height());
}

DailyNoteTile::~DailyNoteTile()
{
    // Leaving the dashboard (a task selected, the layout changed) within the
    // delay still keeps what was typed.
    m_timer.stop();
    // The pending text goes to the day it was typed on, and only if it differs from what is
    // stored. Without m_repo nothing is written, as write() would then have to reach for the
    // container.
    if (m_repo && m_pending && (!m_stored || *m_stored != m_pending->text))
        write(m_pending->text, m_pending->day);
    m_pending.reset();
}

QString DailyNoteTile::dayLabel(const DateTime& day, const DateTime& now)
{
    const int d = DateTime::daysBetweenDates(now, day);
    if (d == 0)
        return s("Today · ") + models::formatDate(day);
    if (d == -1)
        return s("Yesterday · ") + models::formatDate(day);
    if (d == 1)
        return s("Tomorrow · ") + models::formatDate(day);
    return models::formatDateYear(day);
}

QList<ChecklistItem> DailyNoteTile::checklistOf(const QString& text)
{
    QList<ChecklistItem> out;
    if (text.isEmpty())
        return out;
    const std::optional<json::Json> value = json::tryParse(text);
    if (!value || !value->is_array())
        return out;
    for (const json::Json& element : *value) {
        if (!element.is_object())
            continue;
        try {
            out.append(ChecklistItem::fromJson(element));
        } catch (const FormatError&) {
            // An element without a readable id or text is left out; the
            // next save of the list drops it.
        }
    }
    return out;
}

int DailyNoteTile::openCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const ChecklistItem& i) { return !i.done; }));
}

void DailyNoteTile::typed()
{
    // pull() fills the field itself, and that must not count as typing, or it would schedule a
    // save of the stored text.
    if (m_syncing)
        return;
    // The day is kept with the text, so a save that runs later still lands on the day the words
    // were typed for.
    const DateTime day = read(state::dailyNoteDayProvider);
    // Each edit restarts the delay: keys at 0 and 500 ms lead to one save at 1100 ms.
    m_timer.stop();
    m_pending = Pending{m_field->toPlainText(), day};
    m_timer.start();
    // One step serves a whole run of typing; savePendingNow() and goTo() drop it, and the next
    // edit makes a new one.
    if (!m_quitStep.active())
        m_quitStep = QuitStep(s("writing the daily note"), [this]() -> Task<void> {
            savePendingNow();
            co_return;
        });
    fitField();
}

void DailyNoteTile::fitField()
{
    // The field grows from three lines to four before it scrolls; the
    // opening of a long note tells as much as the whole.
    const QString opening = m_field->toPlainText().left(1000);
    const double lines = std::clamp(double(wrappedLines(opening, m_field->font(), m_field->width())), 3.0, 4.0);
    if (lines != m_fieldLines) {
        m_fieldLines = lines;
        setFixedHeight(sizeHint().height());
        placeChildren();
        refitTile();
    }
}

void DailyNoteTile::savePendingNow()
{
    m_timer.stop();
    m_quitStep.reset();
    // Emptied before the write, so the same text is not handed over twice when the timer and the
    // quit step both come here.
    if (std::optional<Pending> p = std::exchange(m_pending, std::nullopt))
        write(p->text, p->day);
}

void DailyNoteTile::write(const QString& text, const DateTime& day)
{
    if (!m_repo)
        m_repo = container().read(state::taskRepositoryProvider);
    holdUntilQuit(s("writing the daily note"), m_repo->setDailyNote(text, day));
}

void DailyNoteTile::goTo(const DateTime& target)
{
    m_timer.stop();
    m_pending.reset();
    m_quitStep.reset();
    const QString text = m_field->toPlainText();
    // Has to come before the provider moves on, as pull() then replaces m_day.
    if (text != m_stored.value_or(QString()))
        write(text, m_day);
    // With m_loaded false, the next pull() that has read the new day fills the field even while it
    // has the focus.
    m_loaded = false;
    m_stored.reset();
    m_scroll = 0;
    container().read(state::dailyNoteDayProvider.notifier()).set(target.dateOnly());
}

void DailyNoteTile::stepDays(int n) { goTo(m_day.addDays(n)); }

void DailyNoteTile::backToToday() { goTo(Clock::current().now()); }

void DailyNoteTile::pickDay()
{
    fireAndLog(s("picking a day for the note"),
               pickAndGo(QPointer(this), m_day, [self = QPointer(this)](const DateTime& day) {
                   if (self)
                       self->goTo(day);
               }));
}

void DailyNoteTile::setListMode(bool list)
{
    if (m_listMode == list)
        return;
    m_listMode = list;
    m_scroll = 0;
    // The height depends on the mode, so m_listMode is set first: an empty list needs 86 px where
    // three lines of note need 93.
    setFixedHeight(sizeHint().height());
    placeChildren();
    refitTile();
    relayout();
    if (list)
        m_add->setFocus();
}

void DailyNoteTile::saveList(QList<ChecklistItem> items)
{
    // Shown at once: a second tap before the store's echo starts from this
    // list, not from the one before it.
    m_items = items;
    // Encoded before the list is moved away below. pull() compares the store's JSON with this text
    // to tell the echo of the last write from those of earlier ones.
    m_awaitedList = models::encodeChecklist(items);
    ++m_listWrites;
    holdUntilQuit(s("writing the daily list"),
                  listWritten(QPointer(this), m_repo->setDailyNoteChecklist(std::move(items), m_day)));
    setFixedHeight(sizeHint().height());
    placeChildren();
    refitTile();
    relayout();
}

void DailyNoteTile::listWriteLanded()
{
    // Two quick ticks make two writes: the first to land leaves 1 and returns, and only the second
    // starts the wait below.
    if (--m_listWrites > 0)
        return;
    // The store's value is taken as it is by then, also when its echo
    // never came (a list written back to what it was).
    QTimer::singleShot(500, this, [this] {
        // Checked again after the wait, since a new write may have begun meanwhile and then brings
        // its own wait. Dropping the awaited text lets pull() accept whatever the store holds.
        if (m_listWrites == 0 && m_awaitedList) {
            m_awaitedList.reset();
            requestRebuild();
        }
    });
}

void DailyNoteTile::addItem()
{
    const QString text = m_add->text().trimmed();
    if (text.isEmpty())
        return;
    ChecklistItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.text = text;
    QList<ChecklistItem> next = m_items;
    next.append(item);
    saveList(std::move(next));
    m_add->clear();
}

void DailyNoteTile::toggleItem(const QString& id)
{
    QList<ChecklistItem> next = m_items;
    for (ChecklistItem& i : next)
        if (i.id == id)
            i.done = !i.done;
    saveList(std::move(next));
}

void DailyNoteTile::removeItem(const QString& id)
{
    QList<ChecklistItem> next = m_items;
    next.removeIf([&](const ChecklistItem& i) { return i.id == id; });
    saveList(std::move(next));
}

// Gathers what the tile shows. The day is read first, because the label, the today flag and the
// check on the note's row depend on it; the height is settled last, once the items and the field's
// line count are known.
void DailyNoteTile::pull()
{
    m_repo = container().read(state::taskRepositoryProvider);
    inkField(m_field, theme::color(colors().glassInk), theme::withOpacity(colors().accent, 0.35));
    inkField(m_add, theme::color(colors().glassInk), theme::withOpacity(colors().accent, 0.35));
    m_day = watch(state::dailyNoteDayProvider);
    const AsyncValue<std::optional<data::DailyNote>> note = watch(state::dailyNoteProvider);
    const DateTime now = Clock::current().now();
    m_today = m_day.isSameDay(now);
    m_label = dayLabel(m_day, now);
    // A value still loading may be the day before's row.
    if (note.status() == AsyncValue<std::optional<data::DailyNote>>::Status::Data) {
        const std::optional<data::DailyNote>& row = note.value();
        // A day without a row counts as read and empty; a row of another day is left aside, and
        // the members keep what they had.
        if (!row || row->day.isSameDay(m_day)) {
            m_stored = row ? row->description : QString();
            // Echoes of the tile's own earlier list writes are older than
            // what it shows: the list is taken again from the echo of its
            // last one (or a moment after that write landed).
            const QString json = row ? row->checklistJson : QString();
            if (m_awaitedList && json == *m_awaitedList)
                m_awaitedList.reset();
            if (!m_awaitedList)
                m_items = checklistOf(json);
        }
    }
    // While the field has the focus, or a save waits, the store's values
    // never overwrite what is being typed.
    if (m_stored && (!m_loaded || (!m_field->hasFocus() && !m_pending))) {
        if (m_field->toPlainText() != *m_stored) {
            // setPlainText() emits textChanged at once, so the flag has to enclose it. typed()
            // then returns early, which is why fitField() is called by hand.
            m_syncing = true;
            m_field->setPlainText(*m_stored);
            m_field->moveCursor(QTextCursor::End);
            m_syncing = false;
            fitField();
        }
        m_loaded = true;
    }
    // The list may have shrunk: five rows of 18 px in a 54 px window scroll by 36 at most, three
    // rows or fewer not at all.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, double(m_items.size()) * kRowHeight - kRowsMaxHeight));
    const int h = sizeHint().height();
    if (height() != h) {
        setFixedHeight(h);
        refitTile();
    }
    placeChildren();
}

// Two items take 36 px; four would take 72 and are held to 54, which is three rows. An empty list
// keeps one text line for its notice.
double DailyNoteTile::rowsHeight() const
{
    if (m_items.isEmpty())
        return kEmptyLine;
    return std::min(double(m_items.size()) * kRowHeight, kRowsMaxHeight);
}

double DailyNoteTile::boxHeight() const
{
    // With three or more items this is 8 + 54 + 4 + 24 + 8 = 98 px, the 24 being the add field.
    if (m_listMode)
        return kPadY + rowsHeight() + 4 + kAddHeight + kPadY;
    return kPadY + m_fieldLines * lineHeight() + kPadY;
}

QRectF DailyNoteTile::boxRect() const { return {0, kBoxTop, double(kWidth), boxHeight()}; }

QRectF DailyNoteTile::rowsRect() const
{
    const QRectF box = boxRect();
    return {box.left() + kPadX, box.top() + kPadY, box.width() - 2 * kPadX, rowsHeight()};
}

// Rounded up so that a fractional box is not cut: an empty list ends at 85.4 and gets 86.
QSize DailyNoteTile::sizeHint() const { return {kWidth, int(std::ceil(boxRect().bottom()))}; }

// Exactly one of the two fields is left on show, and its geometry follows boxRect(), so this has
// to run after a change of mode, line count or item count.
void DailyNoteTile::placeChildren()
{
    const QRectF box = boxRect();
    if (m_listMode) {
        m_field->hide();
        const QRectF rows = rowsRect();
        m_add->setGeometry(QRectF(rows.left(), rows.bottom() + 4, rows.width(), kAddHeight).toRect());
        m_add->show();
    } else {
        m_add->hide();
        m_field->setGeometry(box.adjusted(kPadX, kPadY, -kPadX, -kPadY).toRect());
        m_field->show();
    }
}

// Registers the click targets under string keys; paintContent() looks the header ones up again by
// the same keys. The rects are worked out from m_label, m_items and m_scroll, so they hold only
// until one of these changes.
void DailyNoteTile::layOut()
{
    const QFont labelFont = pill_font::body(11, QFont::Bold);
    const double labelWidth = std::min(QFontMetricsF(labelFont).horizontalAdvance(m_label) + 4, 150.0);
    addHit(s("day"), QRectF(kCornerClear + 19, 0, labelWidth, kHeaderHeight), {}, [this] { pickDay(); });
    double x = kCornerClear + 19 + labelWidth + 4;
    addHit(s("before"), QRectF(x, -1, kButton, kButton), s("The day before"), [this] { stepDays(-1); });
    x += kButton;
    addHit(s("after"), QRectF(x, -1, kButton, kButton), s("The day after"), [this] { stepDays(1); });
    x += kButton;
    // On the current day there is no such target, and paintContent() then draws no button for it.
    if (!m_today)
        addHit(s("today"), QRectF(x, -1, kButton, kButton), s("Back to today"), [this] { backToToday(); });
    const int open = openCount();
    const QString listTip = open > 0 ? QString::number(open) + s(" left today") : s("A list for today");
    const double listWidth = open > 0 ? kButton + 12 : kButton;
    const QRectF list(width() - kCornerClear - listWidth, -1, listWidth, kButton);
    addHit(s("list"), list, listTip, [this] { setListMode(true); });
    addHit(s("write"), QRectF(list.left() - 2 - kButton, -1, kButton, kButton), s("Write"),
           [this] { setListMode(false); });
    if (!m_listMode || m_items.isEmpty())
        return;
    const QRectF area = rowsRect();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const double top = area.top() + double(i) * kRowHeight - m_scroll;
        if (top + kRowHeight <= area.top() || top >= area.bottom())
            continue;
        // The lambdas hold the id, not the index, since the index may belong to another item by
        // the time of a click.
        const QString id = m_items.at(i).id;
        // Cut to the window, so a row scrolled halfway out cannot take clicks outside it, such as
        // on the add field.
        addHit(s("toggle:") + id, QRectF(area.left(), top, 18, kRowHeight).intersected(area), {},
               [this, id] { toggleItem(id); });
        addHit(s("remove:") + id, QRectF(area.right() - 18, top, 18, kRowHeight).intersected(area), {},
               [this, id] { removeItem(id); });
    }
}

void DailyNoteTile::wheelEvent(QWheelEvent* event)
{
    const double most = std::max(0.0, double(m_items.size()) * kRowHeight - kRowsMaxHeight);
    if (!m_listMode || most <= 0)
        return event->ignore();
    // A full notch is 120 units and moves one row, 18 px; a positive delta scrolls back towards
    // the first item.
    const double next = std::clamp(m_scroll - event->angleDelta().y() / 120.0 * kRowHeight, 0.0, most);
    if (next != m_scroll) {
        m_scroll = next;
        relayout();
    }
    // Accepted at either end too, so the page around does not start to scroll when the list stops.
    event->accept();
}

void DailyNoteTile::paintContent(QPainter& p)
{
    const theme::TavrixColors& c = colors();
    const QColor ink = theme::color(c.glassInk);
    paintGlyph(p, QRectF(kCornerClear, (kHeaderHeight - 13) / 2, 13, 13), kSun, theme::withOpacity(c.glassInk, 0.85));
    if (const Hit* day = hit(s("day")))
        drawLine(p, day->rect, m_label, pill_font::body(11, QFont::Bold), ink);
    // Draws one header button at its target, and nothing if layOut() added none. The selected look
    // wins over the hover look.
    const auto button = [&](const QString& key, Glyph glyph, bool selected, std::optional<int> badge) {
        const Hit* h = hit(key);
        if (!h)
            return;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.glassInk, 0.18));
            p.drawRoundedRect(h->rect.adjusted(1, 1, -1, -1), 6, 6);
        } else if (hovered() == key) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.glassInk, 0.10));
            p.drawEllipse(h->rect.center(), 13, 13);
        }
        const double opacity = selected ? 0.95 : 0.6;
        // With a badge the glyph moves left: in the 34 px target it starts at 4, and the number at
        // 19 has 15 px left.
        const double gx = badge ? h->rect.left() + 4 : h->rect.center().x() - 7;
        paintGlyph(p, QRectF(gx, h->rect.center().y() - 7, 14, 14), glyph, theme::withOpacity(c.glassInk, opacity));
        if (badge) {
            p.setFont(pill_font::body(10, QFont::Bold));
            p.setPen(theme::withOpacity(c.glassInk, opacity));
            drawLaidOutText(p, QRectF(gx + 15, h->rect.top(), h->rect.right() - gx - 15, h->rect.height()),
                            Qt::AlignLeft | Qt::AlignVCenter, QString::number(*badge));
        }
    };
    button(s("before"), Glyph::chevronLeft, false, std::nullopt);
    button(s("after"), Glyph::chevronRight, false, std::nullopt);
    button(s("today"), Glyph::calendarToday, false, std::nullopt);
    button(s("write"), kNotes, !m_listMode, std::nullopt);
    const int open = openCount();
    button(s("list"), Glyph::checklist, m_listMode, open > 0 ? std::optional(open) : std::nullopt);

    const QRectF box = boxRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::withOpacity(c.glassInk, 0.12), 1));
    p.setBrush(QColor(0, 0, 0, int(255 * 0.18)));
    p.drawRoundedRect(box, 10, 10);
    if (!m_listMode)
        return;
    const QRectF area = rowsRect();
    p.save();
    // Rows scrolled halfway out are drawn whole below and cut here.
    p.setClipRect(area);
    if (m_items.isEmpty())
        drawLine(p, area, s("Nothing on the list yet."), pill_font::body(11), theme::withOpacity(c.glassInk, 0.6));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // Has to match the formula in layOut(), or clicks would miss the rows drawn here.
        const double top = area.top() + double(i) * kRowHeight - m_scroll;
        if (top + kRowHeight <= area.top() || top >= area.bottom())
            continue;
        const ChecklistItem& item = m_items.at(i);
        const QColor rowInk = theme::withOpacity(c.glassInk, item.done ? 0.45 : 0.92);
        paintGlyph(p, QRectF(area.left() + 1, top + 2, 14, 14), item.done ? kBoxTicked : kBoxEmpty, rowInk);
        QFont font = pill_font::body(12);
        font.setStrikeOut(item.done);
        drawLine(p, QRectF(area.left() + 22, top, area.width() - 22 - 20, kRowHeight), item.text, font, rowInk);
        paintGlyph(p, QRectF(area.right() - 15, top + 3, 12, 12), Glyph::close, theme::withOpacity(c.glassInk, 0.6));
    }
    p.restore();
}

} // namespace tavrin::widgets
