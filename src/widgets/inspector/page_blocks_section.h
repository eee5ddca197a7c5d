#pragma once

// The block list of one page of a task: a working copy of the page's block
// tree shown as one card per top-level block, with drop slots between them
// and the add-block bar under them. Every change hands the page's whole new
// top-level list to the owner, which stores it; the section never writes
// itself. The selected block's actions go to the tool bar through
// pageBlockToolbarProvider.

#include "models/pages/page_block.h"
#include "platform/base/async.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/block_tree.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

namespace tavrin::widgets {

namespace page_blocks {
class AddBlockBar;
}

struct PageBlocksSectionArgs {
    QList<models::PageBlock> blocks; // as stored
    // Gets the whole new top-level list after every change; nobody awaits
    // what it returns.
    std::function<Task<void>(QList<models::PageBlock>)> onChanged;
    // After a page-part block was deleted, with its kind.
    std::function<void(models::PageBlockKind)> onPartRemoved;
    page_blocks::PartBuilder partBuilder;
    QString taskId;
    int page = 1; // 1: the task's own page
    models::IdSource ids = models::randomIds();
};

class PageBlocksSection : public ConsumerWidget,
                          public page_blocks::PageContentsHost,
                          public page_blocks::BlockDragHost {
    Q_OBJECT

public:
    explicit PageBlocksSection(PageBlocksSectionArgs args, QWidget* parent = nullptr);
    ~PageBlocksSection() override;

    // New blocks from the owner (its stream after a write). The same list
    // again, a list of the same content, or an own write older than one
    // still on its way leave the working copy alone.
    void setBlocks(const QList<models::PageBlock>& blocks);

    const page_blocks::Blocks& blocks() const { return m_blocks; }

    // The inspector's text scale: the texts of the cards and the add-block
    // bar follow it, nothing else.
    void setContentScale(double scale);
    double contentScale() const { return m_scale; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }

    // The operations of the cards, the add-block bar and the tool bar.
    void select(const std::optional<QString>& id);
    void insertAfter(const QString& afterId, const models::PageBlock& block);
    void add(const models::PageBlock& block);
    void addMany(const QList<models::PageBlock>& blocks);
    void duplicate(const QString& id);
    void remove(const QString& id);
    void move(const QString& id, int delta);
    void reparent(const QString& id, const std::optional<QString>& afterId, const std::optional<QString>& intoFrameId);
    void wrapInGroup(const QString& id);
    void moveIntoGroupAbove(const QString& id);
    bool canMoveIntoGroupAbove(const QString& id) const;
    // An edited top-level block; linked charts keep their stored bars.
    void replace(const models::PageBlock& block);

    // The tool bar's channel for the selection; none without one.
    std::optional<state::PageBlockToolbarController> toolbarController() const;
    const state::ChannelOwner& toolbarOwner() const { return m_owner; }

    page_blocks::BlockCard* card(const QString& id) const { return m_cards.value(id); }
    page_blocks::DropSlot* slotAfter(const QString& id) const { return m_slots.value(id); }
    page_blocks::AddBlockBar* addBar() const { return m_addBar; }
    QList<page_blocks::BlockCard*> cardsInOrder() const;
    bool dragging() const { return m_drag.has_value(); }

    const page_blocks::PageContents& pageContents() const override { return m_contents; }

    void beginBlockDrag(const models::PageBlock& block, QPoint global, QPoint anchor) override;
    void moveBlockDrag(QPoint global) override;
    void endBlockDrag(QPoint global) override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(420, heightForWidth(420)); }

    static constexpr int kBarGap = 10;

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;

private:
    void changed(page_blocks::Blocks blocks);
    void commit();
    void setField(const QString& id, const std::function<void(models::PageBlock&)>& change);
    // After an edit inside one card: the other cards whose blocks read it,
    // and the editors that read the page.
    void showToReaders(const models::PageBlock& edited);
    // The block's card shows it, when it shows something else.
    void showOnCard(const models::PageBlock& block);
    void publishToolbar();
    void releaseToolbar();
    int arrange(int width, bool apply) const;
    page_blocks::DropSlot* slotAt(QPoint global) const;
    const QString& blocksText() const;

    PageBlocksSectionArgs m_args;
    page_blocks::Blocks m_given;  // the owner's last list, to spot the same list again
    page_blocks::Blocks m_blocks; // the working copy, linked charts with their stored bars
    std::optional<QString> m_selectedId;
    state::ChannelOwner m_owner = state::makeChannelOwner();
    QPointer<ProviderScope> m_scope;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    page_blocks::PageContents m_contents;
    double m_scale = 1.0;

    // The texts of own writes not yet seen back, oldest first.
    QStringList m_sent;
    mutable std::optional<QString> m_blocksText;
    // The owner's text when the working copy had to renumber repeated ids;
    // the same text again changes nothing until the next own write.
    std::optional<QString> m_renumberedFrom;

    QHash<QString, page_blocks::BlockCard*> m_cards;
    QHash<QString, page_blocks::DropSlot*> m_slots;
    QStringList m_order;
    page_blocks::AddBlockBar* m_addBar;

    struct Drag {
        QString id;
        QPoint anchor;
        QPointer<page_blocks::DragChip> chip;
        QPointer<page_blocks::DropSlot> over;
    };
    std::optional<Drag> m_drag;
};

} // namespace tavrin::widgets
