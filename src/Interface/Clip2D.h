#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/rect.h"

// Cuts a screen rectangle to a clip rectangle, moving the texture
// rectangle and the corner colours (upper-left, lower-left, lower-right,
// upper-right; may be null) with each cut edge: right, bottom, left, then
// top, each on the rectangle as already cut. False, nothing changed, when
// the rectangle lies wholly outside; touching edges count as inside.
bool Clip2DRectangle(quarn::core::rect<quarn::s32>& rectangle, quarn::core::rect<quarn::f32>& texture,
                     const quarn::core::rect<quarn::s32>& clipRect, quarn::video::SColor* colors);
