#pragma once

#include "Quarn/SceneNodes/CColouredGeometryNode.h"

#include "quarn/core/vector3d.h"

// A coloured box of six quads, centred on the node's origin in x and y and
// standing on z = 0. Each face has its own colour and face type: 1 emits the
// two triangles counter-clockwise seen from outside, 2 the reverse winding,
// 3 both (the reverse pair first), anything else none. Faces 0 to 5 lie in
// z = top, z = 0, x = -X, y = +Y, x = +X and y = -Y.
class CBoxSceneNode final : public CColouredGeometryNode {
public:
    enum { FACE_COUNT = 6, VERTEX_COUNT = 24, MAX_INDICES = 72 };

    explicit CBoxSceneNode(int id);

    // Creates the materials and buffers and the default box: 50 on every
    // side, faces 0 and 1 yellow, 2 and 4 red, 3 and 5 blue, all of type 1.
    // Run again, it starts over.
    void Init();
    void ChangeSize(const quarn::core::vector3df& size);
    // Faces outside 0 to 5 are ignored.
    void SetFaceType(int face, int type);
    void ChangeFaceColor(int face, const quarn::video::SColor& colour);

    void GenerateBoxVertices();
    void GenerateBoxIndices();
    // The bounding box from the size; writes no vertices.
    void UpdateVertexBuffer();

    // The render data is the selector: 0 both lists, 1 the opaque one, 2 the
    // translucent one, anything else nothing.
    void render(void* renderData) override;
    // Index 0 the opaque material, any other the translucent one.
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32 index) const override;
    // The node's own count; through the scene-node interface it has none.
    quarn::u32 getMaterialCount() { return 2; }
    quarn::scene::E_SCENE_NODE_TYPE getType() const override;

    const quarn::core::vector3df& GetSize() const { return m_size; }

private:
    quarn::core::vector3df m_size;
    quarn::video::SColor m_faceColours[FACE_COUNT];
    int m_faceTypes[FACE_COUNT];
};
