#include "widgets/inspector/inspector_sections.h"

#include <QHash>
#include <QResizeEvent>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kGap = 12;

QHash<int, SectionMaker>& makers()
{
    static QHash<int, SectionMaker> all;
    return all;
}

} // namespace

SectionMaker setSectionMaker(InspectorSection section, SectionMaker maker)
{
    SectionMaker previous = makers().value(int(section));
    if (maker)
        makers().insert(int(section), std::move(maker));
    else
        makers().remove(int(section));
    return previous;
}

const SectionMaker* sectionMaker(InspectorSection section)
{
    const auto it = makers().constFind(int(section));
    return it == makers().constEnd() ? nullptr : &*it;
}

QList<SectionSlot> sectionSlots(const data::TaskBlock& task, bool taskPage, const models::PageLayout& layout,
                                const QString& pageKey)
{
    using models::PageSection;
    using IS = InspectorSection;
    const auto free = [&](PageSection section) { return layout.shows(section) && !layout.isPlaced(section); };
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
    out.append({IS::history, s("history-") + task.id});
    return out;
}

SectionColumn::SectionColumn(QWidget* parent) : QWidget(parent) {}

void SectionColumn::setSlots(const QList<SectionSlot>& places, const SectionContext& base, std::optional<int> widthCap)
{
    m_cap = widthCap;
    QList<std::pair<QString, QPointer<SectionView>>> next;
    for (const SectionSlot& slot : places) {
        const SectionMaker* make = sectionMaker(slot.section);
        if (!make)
            continue;
        SectionContext context = base;
        context.key = slot.key;
        const auto kept = std::find_if(m_views.begin(), m_views.end(), [&](const auto& v) { return v.first == slot.key; });
        SectionView* view = nullptr;
        if (kept != m_views.end() && kept->second) {
            view = kept->second;
            kept->second = nullptr;
            view->setContext(context);
        } else if ((view = (*make)(context, this))) {
            view->show();
        }
        if (view)
            next.append({slot.key, view});
    }
    for (auto& [key, view] : m_views)
        delete view.data();
    m_views = std::move(next);
    place();
    updateGeometry();
}

QList<QString> SectionColumn::keys() const
{
    QList<QString> out;
    for (const auto& [key, view] : m_views)
        out.append(key);
    return out;
}

QSize SectionColumn::sizeHint() const
{
    int h = 0;
    const int w = m_cap ? std::min(width(), *m_cap) : width();
    for (const auto& [key, view] : m_views) {
        if (view)
            h += (view->hasHeightForWidth() ? view->heightForWidth(w) : view->sizeHint().height()) + kGap;
    }
    return {width(), h};
}

void SectionColumn::resizeEvent(QResizeEvent*) { place(); }

bool SectionColumn::event(QEvent* event)
{
    // A section that changed its height asked for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void SectionColumn::place()
{
    const int w = m_cap ? std::min(width(), *m_cap) : width();
    const int left = (width() - w) / 2;
    int y = 0;
    for (const auto& [key, view] : m_views) {
        if (!view)
            continue;
        const int h = view->hasHeightForWidth() ? view->heightForWidth(w) : view->sizeHint().height();
        view->setGeometry(left, y, w, h);
        y += h + kGap;
    }
}

} // namespace tavrin::widgets::inspector
