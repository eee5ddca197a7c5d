#include "widgets/timeline/block_texture.h"

#include "theme/block_patterns.h"

namespace tavrin::widgets {

void paintBlockTexture(QPainter& p, const QSizeF& size, const QString& taskId, const BlockLook& look, quint32 ink)
{
    const theme::BlockTexturePainter painter{theme::textureForBlock(taskId, look.textures),
                                             QColor::fromRgba(look.textureTint.value_or(ink)), look.textureOpacity()};
    painter.paint(p, size);
}

} // namespace tavrin::widgets
