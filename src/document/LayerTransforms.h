// Layer transforms: one layer turned by a quarter about the paper's centre, turned by any
// angle about it with bilinear resampling, or its store scaled to a new pixel size with the
// area-averaging scaler. Each builder makes a new layer beside the old one, which it only
// reads: the same index and id, the old layer's attributes, its mode's neutral colour at
// alpha 0 wherever nothing lands, the store compacted and the thumbnail rendered. FitStore then
// fits the store to the content and the paper. The paper's RotateLayer90, RotateLayer and
// ScaleLayer put the result in the old layer's place and keep the old layer for undo.
//
// Positions are 16.16 fixed point with 64-bit products. A store side outside 1..kMaxStoreSide
// fails as memory that ran out would, and so does an angle that is not a finite number.
#pragma once

#include <cstdint>
#include <memory>

#include "document/Layer.h"

namespace tintara {

// A 16.16 value divided by 65536, truncated toward zero (a negative value is raised by 65535
// before the arithmetic shift).
constexpr int64_t Div16(int64_t v) { return (v < 0 ? v + 65535 : v) >> 16; }

// The paper is w x h. Each returns the new layer, or nothing when it cannot be built.
std::unique_ptr<CLayerData> Rotated90Copy(int32_t w, int32_t h, const CLayerData& layer, bool clockwise);
// `angle` in degrees; a positive angle turns clockwise on the screen (y grows downward).
std::unique_ptr<CLayerData> RotatedCopy(int32_t w, int32_t h, const CLayerData& layer, float angle);
// The whole store resampled to width x height, scaled about the paper's top-left corner.
std::unique_ptr<CLayerData> ScaledCopy(int32_t w, int32_t h, const CLayerData& layer, int32_t width,
                                       int32_t height);
// The layer with its store cut to the tiles that hold something and widened to cover the
// paper. The same layer comes back when its store already covers that rectangle with as many
// tiles, or when the fitted store cannot be made.
std::unique_ptr<CLayerData> FitStore(int32_t w, int32_t h, std::unique_ptr<CLayerData> layer);

}  // namespace tintara
