// A perceptually uniform colour map from dark violet through blue and green to yellow: equal
// steps along it look like equal changes, and its lightness rises all the way, so it reads
// the same in grey. It is worked out once, at first use, from a path in the Oklab colour
// space sampled at equal Oklab distances.
#pragma once

#include "Palette.h"

#include <array>
#include <cstddef>

namespace Render {

constexpr std::size_t ColourMapSize = 256;

// The map's colours from the low end (0) to the high end.
const std::array<TPixel, ColourMapSize>& ColourMap();

// The colour at position t of the map, 0 the low end and 1 the high end; t outside is held
// at the ends, and NaN gives the low end. Entry i serves [i / 256, (i + 1) / 256).
TPixel MapColour(double t);
std::size_t MapIndex(double t);

} // namespace Render
