#pragma once

#include "Quarn/SceneNodes/CColouredGeometryNode.h"

#include "quarn/core/vector2d.h"

// One coloured rectangle in the node's z = 0 plane, centred on its origin.
// Its face type numbers the sides its own way: 0 the side seen from +z, 1
// the side seen from -z, 2 both, anything else none. It has one list, drawn
// with the opaque or the blended material as its colour's alpha says.
class CPlaneSceneNode final : public CColouredGeometryNode {
public:
    enum { VERTEX_COUNT = 4, MAX_INDICES = 12 };

    explicit CPlaneSceneNode(int id);

    // Materials, buffers, and the default plane: 50 x 50, blue. The face type
    // keeps its value.
    void Init();
    void ChangeSize(const quarn::core::vector2df& size);
    // The indices stay: there is one list whatever the colour.
    void ChangeColor(const quarn::video::SColor& colour);
    // Rebuilds the indices only.
    void SetFaceType(int type);

    void GenerateBoxVertices();
    void GenerateBoxIndices();
    // The bounding box from the size, half a unit thick.
    void UpdateVertexBuffer();

    // The render data is ignored.
    void render(void* renderData) override;
    // Whatever the index: the opaque material for an opaque colour, else the
    // translucent one.
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32 index) const override;
    quarn::u32 getMaterialCount() { return 1; }
    quarn::scene::E_SCENE_NODE_TYPE getType() const override;

    int GetIndexCount() const { return m_indexCount[OPAQUE_LIST]; }

private:
    quarn::core::vector2df m_size;
    quarn::video::SColor m_colour;
    int m_faceType;
};
