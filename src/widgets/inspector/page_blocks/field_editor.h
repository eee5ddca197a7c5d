#pragma once

// What the block editors built of block text fields share: the block they
// show and its change callback, the page's task and number for their
// fields' writing targets, the colour tokens, and a layout by width that
// grows the card as their fields grow.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/page_blocks/block_field.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/theme/icon_font.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <QList>

namespace tavrin::widgets::page_blocks {

class FieldEditor : public BlockEditor {
    Q_OBJECT

public:
    FieldEditor(models::PageBlock block, BlockChanged onChanged, QString taskId, int page, QWidget* parent);
    ~FieldEditor() override;

    const models::PageBlock& block() const { return m_block; }
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    // The block or the colours changed: the fields take their new params.
    virtual void refresh() = 0;
    // Places the parts for the width when apply is set; the height.
    virtual int arrange(int width, bool apply) const = 0;

    // An edit: shown here at once (the page takes it without showing it
    // back), then handed over.
    void changed(const models::PageBlock& block);
    // Each editor's destructor calls this first: the fields' pending edits
    // reach the owner while the editor is whole, and a block shown back
    // meanwhile is not laid out any more.
    void closeFields();
    // A field's params: the text, the hint and the look, delivering to
    // `deliver` with the block as it is when the text comes.
    BlockFieldParams params(const QString& text, const QString& hint, std::optional<BlockTextStyle> style,
                            bool multiline, std::function<void(const QString&)> deliver) const;
    // The same with the page's writing target for this block.
    BlockFieldParams targeted(BlockFieldParams params) const;
    // Makes or updates the field in the slot.
    BlockField* place(BlockField*& slot, BlockFieldParams params);
    // Keeps `count` fields in the list, positions first; the extra go.
    void resizeFields(QList<BlockField*>& fields, qsizetype count);
    const theme::TavrixColors& colors() const { return m_colors; }
    BlockTextStyle styled(double size, quint32 token, QFont::Weight weight = QFont::Normal) const;
    static int fieldHeight(const QWidget* field, int width);

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    models::PageBlock m_block;
    BlockChanged m_onChanged;
    QString m_taskId;
    int m_page = 1;

private:
    void readColors();
    bool m_closing = false;

    WidgetRef m_ref{this};
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

// The small painted icon button of the editors (copy, remove), faint ink,
// brighter under the pointer.
class IconButton : public HoverTap {
    Q_OBJECT
public:
    IconButton(Glyph glyph, double size, const QString& tooltip, std::function<void()> onTap, QWidget* parent);
    void setColors(const theme::TavrixColors& colors);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void tap() { tapped(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void restyle() override { update(); }
    void tapped() override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    Glyph m_glyph;
    double m_size;
    std::function<void()> m_onTap;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

// The monospace family of code and its fallbacks.
QString monospaceFamily();

} // namespace tavrin::widgets::page_blocks
