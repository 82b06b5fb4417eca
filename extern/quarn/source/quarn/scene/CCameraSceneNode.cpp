// The standard camera.
//
// The projection is rebuilt only by the parameter setters; the view and the
// frustum only by recalculateMatrices, so between a setter and the next
// frame the view-projection matrix still holds the old projection.
//
// Values read from a scene file are checked before they reach the
// projection: a far plane that is missing, zero or equal to the near plane,
// a field of view outside (0, pi) and a zero up vector keep the defaults, so
// no division by zero or NaN reaches the frustum.

#include "quarn/scene/CCameraSceneNode.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/IRenderTarget.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cmath>

namespace quarn {
namespace scene {

namespace {

// The look-at matrix is undefined when the view runs along the up vector.
const f32 ParallelTolerance = 1e-6f;
const f32 ParallelNudge = 0.5f;
const f32 Pi = 3.14159265f;

bool isUsableFieldOfView(f32 fovy) { return fovy > 0.0f && fovy < Pi; }

} // namespace

CCameraSceneNode::CCameraSceneNode(s32 id, const core::vector3df& position, const core::vector3df& lookAt,
                                   bool farToInfinity)
    : ICameraSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)), m_target(lookAt),
      m_upVector(0, 1, 0), m_mag(0.0f), m_fieldOfView(DefaultFieldOfView), m_aspectRatio(DefaultAspectRatio),
      m_near(DefaultNear), m_far(DefaultFar), m_farToInfinity(farToInfinity), m_inputReceiverEnabled(true) {
    recalculateProjectionMatrix();
    setAutomaticCulling(ECT_NONE);
}

f32 CCameraSceneNode::aspectRatioOf(const core::dimension2di& targetSize) {
    if (targetSize.Width <= 0 || targetSize.Height <= 0)
        return DefaultAspectRatio;
    return (f32)targetSize.Width / (f32)targetSize.Height;
}

void CCameraSceneNode::recalculateProjectionMatrix() {
    core::matrix4& projection = m_viewArea.Matrices[SViewFrustum::EM_PROJECTION];
    if (isOrthogonal()) {
        projection.buildProjectionMatrixOrtho(2.0f * m_mag * m_aspectRatio, 2.0f * m_mag, m_near, m_far);
    } else if (m_farToInfinity) {
        const f64 h = 1.0 / std::tan(m_fieldOfView * 0.5);
        projection.makeZero();
        projection[0] = (f32)(h / m_aspectRatio);
        projection[5] = (f32)h;
        projection[10] = 1.0f;
        projection[11] = 1.0f;
        projection[14] = -m_near;
    } else {
        projection.buildProjectionMatrixPerspectiveFov(m_fieldOfView, m_aspectRatio, m_near, m_far);
    }
}

void CCameraSceneNode::recalculateMatrices() {
    const core::vector3df position = getAbsolutePosition();
    core::vector3df direction = m_target - position;
    direction.normalize();
    core::vector3df up = m_upVector;
    up.normalize();
    const f32 dot = std::fabs(direction.dotProduct(up));
    if (dot + ParallelTolerance >= 1.0f && dot - ParallelTolerance <= 1.0f)
        up.X += ParallelNudge;

    core::matrix4* m = m_viewArea.Matrices;
    m[SViewFrustum::EM_VIEW].buildCameraLookAtMatrix(position, m_target, up);
    m[SViewFrustum::EM_VIEW_PROJECTION].setbyproduct_nocheck(m[SViewFrustum::EM_PROJECTION],
                                                             m[SViewFrustum::EM_VIEW]);
    // A singular view keeps the copy (getInverse leaves it unwritten).
    core::matrix4& inverse = m[SViewFrustum::EM_VIEW_INVERSE];
    inverse = m[SViewFrustum::EM_VIEW];
    if (!inverse.getDefinitelyIdentityMatrix())
        m[SViewFrustum::EM_VIEW].getInverse(inverse);
    recalculateViewArea();
}

void CCameraSceneNode::recalculateViewArea() {
    m_viewArea.recalculate(m_viewArea.Matrices[SViewFrustum::EM_VIEW_PROJECTION], getAbsolutePosition(), m_far);
}

// Every camera keeps its matrices current for the nodes that face or follow
// it; only the active one registers to set the view.
bool CCameraSceneNode::onRegisterSceneNode() {
    recalculateMatrices();
    CSceneManager* manager = getSceneManager();
    if (manager && manager->getActiveCamera() == this)
        manager->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), 0, ESNRP_CAMERA);
    return true;
}

// A camera outside a manager, or a manager without a driver, loads nothing.
void CCameraSceneNode::render(void*) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    if (!driver)
        return;
    driver->setTransform(video::ETS_PROJECTION, getProjectionMatrix());
    driver->setTransform(video::ETS_VIEW, getViewMatrix());
}

void CCameraSceneNode::remove() {
    CSceneManager* manager = getSceneManager();
    if (manager && manager->getActiveCamera() == this)
        manager->setActiveCamera(0);
    ISceneNode::remove();
}

const core::aabbox3df& CCameraSceneNode::getBoundingBox() const { return m_viewArea.BoundingBox; }

E_SCENE_NODE_TYPE CCameraSceneNode::getType() const { return ESNT_CAMERA; }

// The shape of what the driver draws into now; 4/3 without a manager, a
// driver or a render target to measure.
void CCameraSceneNode::onChangedSceneManager() {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    const video::IRenderTarget* target = driver ? driver->getCurrentRenderTarget() : 0;
    m_aspectRatio = target ? aspectRatioOf(target->getSize()) : DefaultAspectRatio;
    recalculateProjectionMatrix();
    recalculateViewArea();
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addVector3d("Target", m_target, false);
    out->addVector3d("UpVector", m_upVector, false);
    out->addFloat("Fovy", m_fieldOfView, false);
    out->addFloat("Aspect", m_aspectRatio, false);
    out->addFloat("ZNear", m_near, false);
    out->addFloat("ZFar", m_far, false);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    m_target = in->getVector3d("Target");
    m_upVector = in->getVector3d("UpVector");
    if (m_upVector.getLengthSQ() == 0.0f) {
        os::Printer::log("camera: no up vector, using (0, 1, 0)", getName(), ELL_WARNING);
        m_upVector.set(0, 1, 0);
    }
    m_fieldOfView = in->getFloat("Fovy");
    if (!isUsableFieldOfView(m_fieldOfView)) {
        os::Printer::log("camera: unusable field of view, using the default", getName(), ELL_WARNING);
        m_fieldOfView = DefaultFieldOfView;
    }
    m_near = in->getFloat("ZNear");
    m_far = in->getFloat("ZFar");
    if (!std::isfinite(m_near) || !std::isfinite(m_far) || !(m_far > 0.0f) || m_far == m_near) {
        os::Printer::log("camera: unusable near or far plane, using the defaults", getName(), ELL_WARNING);
        m_near = DefaultNear;
        m_far = DefaultFar;
    }
    onChangedSceneManager();
}

void CCameraSceneNode::setProjectionMatrix(const core::matrix4& projection, bool orthogonal) {
    m_viewArea.Matrices[SViewFrustum::EM_PROJECTION] = projection;
    m_isOrthogonal = orthogonal;
}

const core::matrix4& CCameraSceneNode::getProjectionMatrix() const {
    return m_viewArea.Matrices[SViewFrustum::EM_PROJECTION];
}

const core::matrix4& CCameraSceneNode::getViewMatrix() const { return m_viewArea.Matrices[SViewFrustum::EM_VIEW]; }

bool CCameraSceneNode::onEvent(const SEvent& event) {
    if (!m_inputReceiverEnabled)
        return false;
    return offerEventToAnimators(event);
}

void CCameraSceneNode::setTarget(const core::vector3df& target) { m_target = target; }

const core::vector3df& CCameraSceneNode::getTarget() const { return m_target; }

const ISceneNode* CCameraSceneNode::getTargetNode() const { return 0; }

ISceneNode* CCameraSceneNode::getTargetNode() { return 0; }

void CCameraSceneNode::setUpVector(const core::vector3df& up) { m_upVector = up; }

const core::vector3df& CCameraSceneNode::getUpVector() const { return m_upVector; }

f32 CCameraSceneNode::getNearValue() const { return m_near; }

f32 CCameraSceneNode::getFarValue() const { return m_far; }

f32 CCameraSceneNode::getAspectRatio() const { return m_aspectRatio; }

f32 CCameraSceneNode::getFOV() const { return m_fieldOfView; }

bool CCameraSceneNode::getFarToInifinity() const { return m_farToInfinity; }

void CCameraSceneNode::setNearValue(f32 zNear) {
    m_near = zNear;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarValue(f32 zFar) {
    m_far = zFar;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setAspectRatio(f32 aspect) {
    m_aspectRatio = aspect;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFOV(f32 fovy) {
    m_fieldOfView = fovy;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setMAG(f32 mag) {
    m_mag = mag;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarToInifinity(bool farToInfinity) {
    m_farToInfinity = farToInfinity;
    recalculateProjectionMatrix();
}

const SViewFrustum* CCameraSceneNode::getViewFrustum() const { return &m_viewArea; }

void CCameraSceneNode::setInputReceiverEnabled(bool enabled) { m_inputReceiverEnabled = enabled; }

bool CCameraSceneNode::isInputReceiverEnabled() const { return m_inputReceiverEnabled; }

} // namespace scene
} // namespace quarn
