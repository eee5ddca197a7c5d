#pragma once

// The faint texture behind a task block's content.

#include "widgets/timeline/task_block_view.h"

#include <QSizeF>
#include <QString>

class QPainter;

namespace tavrin::widgets {

// The pack's texture for the task, in its tint or the block's ink, at the
// look's texture opacity, over (0, 0, size).
void paintBlockTexture(QPainter& p, const QSizeF& size, const QString& taskId, const BlockLook& look, quint32 ink);

} // namespace tavrin::widgets
