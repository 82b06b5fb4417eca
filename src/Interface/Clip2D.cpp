#include "Interface/Clip2D.h"

using quarn::f32;
using quarn::s32;
using quarn::core::position2di;
using quarn::core::rect;
using quarn::video::SColor;

namespace {

enum E_CORNER { EC_UPPER_LEFT = 0, EC_LOWER_LEFT, EC_LOWER_RIGHT, EC_UPPER_RIGHT };

// The colour at the cut: toward the far corner by the share cut off.
void moveColor(SColor* colors, E_CORNER moved, E_CORNER toward, f32 share) {
    colors[moved] = colors[toward].getInterpolated(colors[moved], share);
}

// One edge's cut by the share t of the rectangle's extent: the texture
// coordinate of that edge and the two corner colours on it move toward the
// opposite edge's.
void cutEdge(f32 t, f32& textureEdge, f32 textureOpposite, SColor* colors, E_CORNER first, E_CORNER firstOpposite,
             E_CORNER second, E_CORNER secondOpposite) {
    textureEdge += t * (textureOpposite - textureEdge);
    if (colors) {
        moveColor(colors, first, firstOpposite, t);
        moveColor(colors, second, secondOpposite, t);
    }
}

} // namespace

bool Clip2DRectangle(rect<s32>& rectangle, rect<f32>& texture, const rect<s32>& clipRect, SColor* colors) {
    position2di& upperLeft = rectangle.UpperLeftCorner;
    position2di& lowerRight = rectangle.LowerRightCorner;
    const position2di& clipUpperLeft = clipRect.UpperLeftCorner;
    const position2di& clipLowerRight = clipRect.LowerRightCorner;
    if (upperLeft.X > clipLowerRight.X || lowerRight.X < clipUpperLeft.X || upperLeft.Y > clipLowerRight.Y ||
        lowerRight.Y < clipUpperLeft.Y)
        return false;

    // Each cut needs the far edge on the other side of the clip edge, so the
    // widths and heights divided by are never zero.
    quarn::core::position2d<f32>& textureUpperLeft = texture.UpperLeftCorner;
    quarn::core::position2d<f32>& textureLowerRight = texture.LowerRightCorner;
    if (lowerRight.X > clipLowerRight.X) {
        const f32 t = f32(lowerRight.X - clipLowerRight.X) / f32(lowerRight.X - upperLeft.X);
        cutEdge(t, textureLowerRight.X, textureUpperLeft.X, colors, EC_UPPER_RIGHT, EC_UPPER_LEFT, EC_LOWER_RIGHT,
                EC_LOWER_LEFT);
        lowerRight.X = clipLowerRight.X;
    }
    if (lowerRight.Y > clipLowerRight.Y) {
        const f32 t = f32(lowerRight.Y - clipLowerRight.Y) / f32(lowerRight.Y - upperLeft.Y);
        cutEdge(t, textureLowerRight.Y, textureUpperLeft.Y, colors, EC_LOWER_LEFT, EC_UPPER_LEFT, EC_LOWER_RIGHT,
                EC_UPPER_RIGHT);
        lowerRight.Y = clipLowerRight.Y;
    }
    if (upperLeft.X < clipUpperLeft.X) {
        const f32 t = f32(clipUpperLeft.X - upperLeft.X) / f32(lowerRight.X - upperLeft.X);
        cutEdge(t, textureUpperLeft.X, textureLowerRight.X, colors, EC_UPPER_LEFT, EC_UPPER_RIGHT, EC_LOWER_LEFT,
                EC_LOWER_RIGHT);
        upperLeft.X = clipUpperLeft.X;
    }
    if (upperLeft.Y < clipUpperLeft.Y) {
        const f32 t = f32(clipUpperLeft.Y - upperLeft.Y) / f32(lowerRight.Y - upperLeft.Y);
        cutEdge(t, textureUpperLeft.Y, textureLowerRight.Y, colors, EC_UPPER_LEFT, EC_LOWER_LEFT, EC_UPPER_RIGHT,
                EC_LOWER_RIGHT);
        upperLeft.Y = clipUpperLeft.Y;
    }
    return true;
}
