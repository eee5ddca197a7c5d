#pragma once

// What the four task views share: the colour tokens and text scale they
// paint with, read on every build.

#include "state/workspace/task_streams.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/views/view_cells.h"

namespace tavrin::widgets::views {

class TaskViewBase : public ConsumerWidget {
    Q_OBJECT

public:
    explicit TaskViewBase(QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    // Work over the task list still runs on the pool for this view.
    virtual bool busy() const { return false; }

protected:
    // Reads the tokens and the scale; call first in rebuild().
    void readLook();

    Look m_look;
};

// The same list value (shared, not merely equal): nothing to work out again.
inline bool sameRows(const data::SharedRows<data::TaskBlock>& a, const data::SharedRows<data::TaskBlock>& b)
{
    return a.isSharedWith(b);
}

// Registers the board, gallery, month and table views by their names.
void registerTaskViews();

} // namespace tavrin::widgets::views
