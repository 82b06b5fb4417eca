// Timing of the animated mesh node. The node keeps a start time and a
// speed in frames per millisecond; a frame is start frame + speed x elapsed
// (from the end frame when playing backwards), taken modulo the loop length
// when looping. Setting a frame moves the start time back by the time that
// frame needs at the current speed.
//
// Two divisions would fail for degenerate values and are guarded: at speed
// 0 no frame is ever reached by time, so setting one restarts at the present
// time; a loop shorter than one millisecond (the truncated length is 0)
// stands on its first frame instead of taking a remainder by zero. Quotients
// too large for an int are clamped before the conversion.
#include "quarn/scene/CAnimatedMeshSceneNode.h"

#include "meshNodeDrawing.h"

#include "quarn/core/Timer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quarn {
namespace scene {

namespace {

const c8* const MeshAttribute = "Mesh";
const c8* const LoopingAttribute = "Looping";
const c8* const SpeedAttribute = "FramesPerSecond";
const f32 DefaultSpeed = 0.025f;
const f32 MillisecondsPerSecond = 0.001f;
const core::aabbox3df NoBox(0, 0, 0, 0, 0, 0);

// Truncated toward zero, clamped into the int range (a NaN gives 0).
s32 truncateToInt(f32 value) {
    if (!(value == value))
        return 0;
    if (value >= (f32)std::numeric_limits<s32>::max())
        return std::numeric_limits<s32>::max();
    if (value <= (f32)std::numeric_limits<s32>::min())
        return std::numeric_limits<s32>::min();
    return (s32)value;
}

} // namespace

CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh, s32 id,
                                               const core::vector3df& position, const core::quaternion& rotation,
                                               const core::vector3df& scale)
    : IAnimatedMeshSceneNode(id, position, rotation, scale), m_startTime(os::Timer::getTime()), m_startFrame(0),
      m_endFrame(0), m_speed(DefaultSpeed), m_currentFrame(0), m_looping(true), m_renderFromIdentity(false) {
    setMesh(mesh);
}

void CAnimatedMeshSceneNode::setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) {
    if (!mesh)
        return;
    m_mesh = mesh;
    markBoxDirty();
    setFrameLoop(0, (s32)m_mesh->getFrameCount());
}

bool CAnimatedMeshSceneNode::setFrameLoop(s32 begin, s32 end) {
    if (!m_mesh)
        return false;
    const s32 last = (s32)m_mesh->getFrameCount() - 1;
    const s32 first = end < begin ? end : begin;
    const s32 second = end < begin ? begin : end;
    m_startFrame = std::min(std::max(first, 0), last);
    m_endFrame = std::min(std::max(second, m_startFrame), last);
    setCurrentFrame((f32)m_startFrame);
    return true;
}

void CAnimatedMeshSceneNode::setCurrentFrame(f32 frame) {
    m_currentFrame = std::min(std::max(frame, (f32)m_startFrame), (f32)m_endFrame);
    const u32 now = os::Timer::getTime();
    if (m_speed == 0) {
        m_startTime = now;
        return;
    }
    m_startTime = now - (u32)truncateToInt((m_currentFrame - (f32)m_startFrame) / m_speed);
}

void CAnimatedMeshSceneNode::setAnimationSpeed(f32 framesPerSecond) { m_speed = framesPerSecond * MillisecondsPerSecond; }

void CAnimatedMeshSceneNode::setAnimationEndCallback(IAnimationEndCallBack* callback) {
    m_endCallback = callback;
}

ISceneNode* CAnimatedMeshSceneNode::addShadowVolumeSceneNode(const IMesh*, s32, bool, f32) { return 0; }

void CAnimatedMeshSceneNode::reachedEnd() {
    // Held for the call: the callback may replace itself.
    const boost::intrusive_ptr<IAnimationEndCallBack> callback = m_endCallback;
    if (callback)
        callback->onAnimationEnd(this);
}

f32 CAnimatedMeshSceneNode::buildFrameNr(u32 timeMs) {
    if (m_startFrame == m_endFrame || m_speed == 0)
        return (f32)m_startFrame;
    const u32 elapsed = timeMs - m_startTime;
    if (m_looping) {
        const s32 length = std::abs(truncateToInt((f32)(m_endFrame - m_startFrame) / m_speed));
        const f32 from = m_speed > 0 ? (f32)m_startFrame : (f32)m_endFrame;
        if (length <= 0)
            return from;
        return from + m_speed * (f32)(elapsed % (u32)length);
    }
    if (m_speed > 0) {
        const f32 frame = (f32)m_startFrame + m_speed * (f32)elapsed;
        if (frame > (f32)m_endFrame) {
            reachedEnd();
            return (f32)m_endFrame;
        }
        return frame;
    }
    const f32 frame = (f32)m_endFrame + m_speed * (f32)elapsed;
    if (frame < (f32)m_startFrame) {
        reachedEnd();
        return (f32)m_startFrame;
    }
    return frame;
}

void CAnimatedMeshSceneNode::onAnimate(u32 timeMs) {
    m_currentFrame = buildFrameNr(timeMs);
    ISceneNode::onAnimate(timeMs);
}

bool CAnimatedMeshSceneNode::onRegisterSceneNode() {
    if (!m_mesh)
        return true;
    const IAnimatedMesh& mesh = *m_mesh;
    detail::registerMeshPasses(*this, getMaterialCount(), hasFlag(ESNF_SHADOW_CASTER),
                               [&mesh](u32 i) { return mesh.getMaterial(i); });
    return true;
}

void CAnimatedMeshSceneNode::render(void*) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getCurrentDriver() : 0;
    if (!m_mesh || !driver)
        return;
    const bool transparentPass = manager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    // A mesh without frames has nothing to draw.
    const boost::intrusive_ptr<IMesh> frame =
        m_mesh->getMesh(truncateToInt(m_currentFrame), IAnimatedMesh::DefaultDetailLevel, m_startFrame, m_endFrame);
    if (!frame)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    for (u32 i = 0; i < frame->getMeshBufferCount(); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(i);
        if (!material || detail::isTransparentMaterial(*material) != transparentPass)
            continue;
        const boost::intrusive_ptr<CMeshBuffer> buffer = frame->getMeshBuffer(i);
        if (m_renderFromIdentity)
            driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
        detail::drawMeshBuffer(*driver, material, m_mesh->getMaterialVertexAttributeMap(i), buffer.get());
    }
}

const core::aabbox3df& CAnimatedMeshSceneNode::getBoundingBox() const {
    return m_mesh ? m_mesh->getBoundingBox() : NoBox;
}

u32 CAnimatedMeshSceneNode::getMaterialCount() const { return m_mesh ? m_mesh->getMeshBufferCount() : 0; }

boost::intrusive_ptr<video::CMaterial> CAnimatedMeshSceneNode::getMaterial(u32 index) const {
    if (index >= getMaterialCount())
        return boost::intrusive_ptr<video::CMaterial>();
    return m_mesh->getMaterial(index);
}

E_SCENE_NODE_TYPE CAnimatedMeshSceneNode::getType() const { return ESNT_ANIMATED_MESH; }

ISceneNode* CAnimatedMeshSceneNode::clone() {
    CAnimatedMeshSceneNode* copy =
        new CAnimatedMeshSceneNode(m_mesh, getID(), getPosition(), getRotation(), getScale());
    copy->cloneMembers(this);
    copy->m_startTime = m_startTime;
    copy->m_startFrame = m_startFrame;
    copy->m_endFrame = m_endFrame;
    copy->m_speed = m_speed;
    copy->m_currentFrame = m_currentFrame;
    copy->m_looping = m_looping;
    copy->m_endCallback = m_endCallback;
    copy->m_renderFromIdentity = m_renderFromIdentity;
    return copy;
}

void CAnimatedMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addString(MeshAttribute, detail::cachedMeshName(*this, m_mesh.get()), false);
    out->addBool(LoopingAttribute, m_looping, false);
    out->addFloat(SpeedAttribute, m_speed, false);
}

void CAnimatedMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    const core::stringc name = in->getString(MeshAttribute);
    m_looping = in->getBool(LoopingAttribute);
    m_speed = in->getFloat(SpeedAttribute);
    CSceneManager* manager = getSceneManager();
    if (manager && !name.empty() && std::strcmp(name.c_str(), detail::cachedMeshName(*this, m_mesh.get())) != 0)
        setMesh(manager->getMesh(name.c_str()));
}

} // namespace scene
} // namespace quarn
