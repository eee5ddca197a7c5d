#pragma once

// The equation block: TeX source typed by the user, the formula laid out
// above it by the math layout, and a caption. A source the layout cannot
// read shows as it is, in monospace. The editor keeps no state of its own.

#include "platform/docs/tex_math.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/page_blocks/block_field.h"
#include "widgets/inspector/page_blocks/editor_column.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <QStaticText>

namespace tavrin::widgets::page_blocks {

// The formula line: the laid-out formula, scrolled sideways when wider than
// the line, or the unreadable source.
class FormulaView : public QWidget {
    Q_OBJECT

public:
    explicit FormulaView(QWidget* parent = nullptr);
    // The trimmed source; empty hides the line.
    void setSource(const QString& source, const theme::TavrixColors& colors);
    const docs::TexMathResult& result() const { return m_result; }
    // The unreadable source as shown, cut after the longest readable length.
    QString shownText() const { return m_sourceText.text(); }
    bool showsFormula() const { return m_result.readable(); }
    double scroll() const { return m_scroll; }
    void scrollTo(double x);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

    static constexpr double kSize = 17, kPadY = 6;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QFont sourceFont() const;
    double maxScroll() const;

    QString m_source;
    docs::TexMathResult m_result;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    double m_scroll = 0;
    bool m_set = false;
    mutable QStaticText m_sourceText;
};

class EquationEditor : public ColumnEditor {
    Q_OBJECT

public:
    EquationEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);

    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    FormulaView* formula() const { return m_formula; }
    BlockField* sourceField() const { return m_source; }
    BlockField* captionField() const { return m_caption; }

private:
    void restyle();
    void report(const models::PageBlock& changed);
    BlockFieldParams sourceParams();
    BlockFieldParams captionParams();

    models::PageBlock m_block;
    BlockChanged m_onChanged;
    WidgetRef m_ref{this};
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    FormulaView* m_formula;
    QWidget* m_sourceBox;
    BlockField* m_source;
    BlockField* m_caption;
};

} // namespace tavrin::widgets::page_blocks
