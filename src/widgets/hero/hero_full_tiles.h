#pragma once

// The full form's content for each tile kind that has one built here; the
// rest keep the titled placeholder card.

#include "models/dashboard/hero_layout.h"

class QWidget;

namespace tavrin::widgets {

QWidget* makeFullTileContent(models::HeroTile tile);

} // namespace tavrin::widgets
