#pragma once

#include "Interface/Controls/CMinimapImage.h"

#include "quarn/core/vector3d.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IVideoDriver;
class ITexture;
} // namespace video
} // namespace quarn

class CLevel;
class Game;
class TerrainGrid;

// The minimap as the match draws it. Each frame BuildPicture paints the
// watching player's fog and the dots of what he may see into the CPU
// image; Draw uploads it into one of two textures and shows the other one,
// finished the frame before (so the minimap is always a frame old), in the
// minimap's square, shrunk into its top-right corner while sliding, then
// the camera's outline while the minimap is fully shown. Main thread.
class CMinimapView {
public:
    enum { RESOURCE_HALF = 3, FROZEN_HALF = 2 };
    static constexpr const char* TEXTURE_NAME = "MinimapTexture_";

    // The screen corners of the ground the camera shows, drawn 0-1, 1-3,
    // 3-2, 2-0.
    struct SOutline {
        bool valid = false;
        quarn::core::vector2di corners[4];
    };

    CMinimapView();
    ~CMinimapView();
    CMinimapView(const CMinimapView&) = delete;
    CMinimapView& operator=(const CMinimapView&) = delete;

    // Clears the image and paints the match's fog (when the match plays
    // with fog and the terrain's minimap masks are set up), the resources,
    // the units and buildings the local player may see and the remembered
    // enemy buildings of the level (may be null).
    static void BuildPicture(CMinimapImage& image, const SMinimapLayout& layout, const Game& game,
                             const CLevel* level, bool largeScreen, float scale);
    // The outline from the camera's four ground corners in world units,
    // kept inside the minimap's square, clear of its frame.
    static SOutline OutlineOf(const SMinimapLayout& layout, const TerrainGrid& terrain,
                              const quarn::core::vector3df* corners);

    // Uploads the image and draws the previous one at the HUD's alpha;
    // slide 1 is fully shown. Without a driver, or a texture it can make,
    // draws nothing (logged once).
    void Draw(quarn::video::IVideoDriver* driver, const CMinimapImage& image, const SMinimapLayout& layout,
              float slide, int alpha, const SOutline& outline);
    // The texture drawn last (null before the second frame).
    const boost::intrusive_ptr<quarn::video::ITexture>& Shown() const { return m_textures[m_current ^ 1]; }

private:
    bool upload(quarn::video::IVideoDriver* driver, const CMinimapImage& image);

    boost::intrusive_ptr<quarn::video::ITexture> m_textures[2];
    int m_current = 1;
    bool m_warned = false;
};
