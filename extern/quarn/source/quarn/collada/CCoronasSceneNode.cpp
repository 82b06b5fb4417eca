// The corona's quad is laid out in world space from the driver's view and
// projection each time it is rendered: the screen axes and the node's
// projected place are carried back through the inverse matrices (points
// with their translation, no division by w), which for a perspective
// projection puts the quad's centre about two units in front of the camera
// on the line of sight to the node. The half sides are 2 x width and
// 2 x height along the screen axes, turned about the viewing direction.
//
// The angle is logged every time at debug level: a line per corona per
// frame is useful only while tuning rotation factors.

#include "quarn/collada/CCoronasSceneNode.h"

#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <cmath>
#include <cstdio>

namespace quarn {
namespace collada {

namespace {

const u32 VertexMask = (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);
const u8 TextureCoordinateSets = 1;
// The distance over which a rotation factor of 1 turns the quad by pi.
const f32 DistancePerHalfTurn = 50.0f;
const f32 Pi = 3.1415927f;
// "%f" of any float fits once cut to this many characters.
const u32 AngleTextLength = 31;

static_assert(sizeof(CCoronasSceneNode::SVertex) == 36, "the streams describe a 36-byte vertex");

core::vector3df unitOrZero(core::vector3df v) {
    const f32 length = v.getLength();
    return length == 0 ? v : v / length;
}

// An identity-flagged matrix stays as it is; one that cannot be inverted
// (determinant within 1e-6 of 0) counts as the identity.
core::matrix4 inverseOrIdentity(const core::matrix4& m) {
    core::matrix4 inverse(core::matrix4::EM4CONST_NOTHING);
    return m.getInverse(inverse) ? inverse : core::matrix4();
}

core::vector3df transformed(const core::matrix4& m, const core::vector3df& point) {
    core::vector3df out;
    m.transformVect(out, point);
    return out;
}

// Screen-space point back to world space through both inverses.
core::vector3df unproject(const core::matrix4& inverseView, const core::matrix4& inverseProjection,
                          const core::vector3df& point) {
    return transformed(inverseView, transformed(inverseProjection, point));
}

// The turn about axis by angle as the quaternion (axis sin(a/2), cos(a/2))
// written out; a negative angle turns about the opposite axis, so it turns
// by its magnitude the same way a positive one does.
core::matrix4 turnAbout(const core::vector3df& axis, f32 angle) {
    const core::vector3df a = angle < 0 ? -axis : axis;
    const f32 s = std::sin(angle / 2);
    const f32 x = a.X * s, y = a.Y * s, z = a.Z * s, w = std::cos(angle / 2);
    return core::matrix4(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
                         2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
                         2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
}

core::vector3df turned(const core::matrix4& m, core::vector3df v) {
    m.rotateVect(v);
    return v;
}

} // namespace

CCoronasSceneNode::CCoronasSceneNode(const CColladaDatabase&, video::IVideoDriver* driver,
                                     const db::SCoronasRecord& coronas, CRootSceneNode* root)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_rotationFactor(coronas.rotationFactor()), m_rotationOffset(coronas.rotationOffset()), m_size(1, 1),
      m_box(-1, -1, -1, 1, 1, 1), m_vertices(), m_root(root) {
    setSize(core::dimension2df(coronas.width(), coronas.height()));
    if (const char* name = coronas.name())
        setName(name);
    // Vertex order of the strip: right bottom, right top, left bottom, left top.
    m_vertices[0].texCoord = core::vector2df(1, 1);
    m_vertices[1].texCoord = core::vector2df(1, 0);
    m_vertices[2].texCoord = core::vector2df(0, 1);
    m_vertices[3].texCoord = core::vector2df(0, 0);
    for (SVertex& v : m_vertices)
        v.color = video::SColor(0xFFFFFFFFu);
    m_streams = video::CVertexStreams::allocate(TextureCoordinateSets, VertexMask);
    if (driver) {
        const boost::intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(
            video::EBT_VERTEX, static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY),
            sizeof(m_vertices), m_vertices, false);
        m_streams->setupStreams(buffer, 0xFFFFFFFFu);
    }
    m_streams->setVertexCount(4);
}

CCoronasSceneNode::~CCoronasSceneNode() {}

void CCoronasSceneNode::setSize(const core::dimension2df& size) {
    m_size.Width = size.Width == 0 ? 1.0f : size.Width;
    m_size.Height = size.Height == 0 ? 1.0f : size.Height;
}

void CCoronasSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    out->addFloat("Width", m_size.Width, false);
    out->addFloat("Height", m_size.Height, false);
    out->addColor("VColor", m_vertices[0].color, false);
}

void CCoronasSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    if (!in)
        return;
    const core::dimension2df size(in->getFloat("Width"), in->getFloat("Height"));
    m_vertices[0].color = in->getColor("VColor");
    setSize(size);
}

bool CCoronasSceneNode::onRegisterSceneNode() {
    scene::CSceneManager* manager = getSceneManager();
    if (!manager)
        return true;
    const scene::ICameraSceneNode* camera = manager->getActiveCamera();
    if (m_blockedTest && camera && m_blockedTest(core::line3df(getAbsolutePosition(), camera->getAbsolutePosition())))
        return true;
    manager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1), scene::ESNRP_AUTOMATIC, 0,
                                      scene::CSceneManager::NodeLayer);
    return true;
}

f32 CCoronasSceneNode::getAngle(f32 distance) const {
    return m_rotationOffset + (distance / DistancePerHalfTurn) * Pi * m_rotationFactor;
}

void CCoronasSceneNode::logAngle(f32 angle) const {
    // Nothing to format when no logger takes debug lines.
    if (os::Printer::getLogLevel() > ELL_DEBUG)
        return;
    char text[AngleTextLength + 1];
    std::snprintf(text, sizeof(text), "%f", angle);
    os::Printer::log(text, ELL_DEBUG);
}

void CCoronasSceneNode::render(void* renderData) {
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : 0;
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    if (!camera || !driver)
        return;

    const core::matrix4& projection = driver->getTransform(video::ETS_PROJECTION);
    const core::matrix4& view = driver->getTransform(video::ETS_VIEW);
    // Where the node lies on the screen. At or behind the near plane it has
    // no place there: the division would mirror the quad to the other side
    // of the view (or give infinities), so nothing is laid out or drawn.
    const core::vector3df position = getAbsolutePosition();
    const core::vector3df q = transformed(projection, transformed(view, position));
    if (!(q.Z > 0))
        return;
    const f32 sx = 2 * q.X / q.Z, sy = 2 * q.Y / q.Z;

    const core::matrix4 inverseProjection = inverseOrIdentity(projection);
    const core::matrix4 inverseView = inverseOrIdentity(view);
    const core::vector3df cameraPosition = camera->getAbsolutePosition();
    const core::vector3df dir = unitOrZero(cameraPosition - camera->getTarget());

    // The screen's axes in world space.
    const core::vector3df o = unproject(inverseView, inverseProjection, core::vector3df(0, 0, 0));
    const core::vector3df ex = unitOrZero(unproject(inverseView, inverseProjection, core::vector3df(1, 0, 0)) - o);
    const core::vector3df ey = unitOrZero(unproject(inverseView, inverseProjection, core::vector3df(0, 1, 0)) - o);

    const f32 angle = getAngle(position.getDistanceFrom(cameraPosition));
    logAngle(angle);
    const core::matrix4 turn = turnAbout(dir, angle);
    const core::vector3df hx = turned(turn, ex * (2 * m_size.Width));
    const core::vector3df hy = turned(turn, ey * (2 * m_size.Height));
    const core::vector3df m = unproject(inverseView, inverseProjection, core::vector3df(sx, sy, 0)) - dir;

    m_vertices[0].position = m + hx - hy;
    m_vertices[1].position = m + hx + hy;
    m_vertices[2].position = m - hx - hy;
    m_vertices[3].position = m - hx + hy;
    for (SVertex& v : m_vertices)
        v.normal = dir;

    // A node built without a driver has no buffer to draw from.
    const video::SVertexStream* positions = m_streams->getStream(video::EVA_POSITION);
    if (!renderData || !positions || !positions->getBuffer())
        return;
    const video::E_COMPARE_FUNC depth = driver->getDepthFunc();
    driver->setTransform(video::ETS_WORLD, core::matrix4());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : video::IVideoDriver::NO_TECHNIQUE, 0);
    driver->setDepthFunc(video::ECF_ALWAYS);
    driver->draw(*m_streams, video::CPrimitiveStream(boost::intrusive_ptr<video::IBuffer>(), 0, 4, 0, 4,
                                                     video::EIT_NONE, video::EPT_TRIANGLE_STRIP));
    driver->setDepthFunc(depth);
}

scene::E_SCENE_NODE_TYPE CCoronasSceneNode::getType() const { return asSceneNodeType(ECSNT_CORONAS); }

boost::intrusive_ptr<video::CMaterial> CCoronasSceneNode::getMaterial(u32) const { return m_material; }

} // namespace collada
} // namespace quarn
