#pragma once

#include "Quarn/SceneNodes/CFogOfWarSceneNode.h"

#include "quarn/video/driver/ITexture.h"

// The building placement grid: while the command cursor places a building,
// one textured square on every tile of the footprint under the ghost, the
// left half of "build_grid_nopvrtc.tga" where the building may stand and
// the right half where a tile is blocked. It shares the fog node's buffers
// and drawing, draws on rendering layer 1 and ignores "FOW_RENDER". Hidden
// outside the place-building mode and for an empty footprint. Main thread.
class CPlaceBuildingNode : public CFogOfWarSceneNode {
public:
    enum { RENDERING_LAYER = 1 };
    static const char* const GridTexture; // "build_grid_nopvrtc.tga"
    struct SVertex {
        float x, y, z;
        float u, v;
        quarn::u8 colour[4];
    };

    CPlaceBuildingNode(quarn::video::IVideoDriver* driver, quarn::s32 id);
    // Unloads the grid texture from the texture manager.
    ~CPlaceBuildingNode() override;

    void Init(unsigned spacingX, unsigned spacingY, unsigned sizeX, unsigned sizeY, quarn::video::SColor colour) override;
    // The footprint of the view's cursor; the argument is not used.
    void RegenerateGrid(bool limitToView) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;

    const boost::intrusive_ptr<quarn::video::ITexture>& GetTexture() const { return m_texture; }

private:
    void setupStreams() override;

    boost::intrusive_ptr<quarn::video::ITexture> m_texture;
};
