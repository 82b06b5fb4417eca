/*
 * Turns a node towards the active camera and adapts its bounding boxes to that turning.
 * updateAbsolutePosition takes the parent's transform apart, puts the result of computeRotation
 * between its translation and its rotation, and stores the product. The mode in the billboard
 * record picks between a full turn and a turn about one axis. Without a camera or a billboard
 * record the ordinary node update runs instead.
 */
#include "quarn/collada/CBillboardSceneNode.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"

#include <algorithm>
#include <cmath>

namespace quarn {
namespace collada {

namespace {

// The billboard record's fields.
const u32 ModeOffset = 0, TargetOffset = 4, FacingOffset = 8, AxisOffset = 20;
// Mode: turn only about the axis; target: face against the view direction.
const s32 AxisMode = 2, ViewDirectionTarget = 2;

core::vector3df vectorAt(const SRecord& r, u32 offset) {
    return core::vector3df(r.f32At(offset), r.f32At(offset + 4), r.f32At(offset + 8));
}

core::vector3df normalised(core::vector3df v) { return v.normalize(); }

// The matrix carrying the x, y and z axes onto x, y and z.
core::matrix4 frame(const core::vector3df& x, const core::vector3df& y, const core::vector3df& z) {
    return core::matrix4(x.X, x.Y, x.Z, 0, y.X, y.Y, y.Z, 0, z.X, z.Y, z.Z, 0, 0, 0, 0, 1);
}

} // namespace

CBillboardSceneNode::CBillboardSceneNode(const CColladaDatabase& database, const db::SNodeRecord& record)
    : CSceneNode(database, record) {}

CBillboardSceneNode::~CBillboardSceneNode() {}

core::matrix4 CBillboardSceneNode::computeRotation(const core::matrix4& parent, const core::vector3df& cameraPosition,
                                                   const core::matrix4& view) const {
    const SRecord settings = getNodeRecord() ? getNodeRecord().billboard() : SRecord();
    if (!settings)
        return core::matrix4();
    core::matrix4 parentRotation(parent);
    parentRotation.setTranslation(core::vector3df(0, 0, 0));
    core::vector3df facing = vectorAt(settings, FacingOffset);
    core::vector3df axis = vectorAt(settings, AxisOffset);
    // The record's facing and axis are relative to the parent, so they are turned into world
    // space, where the camera direction d is measured.
    parentRotation.rotateVect(facing);
    parentRotation.rotateVect(axis);
    const core::vector3df n = normalised(facing);
    const core::vector3df a = normalised(axis);
    const core::vector3df d = settings.s32At(TargetOffset) == ViewDirectionTarget
                                  ? -core::vector3df(view[2], view[6], view[10])
                                  : normalised(cameraPosition - parent.getTranslation());

    // The rest frame comes from axis and facing, the wanted one from the view's up vector and d.
    // Undoing the first and applying the second carries n onto d.
    if (settings.s32At(ModeOffset) != AxisMode) {
        const core::vector3df up(view[1], view[5], view[9]);
        const core::vector3df x = normalised(a.crossProduct(n));
        const core::vector3df y = normalised(n.crossProduct(x));
        const core::vector3df l = normalised(up.crossProduct(d));
        const core::vector3df u = normalised(d.crossProduct(l));
        core::matrix4 restInverse(core::matrix4::EM4CONST_NOTHING);
        if (!frame(x, y, n).getInverse(restInverse)) {
            // A facing direction along the axis leaves no rest frame.
            restInverse.makeZero();
            return restInverse;
        }
        return frame(l, u, d) * restInverse;
    }

    // f and g are the parts of the facing and camera directions at right angles to the axis, so
    // the turn from one to the other leaves the axis where it is.
    const core::vector3df f = normalised(normalised(a.crossProduct(n)).crossProduct(a));
    const core::vector3df g = normalised(a.crossProduct(d).crossProduct(a));
    // Rounding can push the dot product just past 1 or -1, where acos gives NaN.
    const f32 theta = std::acos(std::max(-1.0f, std::min(1.0f, f.dotProduct(g))));
    // The matrix below turns by -alpha, hence the swapped sign. With a = (0,1,0), f = (0,0,1) and
    // g = (1,0,0), theta is 90 degrees and f x g points along a, so alpha is -90 degrees; qy is
    // about -0.707, qw about 0.707, and z is carried onto (1,0,0), which is g.
    const f32 alpha = f.crossProduct(g).dotProduct(a) >= 0.0f ? -theta : theta;
    const f32 s = std::sin(alpha / 2.0f);
    const f32 qx = a.X * s, qy = a.Y * s, qz = a.Z * s, qw = std::cos(alpha / 2.0f);
    return core::matrix4(1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qw * qz), 2 * (qx * qz + qw * qy), 0,
                         2 * (qx * qy + qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qw * qx), 0,
                         2 * (qx * qz - qw * qy), 2 * (qy * qz + qw * qx), 1 - 2 * (qx * qx + qy * qy), 0, 0, 0, 0,
                         1);
}

void CBillboardSceneNode::updateAbsolutePosition(bool recursive) {
    scene::CSceneManager* manager = getSceneManager();
    const scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : 0;
    if (!camera || !getNodeRecord() || !getNodeRecord().billboard()) {
        scene::ISceneNode::updateAbsolutePosition(recursive);
        return;
    }
    const core::matrix4 parent = getParent() ? getParent()->getAbsoluteTransformation() : core::matrix4();
    core::matrix4 parentRotation(parent);
    parentRotation.setTranslation(core::vector3df(0, 0, 0));
    core::matrix4 translation;
    translation.setTranslation(parent.getTranslation());
    const core::matrix4 rotation = computeRotation(parent, camera->getAbsolutePosition(), camera->getViewMatrix());
    // With an identity rotation this equals parent times relative. In this place the turn swings
    // the node about the parent's origin, not its own.
    storeAbsoluteTransformation(translation * rotation * parentRotation * getRelativeTransformation());
    if (recursive)
        for (scene::ISceneNode* child : getChildren())
            child->updateAbsolutePosition(true);
}

void CBillboardSceneNode::computeBoundingBox() {
    CSceneNode::computeBoundingBox();
    core::aabbox3df box = getBoundingBox();
    const f32 h = std::max(box.MinEdge.getLength(), box.MaxEdge.getLength());
    const SRecord settings = getNodeRecord() ? getNodeRecord().billboard() : SRecord();
    const core::vector3df axis = settings ? vectorAt(settings, AxisOffset) : core::vector3df(0, 0, 0);
    const bool aboutAxis = settings && settings.s32At(ModeOffset) == AxisMode;
    const core::aabbox3df cube(-h, -h, -h, h, h, h);
    const core::aabbox3df kept = box;
    box = cube;
    // Turning about an axis leaves coordinates along it unchanged, so the three exact unit axes
    // keep the original extent there. Any other axis, even (0,2,0), keeps the whole cube.
    if (aboutAxis && axis == core::vector3df(1, 0, 0)) {
        box.MinEdge.X = kept.MinEdge.X;
        box.MaxEdge.X = kept.MaxEdge.X;
    } else if (aboutAxis && axis == core::vector3df(0, 1, 0)) {
        box.MinEdge.Y = kept.MinEdge.Y;
        box.MaxEdge.Y = kept.MaxEdge.Y;
    } else if (aboutAxis && axis == core::vector3df(0, 0, 1)) {
        box.MinEdge.Z = kept.MinEdge.Z;
        box.MaxEdge.Z = kept.MaxEdge.Z;
    }
    setBoundingBox(box);
}

const core::aabbox3df& CBillboardSceneNode::getTransformedBoundingBox() const {
    // The result is cached, so a moved parent shows here only after the dirty flag has been set
    // again.
    if (hasFlag(scene::ESNF_BOX_DIRTY)) {
        m_transformedBox = getBoundingBox();
        if (getParent())
            getParent()->getAbsoluteTransformation().transformBoxEx(m_transformedBox);
        clearBoxDirty();
    }
    return m_transformedBox;
}

} // namespace collada
} // namespace quarn
