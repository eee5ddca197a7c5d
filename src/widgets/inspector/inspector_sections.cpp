/*
 * Chooses, builds and stacks the sections of a task's inspector page. sectionSlots turns a task
 * and its page layout into ordered places with keys; setSlots matches those keys with the widgets
 * the column already holds, gives the kept ones a new context and asks the registered makers for
 * the rest. layOut alone decides positions: place applies its rectangles and heightForWidth
 * measures them, so the reported height fits what is shown. Makers sit in one process-wide table
 * and must be registered before the setSlots call that needs them.
 */
#include "widgets/inspector/inspector_sections.h"

#include <QHash>
#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kGap = 12;
constexpr int kUtilityGap = 8;
constexpr int kVoiceWidth = 300;
constexpr int kUtilityWidth = 280;
// Room around the sections, as the header keeps from the panel's edges.
constexpr int kInset = 12;

QHash<int, SectionMaker>& makers()
{
    static QHash<int, SectionMaker> all;
    return all;
}

} // namespace

SectionMaker setSectionMaker(InspectorSection section, SectionMaker maker)
{
    // Copied out before the table changes. A place without a maker yields a null function, which
    // removes the entry when passed back, so handing the result to a second call restores the
    // earlier state.
    SectionMaker previous = makers().value(int(section));
    if (maker)
        makers().insert(int(section), std::move(maker));
    else
        makers().remove(int(section));
    return previous;
}

const SectionMaker* sectionMaker(InspectorSection section)
{
    // The pointer leads into the hash itself and holds only until the next setSectionMaker call,
    // which may move or drop the entry.
    const auto it = makers().constFind(int(section));
    return it == makers().constEnd() ? nullptr : &*it;
}

QList<SectionSlot> sectionSlots(const data::TaskBlock& task, bool taskPage, const models::PageLayout& layout,
                                const QString& pageKey)
{
    using models::PageSection;
    using IS = InspectorSection;
    // A section that has a placement block sits among the page's blocks, so listing it here too
    // would show it twice.
    const auto free = [&](PageSection section) { return layout.shows(section) && !layout.isPlaced(section); };
    // Task "t1" gives "t1-" on the task page and "t1-p2" on the page with id "p2", so changing
    // page changes these keys and setSlots builds fresh editors.
    const QString tail = task.id + s("-") + pageKey;
    QList<SectionSlot> out;
    if (taskPage && layout.shows(PageSection::properties))
        out.append({IS::properties, s("properties-") + task.id});
    if (free(PageSection::description)) {
        out.append({IS::description, s("desc-") + tail});
        if (taskPage)
            out.append({IS::links, s("links-") + task.id});
    }
    if (free(PageSection::checklist))
        out.append({IS::checklist, s("checklist-") + tail});
    if (free(PageSection::canvas))
        out.append({IS::canvas, s("canvas-") + tail});
    if (taskPage && free(PageSection::board))
        out.append({IS::board, s("board-") + task.id});
    out.append({IS::pageBlocks, s("page-blocks-") + tail});
    if (taskPage) {
        out.append({IS::taskStack, s("stack-") + task.id});
        if (layout.shows(PageSection::subtasks))
            out.append(task.collectionJson ? SectionSlot{IS::collection, s("collection-") + task.id}
                                           : SectionSlot{IS::subtasks, s("subtasks-") + task.id});
        if (layout.shows(PageSection::comments))
            out.append({IS::comments, s("comments-") + task.id});
        if (free(PageSection::voice))
            out.append({IS::voice, s("voice-") + task.id});
        if (free(PageSection::attachments))
            out.append({IS::attachments, s("attachments-") + task.id});
        if (layout.shows(PageSection::utilities))
            out.append({IS::timeLog, s("time-log-") + task.id});
        if (task.recurrenceId || task.streakGroupId)
            out.append({IS::recurrence, s("recurrence-") + task.id});
    }
    // Keyed by the task alone, so one history widget stays while the reader moves between the
    // task's pages.
    out.append({IS::history, s("history-") + task.id});
    return out;
}

SectionColumn::SectionColumn(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // QScrollArea reads this flag for a widget without a layout; overriding hasHeightForWidth
    // alone would not make it ask for heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SectionColumn::setSlots(const QList<SectionSlot>& places, const SectionContext& base, std::optional<int> widthCap)
{
    m_cap = widthCap;
    QList<Entry> next;
    for (const SectionSlot& slot : places) {
        const SectionMaker* make = sectionMaker(slot.section);
        if (!make)
            continue;
        SectionContext context = base;
        context.key = slot.key;
        const auto kept = std::find_if(m_views.begin(), m_views.end(), [&](const Entry& e) { return e.key == slot.key; });
        SectionView* view = nullptr;
        if (kept != m_views.end() && kept->view) {
            view = kept->view;
            // Clearing the old entry marks its view as taken. With old keys a, b and new keys b,
            // c, b moves across, c is made, and the loop below deletes only a.
            kept->view = nullptr;
            view->setContext(context);
        } else if ((view = (*make)(context, this))) {
            view->show();
        }
        if (view)
            next.append({slot.key, slot.section, view});
    }
    // Taken entries are null here, and deleting null does nothing. The others go at once, so a
    // pointer got earlier from view() for a dropped key dangles afterwards.
    for (Entry& gone : m_views)
        delete gone.view.data();
    m_views = std::move(next);
    place();
    updateGeometry();
}

QList<QString> SectionColumn::keys() const
{
    QList<QString> out;
    for (const Entry& e : m_views)
        out.append(e.key);
    return out;
}

SectionView* SectionColumn::view(const QString& key) const
{
    for (const Entry& e : m_views)
        if (e.key == key)
            return e.view;
    return nullptr;
}

int SectionColumn::innerWidth(int width) const
{
    // Width 624 leaves 600; a cap of 500 gives 500, which layOut centres from x = 62. Widths under
    // 24 give 0.
    const int room = std::max(0, width - 2 * kInset);
    return m_cap ? std::min(room, *m_cap) : room;
}

QList<QRect> SectionColumn::layOut(int width) const
{
    const int w = innerWidth(width);
    const int left = (width - w) / 2;
    const auto heightOf = [](const SectionView* view, int at) {
        return view->hasHeightForWidth() ? view->heightForWidth(at) : view->sizeHint().height();
    };
    QList<QRect> out;
    out.reserve(m_views.size());
    int y = kInset;
    // The utilities row being filled: where the next one goes, and how tall
    // the line is so far.
    int x = left;
    int line = 0;
    bool inRow = false;
    const auto endRow = [&] {
        if (inRow)
            y += line + kGap;
        inRow = false;
        x = left;
        line = 0;
    };
    for (const Entry& e : m_views) {
        if (!e.view) {
            // An empty rectangle keeps the list parallel to m_views, which place relies on when it
            // indexes both.
            out.append(QRect());
            continue;
        }
        const std::optional<int> cap = e.section == InspectorSection::voice ? std::optional<int>(kVoiceWidth)
            : e.section == InspectorSection::attachments || e.section == InspectorSection::timeLog
            ? std::optional<int>(kUtilityWidth)
            : std::nullopt;
        if (!cap) {
            endRow();
            const int h = heightOf(e.view, w);
            out.append(QRect(left, y, w, h));
            y += h + kGap;
            continue;
        }
        const int cw = std::min(w, *cap);
        // With w = 600 and left = 12, the voice note spans 12 to 312 and the attachments 320 to
        // 600. The time log would end at 888, past 612, so it starts a new line at 12.
        if (inRow && x > left && x + cw > left + w) {
            // Wraps onto a new line of the row.
            y += line + kUtilityGap;
            x = left;
            line = 0;
        }
        inRow = true;
        const int h = heightOf(e.view, cw);
        out.append(QRect(x, y, cw, h));
        x += cw + kUtilityGap;
        line = std::max(line, h);
    }
    endRow();
    return out;
}

int SectionColumn::heightForWidth(int width) const
{
    int bottom = kInset;
    // QRect::bottom() is the last pixel row inside, hence the + 1. One section 100 high gives 12 +
    // 100 + 12, then 12 more: 136. An empty column is 24.
    for (const QRect& r : layOut(width))
        if (!r.isNull())
            bottom = std::max(bottom, r.bottom() + 1 + kGap);
    return bottom + kInset;
}

QSize SectionColumn::sizeHint() const { return {width(), heightForWidth(width())}; }

// A scroll area that resizes the column keeps it at least this tall, so
// the sections scroll instead of being squeezed into the view.
QSize SectionColumn::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void SectionColumn::resizeEvent(QResizeEvent*) { place(); }

bool SectionColumn::event(QEvent* event)
{
    // Posted by a section that called updateGeometry: its height may differ.
    if (event->type() == QEvent::LayoutRequest) {
        // Sections can change height while the column keeps its size, and then no resizeEvent
        // comes to move them.
        place();
        updateGeometry();
        // The scroll area holding the column sizes it anew only when asked
        // itself; the request above stops at its viewport.
        QWidget* viewport = parentWidget();
        if (auto* area = qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr))
            QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
    }
    return QWidget::event(event);
}

void SectionColumn::place()
{
    const QList<QRect> rects = layOut(width());
    for (qsizetype i = 0; i < m_views.size(); ++i) {
        SectionView* view = m_views[i].view;
        if (view && view->geometry() != rects[i])
            view->setGeometry(rects[i]);
    }
}

} // namespace tavrin::widgets::inspector
