/*
 * Builds and draws a coloured box that is centred on its origin in x and y and stands on z = 0.
 * Each face has four vertices of its own, so it can carry its own colour, and a type that decides
 * which sides get triangles. The colour also sorts the face into the opaque or the translucent
 * index list, and render draws each list with its own material. Init has to run before the
 * setters, because it creates the storage they rewrite.
 */
#include "Quarn/SceneNodes/CBoxSceneNode.h"

#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/video/driver/IVideoDriver.h"

using namespace quarn;

namespace {

// Corner signs of each face's four vertices: x and y as -1/+1 of the half
// extents, z as 0 (floor) or 1 (top).
const signed char kCorners[CBoxSceneNode::FACE_COUNT][4][3] = {
    {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     // z = top
    {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}},     // z = 0
    {{-1, -1, 0}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, 0}},   // x = -X
    {{-1, 1, 0}, {-1, 1, 1}, {1, 1, 1}, {1, 1, 0}},       // y = +Y
    {{1, -1, 0}, {1, 1, 0}, {1, 1, 1}, {1, -1, 1}},       // x = +X
    {{-1, -1, 0}, {1, -1, 0}, {1, -1, 1}, {-1, -1, 1}},   // y = -Y
};

} // namespace

CBoxSceneNode::CBoxSceneNode(int id) : CColouredGeometryNode(id), m_size(0, 0, 0), m_faceTypes{} {}

void CBoxSceneNode::Init() {
    createResources(MAX_INDICES * 2);
    allocateVertices(VERTEX_COUNT);
    m_size = core::vector3df(50, 50, 50);
    setAutomaticCulling(2);
    const video::SColor yellow(255, 255, 0, 255), red(255, 0, 0, 255), blue(0, 0, 255, 255);
    const video::SColor colours[FACE_COUNT] = {yellow, yellow, red, blue, red, blue};
    // Colours and types must be in place before the generators below read them. Type 1 gives each
    // face its outward side only.
    for (int face = 0; face < FACE_COUNT; ++face) {
        m_faceColours[face] = colours[face];
        m_faceTypes[face] = 1;
    }
    GenerateBoxVertices();
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

// The indices depend only on colours and types, so a new size leaves them valid.
void CBoxSceneNode::ChangeSize(const core::vector3df& size) {
    m_size = size;
    GenerateBoxVertices();
    UpdateVertexBuffer();
}

void CBoxSceneNode::SetFaceType(int face, int type) {
    // The unsigned cast turns a negative face into a huge number, so one comparison rejects both
    // ends.
    if (unsigned(face) >= unsigned(FACE_COUNT))
        return;
    m_faceTypes[face] = type;
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

void CBoxSceneNode::ChangeFaceColor(int face, const video::SColor& colour) {
    if (unsigned(face) >= unsigned(FACE_COUNT))
        return;
    m_faceColours[face] = colour;
    GenerateBoxVertices();
    // A new alpha can move the face to the other list, so the indices are rebuilt too.
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

void CBoxSceneNode::GenerateBoxVertices() {
    const float halfX = m_size.X / 2, halfY = m_size.Y / 2;
    CVertexWriter vertices(*this);
    for (int face = 0; face < FACE_COUNT; ++face)
        for (int corner = 0; corner < 4; ++corner) {
            const signed char* c = kCorners[face][corner];
            // At the initial size of 50, corner (-1, 1, 1) becomes (-25, 25, 50).
            vertices.set(u32(4 * face + corner), c[0] * halfX, c[1] * halfY, c[2] ? m_size.Z : 0.0f,
                         m_faceColours[face]);
        }
}

void CBoxSceneNode::GenerateBoxIndices() {
    CIndexWriter indices(*this);
    for (int face = 0; face < FACE_COUNT; ++face) {
        const u16 b = u16(4 * face);
        const E_LIST list = isOpaque(m_faceColours[face]) ? OPAQUE_LIST : TRANSLUCENT_LIST;
        const int type = m_faceTypes[face];
        // Type 2 winds the triangles inwards, type 1 outwards, and type 3 adds both; another value
        // leaves the face out. Face 2 starts at vertex 8, so type 1 gives 8, 9, 10 and 10, 11, 8.
        if (type == 2 || type == 3) {
            indices.append(list, b, u16(b + 2), u16(b + 1));
            indices.append(list, u16(b + 2), b, u16(b + 3));
        }
        if (type == 1 || type == 3) {
            indices.append(list, b, u16(b + 1), u16(b + 2));
            indices.append(list, u16(b + 2), u16(b + 3), b);
        }
    }
}

// Writes no vertices: it only fits the bounding box used for culling to the current size.
void CBoxSceneNode::UpdateVertexBuffer() {
    setBoundingBox(core::aabbox3df(core::vector3df(-m_size.X / 2, -m_size.Y / 2, 0),
                                   core::vector3df(m_size.X / 2, m_size.Y / 2, m_size.Z)));
}

void CBoxSceneNode::render(void* renderData) {
    video::IVideoDriver* video = driver();
    if (!video || (m_indexCount[OPAQUE_LIST] <= 0 && m_indexCount[TRANSLUCENT_LIST] <= 0))
        return;
    setWorldTransform(video);
    // The render data picks the list: 0 draws both, opaque first, 1 only the opaque one, 2 only
    // the translucent one.
    const uintptr_t selector = reinterpret_cast<uintptr_t>(renderData);
    if (selector == 0 || selector == 1)
        drawList(video, OPAQUE_LIST, getMaterial(0), VERTEX_COUNT);
    if (selector == 0 || selector == 2)
        drawList(video, TRANSLUCENT_LIST, getMaterial(1), VERTEX_COUNT);
}

boost::intrusive_ptr<video::CMaterial> CBoxSceneNode::getMaterial(u32 index) const {
    return m_materials[index == 0 ? OPAQUE_LIST : TRANSLUCENT_LIST];
}

scene::E_SCENE_NODE_TYPE CBoxSceneNode::getType() const {
    return static_cast<scene::E_SCENE_NODE_TYPE>(BOX_TYPE);
}
