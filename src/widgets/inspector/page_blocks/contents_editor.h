#pragma once

// The contents block: a live outline of the page's headings, read afresh
// from the page whenever it changes. It stores nothing; a tap on a line
// selects that heading's block, when the list gives a way to select.

#include "models/pages/page_table.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <functional>
#include <optional>

namespace tavrin::widgets::page_blocks {

using SelectBlock = std::function<void(const std::optional<QString>&)>;

class TableOfContentsEditor : public BlockEditor {
    Q_OBJECT

public:
    explicit TableOfContentsEditor(SelectBlock select, QWidget* parent = nullptr);

    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;
    void pageContentsChanged() override { refresh(); }

    const QList<models::PageHeading>& entries() const { return m_entries; }
    // The touch area of an entry's line.
    QRectF lineRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

    static constexpr double kInsetPerLevel = 12;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void refresh();
    int lineAt(QPointF at) const;
    double lineHeight(int level) const;

    SelectBlock m_select;
    QList<models::PageHeading> m_entries;
    WidgetRef m_ref{this};
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    int m_hovered = -1;
    int m_pressed = -1;
};

} // namespace tavrin::widgets::page_blocks
