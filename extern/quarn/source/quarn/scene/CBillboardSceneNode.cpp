/*
 * Draws a rectangle whose corners are worked out afresh for the active camera each time render
 * runs. Colours and texture coordinates stay in the node's four vertices, while render overwrites
 * their positions and normals in world space. The vertex buffer is set up over that same array, so
 * no upload step stands between the writing and the draw. Streams exist only when a buffer could
 * be made, from a driver or by cloning; without them the node still registers and computes its
 * corners. Size changes end in setSize, which rebuilds the bounding box.
 */
#include "quarn/scene/CBillboardSceneNode.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"

namespace quarn {
namespace scene {

namespace {

const u32 VertexMask = (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);
// Unindexed draws name no index type.
const video::E_INDEX_TYPE NoIndexType = video::EIT_NONE;

// Position 12, normal 12, colour 4 and texture coordinate 8 bytes add up to 36.
static_assert(sizeof(CBillboardSceneNode::SVertex) == 36, "the streams describe a 36-byte vertex");

// A zero vector comes back unchanged, which avoids a division by zero when the camera sits on its
// target.
core::vector3df unitOrZero(core::vector3df v) {
    const f32 length = v.getLength();
    return length == 0 ? v : v / length;
}

} // namespace

CBillboardSceneNode::CBillboardSceneNode(s32 id, const core::vector3df& position, const core::dimension2df& size)
    : IBillboardSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_size(0, 0), m_box(-1, -1, -1, 1, 1, 1), m_vertices() {
    setSize(size);
    // Vertex order: right bottom, right top, left bottom, left top (a strip).
    m_vertices[0].texCoord = core::vector2df(1, 1);
    m_vertices[1].texCoord = core::vector2df(1, 0);
    m_vertices[2].texCoord = core::vector2df(0, 1);
    m_vertices[3].texCoord = core::vector2df(0, 0);
    setColor(video::SColor(0xFFFFFFFFu));
}

CBillboardSceneNode::CBillboardSceneNode(video::IVideoDriver* driver, s32 id, const core::vector3df& position,
                                         const core::dimension2df& size, video::SColor top, video::SColor bottom)
    : CBillboardSceneNode(id, position, size) {
    // Replaces the white that the delegated constructor put into all four vertices.
    setColor(top, bottom);
    if (!driver) {
        os::Printer::log("Billboard made without a video driver: it has no vertex buffer and draws nothing",
                         ELL_WARNING);
        return;
    }
    // The buffer is given m_vertices itself, so the array must stay in place for as long as the
    // streams use it.
    drawFrom(driver->createBuffer(video::EBT_VERTEX,
                                  static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY),
                                  sizeof(m_vertices), m_vertices, false));
}

// A null buffer leaves m_streams unset, which render takes as nothing to draw.
void CBillboardSceneNode::drawFrom(const boost::intrusive_ptr<video::IBuffer>& buffer) {
    if (!buffer)
        return;
    m_streams = video::CVertexStreams::allocate(1, VertexMask);
    m_streams->setupStreams(buffer, 0xFFFFFFFFu);
    m_streams->setVertexCount(4);
}

void CBillboardSceneNode::setSize(const core::dimension2df& size) {
    m_size.Width = size.Width == 0 ? 1.0f : size.Width;
    m_size.Height = size.Height == 0 ? 1.0f : size.Height;
    // From the size given, not the replaced one: a (0, 0) billboard culls as a point.
    const f32 a = (size.Width + size.Height) / 6;
    // The box is a cube around the node's origin: a size of (4, 2) gives a = 1 and a box from -1
    // to 1 on each axis.
    m_box = core::aabbox3df(-a, -a, -a, a, a, a);
    markBoxDirty();
}

void CBillboardSceneNode::setColor(video::SColor color) { setColor(color, color); }

void CBillboardSceneNode::setColor(video::SColor top, video::SColor bottom) {
    m_vertices[0].color = bottom;
    m_vertices[1].color = top;
    m_vertices[2].color = bottom;
    m_vertices[3].color = top;
}

// The vertices are the only store of the two colours, so one top and one bottom corner are read
// back.
void CBillboardSceneNode::getColor(video::SColor& top, video::SColor& bottom) const {
    top = m_vertices[1].color;
    bottom = m_vertices[0].color;
}

boost::intrusive_ptr<video::CMaterial> CBillboardSceneNode::getMaterial(u32) const { return m_material; }

void CBillboardSceneNode::setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) {
    m_material = material;
}

bool CBillboardSceneNode::onRegisterSceneNode() {
    // The value 1 serves as render data because render draws nothing when it is null. The manager
    // is used unchecked, so the node must belong to a scene by now.
    getSceneManager()->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1), ESNRP_AUTOMATIC, 0,
                                                CSceneManager::NodeLayer);
    return true;
}

void CBillboardSceneNode::render(void* renderData) {
    CSceneManager* manager = getSceneManager();
    ICameraSceneNode* camera = manager ? manager->getActiveCamera() : 0;
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    if (!camera || !driver)
        return;

    const core::vector3df p = getAbsolutePosition();
    const core::vector3df& up = camera->getUpVector();
    // This is the camera's viewing direction, not the line from camera to node, so unrotated
    // billboards all lie parallel to the view plane.
    const core::vector3df view = unitOrZero(camera->getTarget() - camera->getAbsolutePosition());
    // The cross product is zero when the camera looks straight along its up vector. The swapped
    // components then supply a sideways direction: up (0, 1, 0) gives (1, 0, 0).
    core::vector3df h = view.crossProduct(up);
    if (h.getLength() == 0)
        h.set(up.Y, up.X, up.Z);
    h = unitOrZero(h) * (0.5f * m_size.Width);
    // v points down the screen. With view (0, 0, 1), up (0, 1, 0) and size (4, 2), h is (-2, 0, 0)
    // and v is (0, -1, 0).
    const core::vector3df v = unitOrZero(view.crossProduct(h)) * (0.5f * m_size.Height);

    // The node's own rotation turns the rectangle about its centre; the
    // parents' rotations and any scale do not apply.
    const core::quaternion& r = getRotation();
    const core::vector3df q(r.X, r.Y, r.Z);
    // This order has to match the texture coordinates and colours set by vertex index: h + v is
    // right bottom, -h - v is left top.
    const core::vector3df offsets[4] = {h + v, h - v, -h + v, -h - v};
    for (u32 i = 0; i < 4; ++i) {
        const core::vector3df& o = offsets[i];
        const core::vector3df m = o.crossProduct(q);
        // Rotates o by the quaternion without building a matrix, which holds for unit length only.
        // The identity makes m zero and leaves o as it is; a half turn about Z, (0, 0, 1, 0),
        // takes o = (2, 1, 0) to m = (1, -2, 0) and then to (-2, -1, 0).
        m_vertices[i].position = p + o + m * (2 * r.W) + m.crossProduct(q) * 2.0f;
        m_vertices[i].normal = -view;
    }

    // Without streams the node was made without a driver and has nothing to draw.
    if (!renderData || !m_streams)
        return;
    // The positions already include the node's absolute position, so any other world matrix would
    // move them a second time.
    driver->setTransform(video::ETS_WORLD, core::matrix4());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : video::IVideoDriver::NO_TECHNIQUE, 0);
    driver->draw(*m_streams, video::CPrimitiveStream(boost::intrusive_ptr<video::IBuffer>(), 0, 4, 0, 4,
                                                     NoIndexType, video::EPT_TRIANGLE_STRIP));
}

ISceneNode* CBillboardSceneNode::clone() {
    CBillboardSceneNode* copy = new CBillboardSceneNode(getID(), getPosition(), m_size);
    // The copy's buffer is a clone of this node's (the same driver's kind,
    // in or out of a scene) turned to the copy's own vertices; a billboard
    // made without a driver has none, and neither has its copy.
    const video::SVertexStream* stream = m_streams ? m_streams->getStream(video::EVA_POSITION) : 0;
    if (stream && stream->getBuffer()) {
        boost::intrusive_ptr<video::IBuffer> buffer = stream->getBuffer()->clone();
        // The reset must come before drawing: render on the copy writes the copy's vertices, and
        // the buffer has to read from those. If the clone failed, drawFrom gets null and the copy
        // has no streams.
        if (buffer)
            buffer->reset(sizeof(copy->m_vertices), copy->m_vertices, false);
        copy->drawFrom(buffer);
    }
    copy->cloneMembers(this);
    copy->m_material = m_material;
    return copy;
}

void CBillboardSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("Width", m_size.Width, false);
    out->addFloat("Height", m_size.Height, false);
    out->addColor("Shade_Top", m_vertices[1].color, false);
    out->addColor("Shade_Down", m_vertices[0].color, false);
}

void CBillboardSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    m_size.Width = in->getFloat("Width");
    m_size.Height = in->getFloat("Height");
    setColor(in->getColor("Shade_Top"), in->getColor("Shade_Down"));
    // Assigning m_size alone would leave the old box in place; setSize rebuilds it and turns a
    // zero side into 1.
    setSize(m_size);
}

} // namespace scene
} // namespace quarn
