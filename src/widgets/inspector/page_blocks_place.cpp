/*
 * Puts the page block list into the inspector's section column. Each context supplies the blocks
 * and the text scale to the one PageBlocksSection the view creates, and edits come back through
 * callbacks that end in the page's PageWrites. The view adds no content of its own: it gives the
 * section its whole area and passes the section's height on to the surrounding layout.
 */
#include "widgets/inspector/page_blocks_place.h"

#include "widgets/inspector/page_blocks_section.h"

#include <QEvent>
#include <QPointer>

namespace tavrin::widgets::inspector {

namespace {

// The section's change callback: the write is the panel's, which goes to
// the page where it stands now; nobody awaits it.
Task<void> storeBlocks(std::shared_ptr<const PageWrites> writes, QList<models::PageBlock> blocks)
{
    if (writes && writes->blocks)
        writes->blocks(std::move(blocks));
    co_return;
}

} // namespace

PageBlocksView::PageBlocksView(const SectionContext& context, QWidget* parent)
    : SectionView(parent), m_writes(context.writes)
{
    setObjectName(QStringLiteral("PageBlocksView"));
    QPointer<PageBlocksView> self(this);
    PageBlocksSectionArgs args;
    args.blocks = context.layout.blocks;
    // m_writes is read when the edit happens, so a write goes through the latest context; once the
    // view is gone, null is passed and nothing is stored.
    args.onChanged = [self](QList<models::PageBlock> blocks) {
        return storeBlocks(self ? self->m_writes : nullptr, std::move(blocks));
    };
    args.onPartRemoved = [self](models::PageBlockKind kind) {
        if (self && self->m_writes && self->m_writes->placementRemoved)
            self->m_writes->placementRemoved(kind);
    };
    if (context.placedSection)
        args.partBuilder = context.placedSection;
    // Task and page are set only here; setContext() does not refresh them, so a view must stay
    // with one page.
    args.taskId = context.task.id;
    args.page = context.page;
    m_section = new PageBlocksSection(std::move(args), this);
    m_section->setContentScale(context.contentScale);
    m_section->show();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PageBlocksView::setContext(const SectionContext& context)
{
    m_writes = context.writes;
    m_section->setContentScale(context.contentScale);
    m_section->setBlocks(context.layout.blocks);
}

int PageBlocksView::heightForWidth(int width) const { return m_section->heightForWidth(width); }

// Before a width is known the height is measured at 420.
QSize PageBlocksView::sizeHint() const { return {420, heightForWidth(width() > 0 ? width() : 420)}; }

void PageBlocksView::resizeEvent(QResizeEvent*) { m_section->setGeometry(rect()); }

bool PageBlocksView::event(QEvent* event)
{
    // The list grew or shrank: the column places the sections again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return SectionView::event(event);
}

void registerPageBlocksSection()
{
    setSectionMaker(InspectorSection::pageBlocks, [](const SectionContext& context, QWidget* parent) -> SectionView* {
        return new PageBlocksView(context, parent);
    });
}

} // namespace tavrin::widgets::inspector
