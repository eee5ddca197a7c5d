#pragma once

// The page block list in the inspector's section column: one per shown
// page, fed the page's blocks from each new context and storing every
// change through the page's writes.

#include "widgets/inspector/inspector_sections.h"

#include <memory>

namespace tavrin::widgets {
class PageBlocksSection;
}

namespace tavrin::widgets::inspector {

class PageBlocksView : public SectionView {
    Q_OBJECT

public:
    PageBlocksView(const SectionContext& context, QWidget* parent = nullptr);

    void setContext(const SectionContext& context) override;
    PageBlocksSection* section() const { return m_section; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::shared_ptr<const PageWrites> m_writes;
    PageBlocksSection* m_section;
};

// Makes the page-blocks place of every panel show the page block list.
void registerPageBlocksSection();

} // namespace tavrin::widgets::inspector
