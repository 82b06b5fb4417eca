#pragma once

#include "Interface/CBufferContainer.h"

#include "quarn/core/SColor.h"
#include "quarn/core/vector3d.h"

// A batch of point sprites drawn as one point list: every point is one
// 28-byte vertex of Position (3 floats), TexCoord0 (2 floats), Color0 (4
// bytes) and Color1 (1 float, the point size), point k having index k.
// Drawn with the material's vertex attribute maps, so a shader reads the
// size from its Color1 attribute. Main thread only.
class CBufferContainerPointSprites : public CBufferContainer {
public:
    enum { POINT_MASK = 0xC0002, BYTES_PER_VERTEX = 28, INITIAL_VERTICES = 200, INITIAL_INDICES = 200 };

    explicit CBufferContainerPointSprites(quarn::video::IVideoDriver* driver) : CBufferContainer(driver) {}
    ~CBufferContainerPointSprites() override;

    void render() override;
    // A texture: the textured blend material over it and no buffers (the
    // owner calls InitBuffer). None (or no texture parameter): the
    // untextured material without depth and buffers for 200 points.
    void InitNode(const boost::intrusive_ptr<quarn::video::ITexture>& texture) override;
    void InitBuffer(int vertexCount, int indexCount, quarn::u32 mask) override;

    void AddPoint(const quarn::core::vector3df& position, quarn::video::SColor colour, float size, float u, float v);
};
