#pragma once

// The countdown block: a title, the time left to a picked date and time,
// redrawn every second, and a button that picks the target. The target is
// read from the block on every build and tick, so a change from outside
// shows at once.

#include "platform/base/async.h"
#include "platform/time/date_time.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/page_blocks/block_field.h"
#include "widgets/inspector/page_blocks/editor_column.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <QTimer>

class QLabel;

namespace tavrin::widgets::page_blocks {

class GhostButton;

class CountdownEditor : public ColumnEditor {
    Q_OBJECT

public:
    CountdownEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);

    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    // Asks for a date and a time and stores the new target.
    Task<void> _pick();
    // The target as the button shows it: "2027-01-05 09:00", local time.
    static QString _when(const DateTime& local);

    BlockField* titleField() const { return m_title; }
    QLabel* timeLeft() const { return m_left; }
    GhostButton* pickButton() const { return m_button; }
    const QTimer& ticker() const { return m_ticker; }
    // What the ticker does each second: redraws when there is a target.
    void tick();
    // Builds since creation: ticks without a target make none.
    int builds() const { return m_builds; }

    static constexpr int kTickMs = 1000;

private:
    void rebuild();
    void report(const models::PageBlock& changed);
    BlockFieldParams titleParams();

    models::PageBlock m_block;
    BlockChanged m_onChanged;
    WidgetRef m_ref{this};
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    BlockField* m_title;
    QLabel* m_left;
    GhostButton* m_button;
    QTimer m_ticker;
    int m_builds = 0;
};

} // namespace tavrin::widgets::page_blocks
