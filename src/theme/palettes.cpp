#include "theme/palettes.h"

#include <array>
#include <cstdlib>

namespace tavrin::theme {

quint32 gameColorFor(int i)
{
    static constexpr std::array<quint32, 8> colors{0xFFFF5C7A, 0xFFFF9F43, 0xFFFFD93D, 0xFF6BCB77,
                                                   0xFF4D96FF, 0xFFB388FF, 0xFFFF6EC7, 0xFF2EC4B6};
    // Widened first, so the lowest int has an absolute value too.
    return colors[std::size_t(std::llabs(static_cast<long long>(i)) % 8)];
}

} // namespace tavrin::theme
