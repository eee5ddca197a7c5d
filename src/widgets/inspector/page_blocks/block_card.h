#pragma once

// The card of one top-level block: a one-line header that names the kind and
// is the handle for selecting and dragging, the block's editor under it. Also
// the drop slots between cards and the chip that follows a dragged block.

#include "theme/tavrix_colors.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin::widgets::page_blocks {

// Whoever follows a block drag: the page block list. Cards find it above
// themselves; drags are tracked by hand (no QDrag) so that tests and the X
// server's pointer drive them alike.
class BlockDragHost {
public:
    virtual ~BlockDragHost() = default;
    // anchor: where the pointer took the header, in the header's coordinates.
    virtual void beginBlockDrag(const models::PageBlock& block, QPoint global, QPoint anchor) = 0;
    virtual void moveBlockDrag(QPoint global) = 0;
    virtual void endBlockDrag(QPoint global) = 0;
};

class CardHeader : public QWidget {
    Q_OBJECT

public:
    explicit CardHeader(QWidget* parent);
    void setState(const models::PageBlock& block, bool selected, bool hovered, const theme::TavrixColors& colors);
    void setDragging(bool dragging);
    bool dragging() const { return m_dragging; }
    bool selected() const { return m_selected; }
    // The header's height: 15 px, taller when the label's text scale needs it.
    int lineHeight() const;
    std::function<void()> onSelect;

    static constexpr int kHeight = 15;
    static QString accessibleLabel(const models::PageBlock& block);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    BlockDragHost* dragHost() const;
    static void installAccessibleHeader();

    models::PageBlock m_block;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_dragging = false;
    std::optional<QPoint> m_pressAt;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    Tween m_hint{this, 120};
};

struct CardArgs {
    models::PageBlock block;
    bool selected = false;
    std::function<void()> onSelect;
    BlockChanged onChanged;
    PartBuilder partBuilder;
    BlockTreeControls controls;
    QString taskId;
    int page = 1;
};

class BlockCard : public QWidget {
    Q_OBJECT

public:
    explicit BlockCard(QWidget* parent);
    void setArgs(CardArgs args, const theme::TavrixColors& colors);
    const CardArgs& args() const { return m_args; }
    CardHeader* header() const { return m_header; }
    QWidget* editor() const { return m_editor; }
    bool hovered() const { return m_hovered; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

    static constexpr int kPadX = 10, kPadY = 8, kGap = 6;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void restyle();
    void place();

    CardArgs m_args;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    CardHeader* m_header;
    QPointer<QWidget> m_editor;
    bool m_editorMade = false;
    bool m_hovered = false;
    Tween m_fill{this}, m_border{this}, m_borderWidth{this};
};

struct SlotArgs {
    std::optional<QString> afterId;
    std::optional<QString> groupId;
    Reparent onDrop;
    Qt::Orientation axis = Qt::Vertical; // vertical: between stacked blocks
    double extent = 4;
    QString label; // a large labelled target when not empty
};

class DropSlot : public QWidget {
    Q_OBJECT

public:
    explicit DropSlot(QWidget* parent);
    void setArgs(SlotArgs args, const theme::TavrixColors& colors);
    const SlotArgs& args() const { return m_args; }
    void setHovered(bool hovered);
    bool hovered() const { return m_hovered; }
    void drop(const QString& draggedId) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void restyle();

    SlotArgs m_args;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    bool m_hovered = false;
    Tween m_bar{this}, m_thick{this};
};

// The chip under the pointer while a block is dragged; not hit-tested.
class DragChip : public QWidget {
    Q_OBJECT

public:
    DragChip(const models::PageBlock& block, const theme::TavrixColors& colors, QWidget* parent);
    QSize sizeHint() const override;
    static constexpr int kShadow = 8;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    models::PageBlockKind m_kind;
    theme::TavrixColors m_colors;
};

} // namespace tavrin::widgets::page_blocks
