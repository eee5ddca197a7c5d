#pragma once

// The editor contract of page blocks: editorForBlock picks the view of a
// block by its kind; BlockTreeControls carries the selection and the
// re-parent operation into group and toggle editors; PageContents lets an
// editor deep in the page read the page's blocks and insert after its own.

#include "models/pages/page_block.h"
#include "widgets/inspector/page_blocks/block_tree.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin::widgets::page_blocks {

using BlockChanged = std::function<void(const models::PageBlock&)>;
// The view of the fixed task section a page-part block places, or null.
using PartBuilder = std::function<QWidget*(models::PageBlockKind)>;
using Reparent = std::function<void(const QString& id, const std::optional<QString>& afterId,
                                    const std::optional<QString>& intoFrameId)>;

struct BlockTreeControls {
    std::optional<QString> selectedId;
    std::function<void(const std::optional<QString>&)> select;
    KindSet placedKinds;
    Reparent reparent;
};

// An editor that follows its block across rebuilds instead of being made
// again, so its caret and pending text survive.
class BlockEditor : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) = 0;
    // The page's blocks (pageContentsOf) changed: an editor that shows what
    // it read of them (contents, a chart's table) reads them again.
    virtual void pageContentsChanged() {}
};

struct PageContents {
    Blocks blocks; // as shown: linked charts carry their table's bars
    std::function<void(const QString& afterId, const models::PageBlock&)> insertAfter;
};

// What a page block list offers the widgets inside it.
class PageContentsHost {
public:
    virtual ~PageContentsHost() = default;
    virtual const PageContents& pageContents() const = 0;
};

// The nearest page's contents above the widget, or none.
const PageContents* pageContentsHostOf(const QWidget* widget);
// Its blocks, or an empty list when no page is above.
Blocks pageContentsOf(const QWidget* widget);

// The view of one block, parented to parent, or null for a kind whose
// editor does not exist yet (its card shows an empty body). A page-part
// kind asks partBuilder; none or a null view gives null too.
QWidget* editorForBlock(const models::PageBlock& block, const BlockChanged& onChanged, const PartBuilder& partBuilder,
                        const std::optional<BlockTreeControls>& controls, const QString& taskId, int page,
                        QWidget* parent);

} // namespace tavrin::widgets::page_blocks
