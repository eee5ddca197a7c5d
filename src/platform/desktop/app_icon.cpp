#include "platform/desktop/app_icon.h"

namespace tavrin {

Task<void> AppIcon::apply(QString iconId)
{
    Q_UNUSED(iconId);
    co_return;
}

} // namespace tavrin
