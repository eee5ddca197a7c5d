#include "widgets/timeline/block_texture.h"

namespace tavrin::widgets {

void paintBlockTexture(QPainter&, const QSizeF&, const QString&, const BlockLook&, quint32) {}

} // namespace tavrin::widgets
