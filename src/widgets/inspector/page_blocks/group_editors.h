#pragma once

// The two blocks that hold other blocks: a group lays its children out in a
// column, a row or a wrapping row inside an optional decorated box; a
// toggle shows a title with an expander and hides or shows its children.
// Each child sits in a small card with a draggable header and its own
// editor, so groups and toggles nest to any depth.

#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/painted_editor.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>

#include <optional>

namespace tavrin::widgets::page_blocks {

class AddBlockBar;

namespace group {
inline constexpr double kCardMax = 320;
// The space the editor shows between children: the gap held to 5, or 3
// when the gap is 0.
double slotExtent(double gap);

struct Item {
    double hint = kCardMax; // the width the child's card needs
    bool grow = false;
    std::function<double(double width)> heightFor;
};
struct Placed {
    QList<QRectF> children;
    QList<QRectF> dropSlots; // one before each child and one after the last
    double height = 0;
};
// Where children and slots go inside a group of that width (padding
// already taken off).
Placed layout(const models::PageFrame& frame, double width, const QList<Item>& items);
// The equal share of each child in a row that does not wrap.
double rowShare(double width, int children, double slot);
} // namespace group

class FrameChild;

// The header line of a child card: the handle that selects and drags it.
class FrameChildHeader : public QWidget {
    Q_OBJECT

public:
    explicit FrameChildHeader(FrameChild* card);
    void setState(const models::PageBlock& block, bool selected, const theme::TavrixColors& colors);
    bool dragging() const { return m_dragging; }
    bool selected() const { return m_selected; }
    static QString accessibleLabel(const models::PageBlock& block);
    static constexpr int kHeight = 14;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    FrameChild* m_card;
    models::PageBlock m_block;
    bool m_selected = false;
    bool m_dragging = false;
    std::optional<QPoint> m_pressAt;
    theme::TavrixColors m_colors;
};

struct FrameChildArgs {
    models::PageBlock block;
    bool grow = false;
    BlockChanged onChanged;
    PartBuilder partBuilder;
    std::optional<BlockTreeControls> controls;
    QString taskId;
    int page = 1;
};

class FrameChild : public QWidget {
    Q_OBJECT

public:
    explicit FrameChild(QWidget* parent);
    void setArgs(FrameChildArgs args, const theme::TavrixColors& colors);
    const FrameChildArgs& args() const { return m_args; }
    FrameChildHeader* header() const { return m_header; }
    QWidget* editor() const { return m_editor; }
    bool selected() const;
    void select();

    // The width the card's content needs.
    double hintWidth() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {int(hintWidth()), heightForWidth(int(hintWidth()))}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;

private:
    void place();

    FrameChildArgs m_args;
    theme::TavrixColors m_colors;
    FrameChildHeader* m_header;
    QPointer<QWidget> m_editor;
    bool m_made = false;
};

// What the group and the toggle share: the child cards kept by id, the
// add bar, and the child edits.
class ContainerEditor : public PaintedEditor {
    Q_OBJECT

public:
    ContainerEditor(const models::PageBlock& block, BlockChanged onChanged, PartBuilder partBuilder,
                    std::optional<BlockTreeControls> controls, QString taskId, int page, QWidget* parent);
    ~ContainerEditor() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;
    const models::PageBlock& block() const { return m_block; }

    // The direct child of that id replaced; the container reported.
    void childChanged(const models::PageBlock& child);
    // Appended at the end of the children; the container reported.
    void addChild(const models::PageBlock& child);

    FrameChild* childCard(const QString& id) const { return m_cards.value(id); }
    QList<FrameChild*> childCards() const;
    AddBlockBar* addBar() const { return m_addBar; }

protected:
    // Builds the cards and the add bar (and what the kind adds).
    virtual void build();
    void showHeld() override { build(); }
    virtual bool childGrow(const models::PageBlock& child) const = 0;
    virtual QString addLabel() const = 0;
    // Whether the children show now.
    virtual bool childrenShown() const { return true; }

    PartBuilder m_partBuilder;
    std::optional<BlockTreeControls> m_controls;
    QString m_taskId;
    int m_page;
    QHash<QString, FrameChild*> m_cards;
    QStringList m_order;
    AddBlockBar* m_addBar;
};

class FrameEditor : public ContainerEditor {
    Q_OBJECT

public:
    FrameEditor(const models::PageBlock& block, BlockChanged onChanged, PartBuilder partBuilder,
                std::optional<BlockTreeControls> controls, QString taskId, int page, QWidget* parent);
    // Without tree controls: the bordered "Empty group" box; with them a
    // labelled drop slot.
    DropSlot* emptySlot() const { return m_emptySlot; }
    bool showsEmptyBox() const { return m_block.children.isEmpty() && !m_controls; }
    const QList<DropSlot*>& dropSlots() const { return m_slots; }

protected:
    void build() override;
    bool childGrow(const models::PageBlock& child) const override { return child.grow; }
    QString addLabel() const override { return QStringLiteral("Add to this group"); }
    int arrange(int width, bool apply) const override;
    void paintEvent(QPaintEvent*) override;

private:
    QList<DropSlot*> m_slots;
    QPointer<DropSlot> m_emptySlot;
    mutable QRectF m_box;      // the decorated box
    mutable QRectF m_emptyBox; // the "Empty group" box
};

class ToggleEditor : public ContainerEditor {
    Q_OBJECT

public:
    ToggleEditor(const models::PageBlock& block, BlockChanged onChanged, PartBuilder partBuilder,
                 std::optional<BlockTreeControls> controls, QString taskId, int page, QWidget* parent);
    ~ToggleEditor() override;
    TapGlyph* expander() const { return m_expander; }
    BlockField* titleField() const { return m_title; }
    void flip();

protected:
    void build() override;
    bool childGrow(const models::PageBlock&) const override { return false; }
    QString addLabel() const override { return QStringLiteral("Add inside"); }
    bool childrenShown() const override { return m_block.expanded; }
    int arrange(int width, bool apply) const override;

private:
    TapGlyph* m_expander;
    BlockField* m_title;
};

} // namespace tavrin::widgets::page_blocks
