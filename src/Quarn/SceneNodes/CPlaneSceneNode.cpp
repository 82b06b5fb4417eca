/*
 * Draws one flat coloured rectangle through the vertex and index buffers inherited from
 * CColouredGeometryNode. Init has to come first, because it allocates what the other methods write
 * to. After that a new size or colour rewrites the four vertices, and a new face type rewrites the
 * indices. The index count of the single list also decides whether render draws at all.
 */
#include "Quarn/SceneNodes/CPlaneSceneNode.h"

#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/video/driver/IVideoDriver.h"

using namespace quarn;

CPlaneSceneNode::CPlaneSceneNode(int id) : CColouredGeometryNode(id), m_size(0, 0), m_faceType(0) {}

void CPlaneSceneNode::Init() {
    // The single list lives in the first index buffer.
    createResources(0);
    allocateVertices(VERTEX_COUNT);
    allocateIndices(OPAQUE_LIST, MAX_INDICES);
    m_size = core::vector2df(50, 50);
    m_colour = video::SColor(0, 0, 255, 255);
    setAutomaticCulling(2);
    GenerateBoxVertices();
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

void CPlaneSceneNode::ChangeSize(const core::vector2df& size) {
    m_size = size;
    GenerateBoxVertices();
    UpdateVertexBuffer();
}

void CPlaneSceneNode::ChangeColor(const video::SColor& colour) {
    m_colour = colour;
    GenerateBoxVertices();
    UpdateVertexBuffer();
}

void CPlaneSceneNode::SetFaceType(int type) {
    m_faceType = type;
    GenerateBoxIndices();
}

void CPlaneSceneNode::GenerateBoxVertices() {
    // Half sizes keep the rectangle centred: 50 x 50 puts its corners at -25 and 25. The corners
    // run counter-clockwise seen from +z, and the index lists rely on that order.
    const float x = m_size.X / 2, y = m_size.Y / 2;
    CVertexWriter vertices(*this);
    vertices.set(0, -x, -y, 0, m_colour);
    vertices.set(1, x, -y, 0, m_colour);
    vertices.set(2, x, y, 0, m_colour);
    vertices.set(3, -x, y, 0, m_colour);
}

void CPlaneSceneNode::GenerateBoxIndices() {
    CIndexWriter indices(*this);
    if (m_faceType == 0 || m_faceType == 2) {
        indices.append(OPAQUE_LIST, 0, 1, 2);
        indices.append(OPAQUE_LIST, 2, 3, 0);
    }
    if (m_faceType == 1 || m_faceType == 2) {
        // Swapping two corners of each triangle reverses its winding. Face type 2 takes both
        // blocks, 12 indices in all, which is exactly MAX_INDICES.
        indices.append(OPAQUE_LIST, 0, 2, 1);
        indices.append(OPAQUE_LIST, 2, 0, 3);
    }
}

void CPlaneSceneNode::UpdateVertexBuffer() {
    const float x = m_size.X / 2, y = m_size.Y / 2;
    setBoundingBox(core::aabbox3df(core::vector3df(-x, -y, -0.5f), core::vector3df(x, y, 0.5f)));
}

void CPlaneSceneNode::render(void*) {
    video::IVideoDriver* video = driver();
    if (!video || m_indexCount[OPAQUE_LIST] <= 0)
        return;
    setWorldTransform(video);
    drawList(video, OPAQUE_LIST, getMaterial(0), VERTEX_COUNT);
}

boost::intrusive_ptr<video::CMaterial> CPlaneSceneNode::getMaterial(u32) const {
    return m_materials[isOpaque(m_colour) ? OPAQUE_LIST : TRANSLUCENT_LIST];
}

scene::E_SCENE_NODE_TYPE CPlaneSceneNode::getType() const {
    return static_cast<scene::E_SCENE_NODE_TYPE>(PLANE_TYPE);
}
