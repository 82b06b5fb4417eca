// The beam is rebuilt on the processor before every draw: eight vertices in
// place in the client-memory buffer, no allocation after construction.
#include "Quarn/SceneNodes/CBeamSceneNode.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/scene/ESceneNodeRenderPass.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SMapBufferRead.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <cstring>

using namespace quarn;

namespace {

// Three position floats, two texture floats and four colour bytes make 12 + 8 + 4 = 24; padding or
// a new field would break the offsets set in buildBuffers.
static_assert(sizeof(CBeamSceneNode::SVertex) == CBeamSceneNode::VERTEX_STRIDE, "the streams' stride");

const video::E_BUFFER_USAGE kBeamClientMemory = static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY);
// Two triangles for each quad: vertices 0 to 3, then 4 to 7. The quad that is drawn must come
// first, since render stops after DRAWN_INDICES.
const u16 kBeamIndices[CBeamSceneNode::INDEX_COUNT] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
const u16 kBeamNoParameter = 0xFFFF;

// A zero vector comes back unchanged, so a degenerate cross product gives a zero offset.
core::vector3df beamNormalised(core::vector3df v) {
    const float squared = v.X * v.X + v.Y * v.Y + v.Z * v.Z;
    return squared != 0 ? v.normalize() : v;
}

core::vector3df beamCross(const core::vector3df& a, const core::vector3df& b) {
    return core::vector3df(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

} // namespace

// Leaves m_material null, so a derived class has to supply it before initNode can set a texture.
// The box of -1 to 1 stands until setDirection replaces it.
CBeamSceneNode::CBeamSceneNode(scene::ISceneNode* parent, video::IVideoDriver* driver, const float (&texCoords)[8][2])
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_driver(driver), m_boundingBox(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)) {
    if (parent)
        parent->addChild(this);
    buildBuffers(texCoords);
    setAutomaticCulling(2);
}

CBeamSceneNode::~CBeamSceneNode() {
    // Only a node deleted outright still has a parent: the extra reference
    // keeps the parent's release from deleting it a second time.
    if (getParent()) {
        grab();
        remove();
    }
    m_material.reset();
    m_indexBuffer.reset();
    m_vertexBuffer.reset();
    m_streams.reset();
}

void CBeamSceneNode::buildBuffers(const float (&texCoords)[8][2]) {
    m_streams = video::CVertexStreams::allocate(u8(1), u32(1) << video::EVA_COLOR0);
    if (!m_driver)
        return;
    m_vertexBuffer = m_driver->createBuffer(video::EBT_VERTEX, kBeamClientMemory, 0, nullptr, true);
    u16* indices = new u16[INDEX_COUNT];
    std::memcpy(indices, kBeamIndices, sizeof kBeamIndices);
    m_indexBuffer = m_driver->createBuffer(video::EBT_INDEX, kBeamClientMemory, sizeof kBeamIndices, indices, true);
    // Both buffers or neither: render tests only the vertex buffer before it draws with the index
    // buffer.
    if (!m_vertexBuffer || !m_indexBuffer) {
        m_vertexBuffer.reset();
        m_indexBuffer.reset();
        return;
    }
    SVertex* vertices = new SVertex[VERTEX_COUNT];
    // Positions stay zero until the first draw places them. The colour is full white in all four
    // channels, and placeCorners leaves it alone.
    for (int i = 0; i < VERTEX_COUNT; ++i) {
        SVertex& v = vertices[i];
        v.x = v.y = v.z = 0;
        v.u = texCoords[i][0];
        v.v = texCoords[i][1];
        std::memset(v.rgba, 255, sizeof v.rgba);
    }
    m_vertexBuffer->reset(sizeof(SVertex) * VERTEX_COUNT, vertices, true);
    // Byte offsets into SVertex: the texture pair follows three floats (12), the colour follows
    // five (20).
    m_streams->getStream(video::EVA_POSITION)->set(m_vertexBuffer, 0, video::EVAVT_FLOAT, 3, VERTEX_STRIDE);
    m_streams->getStream(video::EVA_TEXCOORD0)->set(m_vertexBuffer, 12, video::EVAVT_FLOAT, 2, VERTEX_STRIDE);
    m_streams->getStream(video::EVA_COLOR0)->set(m_vertexBuffer, 20, video::EVAVT_UBYTE, 4, VERTEX_STRIDE);
    m_streams->setVertexCount(VERTEX_COUNT);
    m_streams->updateStates(false);
}

// Without a material the texture is ignored, but the half-width is still stored. The bounding box
// is not regrown here, so setDirection has to follow for a new width to count in culling.
void CBeamSceneNode::initNode(const boost::intrusive_ptr<video::ITexture>& texture, int halfWidth, int) {
    if (m_material) {
        const u16 id = m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        if (id != kBeamNoParameter)
            m_material->setParameterCvt(id, 0, texture);
    }
    m_halfWidth = float(halfWidth);
}

void CBeamSceneNode::setDirection(const core::vector3df& direction) {
    m_direction = direction;
    // Shrinks the box to the origin first, so nothing of an earlier direction remains. With
    // direction (10, 0, 0) and half-width 2 the result runs from (-12, -2, -2) to (2, 2, 2).
    m_boundingBox.reset(core::vector3df(0, 0, 0));
    m_boundingBox.addInternalPoint(-direction);
    const core::vector3df margin(m_halfWidth, m_halfWidth, m_halfWidth);
    m_boundingBox.MinEdge -= margin;
    m_boundingBox.MaxEdge += margin;
    markBoxDirty();
}

// For start (0, 0, 0) and end (10, 0, 0) the node sits at x = 10 and the start lies at -10 in its
// own space.
void CBeamSceneNode::setDirectionAndPosition(const core::vector3df& start, const core::vector3df& end) {
    const core::vector3df direction = end - start;
    setPosition(end);
    setDirection(direction);
}

bool CBeamSceneNode::onRegisterSceneNode() {
    // render ignores its argument, so the 1 passed here selects nothing. Without a scene manager
    // the beam is not queued, yet the base registration still runs.
    if (scene::CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1), scene::ESNRP_AUTOMATIC,
                                          nullptr, scene::CSceneManager::NodeLayer);
    return ISceneNode::onRegisterSceneNode();
}

// Offsets the axis sideways by o, which is perpendicular to both the line of sight and the
// direction. The line of sight is in world space while the direction is used as stored, so the
// quad faces the camera only while the node has no rotation. Without an active camera the eye is
// the world origin.
void CBeamSceneNode::placeCorners(SVertex* vertices) {
    scene::CSceneManager* manager = getSceneManager();
    const scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    const core::vector3df eye = camera ? camera->getAbsolutePosition() : core::vector3df(0, 0, 0);
    const core::vector3df view = beamNormalised(getAbsolutePosition() - eye);
    const core::vector3df& d = m_direction;
    // With view (0, 0, 1), direction (5, 0, 0) and half-width 2, o is (0, -2, 0) and the first
    // quad spans x from -5 to 0 and y from -2 to 2. If the view runs exactly along the direction,
    // or the direction is zero, o is zero and the quad collapses to a line.
    const core::vector3df o = beamNormalised(beamCross(view, d)) * -m_halfWidth;
    const core::vector3df q = beamNormalised(beamCross(o, d)) * -m_halfWidth;
    // Vertices 0 and 1 lie at the start, 2 and 3 at the node's position. kBeamIndices and the
    // texture coordinates passed to the constructor rely on this order.
    const core::vector3df corners[VERTEX_COUNT] = {-d + o, -d - o, -o, o, -d + q, -d - q, -q, q};
    for (int i = 0; i < VERTEX_COUNT; ++i) {
        vertices[i].x = corners[i].X;
        vertices[i].y = corners[i].Y;
        vertices[i].z = corners[i].Z;
    }
}

void CBeamSceneNode::render(void*) {
    if (!m_vertexBuffer || !m_driver)
        return;
    // Mapped for writing so that the driver sees the change; the data stay
    // in client memory, so this copies nothing.
    SVertex* vertices = static_cast<SVertex*>(m_vertexBuffer->map(video::EBMA_WRITE));
    if (!vertices)
        return;
    placeCorners(vertices);
    // Runs while the buffer is still mapped, so a derived class can write its coordinates straight
    // into the vertices about to be drawn.
    fillTexCoords(vertices);
    m_vertexBuffer->unmap();
    m_driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    m_driver->setMaterial(m_material, m_material ? m_material->getTechnique() : video::IVideoDriver::NO_TECHNIQUE);
    // Six indices give the triangles 0, 1, 2 and 0, 2, 3.
    m_driver->draw(*m_streams, video::CPrimitiveStream(m_indexBuffer, 0, DRAWN_INDICES, 0, VERTEX_COUNT,
                                                       video::EIT_16BIT, video::EPT_TRIANGLES));
}

// Returns an empty list when the buffer cannot be mapped for reading.
std::vector<CBeamSceneNode::SVertex> CBeamSceneNode::getVertices() const {
    std::vector<SVertex> out;
    video::SMapBufferRead<SVertex> map(m_vertexBuffer, video::EBRMA_CURRENT);
    if (map)
        out.assign(map.get(), map.get() + VERTEX_COUNT);
    return out;
}

boost::intrusive_ptr<video::CMaterial> CBeamSceneNode::getMaterial(u32) const { return m_material; }

scene::E_SCENE_NODE_TYPE CBeamSceneNode::getType() const {
    return static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeTypeCode('h', 'l', 'b', 'l'));
}
