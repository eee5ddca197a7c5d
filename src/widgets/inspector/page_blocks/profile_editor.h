#pragma once

// The profile block: a round mark (an emoji), a name and one line about the
// person, centred. The editor keeps no state of its own.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/page_blocks/block_field.h"
#include "widgets/inspector/page_blocks/editor_column.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

namespace tavrin::widgets::page_blocks {

class ProfileEditor : public ColumnEditor {
    Q_OBJECT

public:
    ProfileEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);

    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    // The stored form of a typed mark: trimmed, its first two user-perceived
    // characters; a blank text gives the empty text.
    static QString _tidyMark(const QString& text);
    // What the circle shows: the stored mark, or a smiling face.
    QString shownMark() const;

    BlockField* markField() const { return m_markField; }
    BlockField* nameField() const { return m_name; }
    BlockField* aboutField() const { return m_about; }
    QWidget* markCircle() const { return m_circle; }

private:
    void restyle();
    BlockFieldParams markParams();
    BlockFieldParams nameParams();
    BlockFieldParams aboutParams();
    void report(const models::PageBlock& changed);

    models::PageBlock m_block;
    BlockChanged m_onChanged;
    WidgetRef m_ref{this};
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    QWidget* m_circle;
    BlockField* m_markField;
    BlockField* m_name;
    BlockField* m_about;
};

} // namespace tavrin::widgets::page_blocks
