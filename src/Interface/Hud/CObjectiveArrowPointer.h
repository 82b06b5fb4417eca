#pragma once

#include "quarn/core/rect.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>

class Game;

namespace quarn {
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video
} // namespace quarn

// The arrows that point from the screen's edge at the mission's objective
// markers: each marker is projected, the arrow stands where the line from
// the screen's centre to it first crosses the edge polyline (at the marker
// itself when it does not), turned to point along that line, bobbing with
// the match's counter. The atlas "obj_arrow_nopvrtc.tga" (its "+200%" form
// on screens above 719 pixels) holds the arrow kinds, three a row. Drawn
// only while the objectives button is enabled. Main thread.
class CObjectiveArrowPointer {
public:
    enum { LARGE_SCREEN = 719, KINDS_PER_ROW = 3, SECOND_SET = 7 };
    static constexpr const char* ATLAS = "obj_arrow_nopvrtc.tga";
    static constexpr const char* ATLAS_LARGE = "obj_arrow_nopvrtc+200%.tga";

    // Where the arrow for a projected point stands (the first crossing of
    // the centre-to-point segment with the edge polyline, else the point).
    static quarn::core::vector2df Place(const quarn::core::vector2df& centre, const quarn::core::vector2df& target,
                                        bool largeScreen);
    // The polar angle in degrees, 0 to below 360, of centre - target.
    static float Angle(const quarn::core::vector2df& centre, const quarn::core::vector2df& target);
    // The atlas cell of a kind, and where it is drawn in the arrow's own
    // turned frame for a bob counter of 0 to 600.
    static quarn::core::rect<int> Cell(int kind, bool largeScreen);
    static quarn::core::rect<int> Destination(int bob, bool largeScreen);

    typedef std::function<bool(const quarn::core::vector3df&, int&, int&)> TProjector;

    bool LoadAtlas(quarn::video::IVideoDriver* driver, bool largeScreen);
    // Follows the markers' entities (removing markers whose entity is
    // gone), then draws each arrow.
    void Render(quarn::video::IVideoDriver* driver, Game& game, int bob, const TProjector& project, int screenWidth,
                int screenHeight);

private:
    boost::intrusive_ptr<quarn::video::ITexture> m_atlas;
};
