/*
 * Turns a ring of game objects about a centre node and poses them update by update. Entry 0 of
 * m_entries is the centre and model k is entry k + 1. Init fills the entries and lays out the
 * circle; Update then eases the centre towards the selected model, turns the models against it and
 * moves the one at the front outwards. Clear undoes this and must run while the game objects still
 * exist, since the entries hold plain pointers to them. Constructor and destructor keep
 * s_displays, through which ClearAll reaches the living displays.
 */
#include "Gamestates/Level/CMenuScene.h"

#include "Gamestates/Level/CGameObjectSceneHost.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"

#include "quarn/core/quaternion.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/scene/ISceneNode.h"

#include <algorithm>
#include <cmath>

using quarn::core::quaternion;
using quarn::core::vector3df;
using quarn::scene::ISceneNode;

namespace {

const float PI = 3.14159265358979f;
const float TWO_PI = 2.f * PI;

ISceneNode* sceneNodeOf(const CGameObject* object) {
    return object ? CGameObjectSceneHost::SceneNodeOf(object->GetSceneNode()) : nullptr;
}

quarn::u32 frameTime(int timeMs) { return timeMs > 0 ? quarn::u32(timeMs) : 0u; }

// The turn about the vertical as a unit quaternion.
quaternion turnAboutZ(float turn) {
    quaternion q(0.f, 0.f, std::sin(turn / 2.f), std::cos(turn / 2.f));
    if (std::fabs(q.dotProduct(q) - 1.f) > 0.f)
        q.normalize();
    return q;
}

void animateCamera(quarn::scene::CSceneManager* scene, quarn::u32 time) {
    if (ISceneNode* camera = scene ? scene->getActiveCamera() : nullptr) {
        camera->onAnimate(time);
        camera->updateAbsolutePosition(false);
    }
}

} // namespace

const vector3df CMenuScene::MENU_CENTRE(0.f, 1200.f, -120.f);

std::vector<CMenuScene*> CMenuScene::s_displays;

CMenuScene::CMenuScene(quarn::scene::CSceneManager* scene) : m_scene(scene) { s_displays.push_back(this); }

CMenuScene::~CMenuScene() {
    Clear();
    s_displays.erase(std::remove(s_displays.begin(), s_displays.end(), this), s_displays.end());
}

void CMenuScene::ClearAll() {
    for (CMenuScene* display : s_displays)
        display->Clear();
}

void CMenuScene::Init(CGameObject* const* objects, int count, const vector3df& centre, float radius) {
    Clear();
    for (int i = 0; i < count; ++i) {
        // A null array reads as null objects: with a count above 0 it still makes entry 0, a
        // centre without models.
        CGameObject* object = objects ? objects[i] : nullptr;
        // Only the first place may stand for a centre of the display's own.
        if (object || i == 0)
            AddObject(object);
    }
    SetPosition(centre);
    // Has to follow the AddObject calls, because the angles depend on the final number of models.
    SetupRadialPositions(radius);
    m_active = true;
}

void CMenuScene::AddObject(CGameObject* object) {
    SMenuNode entry;
    entry.object = object;
    if (object) {
        if (ISceneNode* node = sceneNodeOf(object)) {
            // Only a model with a "Rotate" node gets a spin speed here; one with just "Facing"
            // stays at 0, so it is turned but does not spin until SetSpeed changes that.
            if (ISceneNode* rotate = node->getSceneNodeFromName("Rotate")) {
                entry.node = rotate;
                entry.spinSpeed = SPIN_SPEED;
            } else {
                entry.node = node->getSceneNodeFromName("Facing");
            }
        }
    } else if (m_entries.empty() && m_scene) {
        ISceneNode* centre = new quarn::scene::CEmptySceneNode(-1);
        m_scene->getRootSceneNode()->addChild(centre);
        // The root node holds the centre from here on, so the creating reference is given up.
        centre->drop();
        centre->setVisible(false);
        entry.node = centre;
        m_ownsCentre = true;
    }
    m_entries.push_back(entry);
}

void CMenuScene::SetupRadialPositions(float radius) {
    m_radius = radius;
    const int models = GetModelCount();
    if (models < 2)
        return;
    ISceneNode* centre = GetNode();
    for (int k = 0; k < models; ++k) {
        SMenuNode& entry = m_entries[size_t(k) + 1];
        // Four models stand at 0, 90, 180 and 270 degrees; with radius 500 model 0 lands at (0,
        // -500) and model 1 at (500, 0).
        entry.angle = 360.f * float(k) / float(models);
        ISceneNode* node = sceneNodeOf(entry.object);
        if (!node)
            continue;
        const float a = entry.angle * PI / 180.f;
        node->setPosition(vector3df(radius * std::sin(a), -radius * std::cos(a), 0.f));
        if (centre)
            centre->addChild(node);
    }
}

void CMenuScene::SetPosition(const vector3df& centre) {
    m_centre = centre;
    if (ISceneNode* node = GetNode())
        node->setPosition(centre);
}

void CMenuScene::SetSpeed(float speed, int model) {
    for (size_t i = 1; i < m_entries.size(); ++i)
        if (model == -1 || int(i) - 1 == model)
            m_entries[i].spinSpeed = speed;
}

void CMenuScene::ChangeColor(int playerId) {
    IGameObjectHost* host = CGameObject::GetHost();
    for (size_t i = 1; host && i < m_entries.size(); ++i)
        if (m_entries[i].object && m_entries[i].object->GetSceneNode())
            host->RecolourNode(m_entries[i].object->GetSceneNode(), playerId);
}

float CMenuScene::GetAngle(int model) const {
    return model >= 0 && model < GetModelCount() ? m_entries[size_t(model) + 1].angle : 0.f;
}

float CMenuScene::GetSpin(int model) const {
    return model >= 0 && model < GetModelCount() ? m_entries[size_t(model) + 1].spin : 0.f;
}

ISceneNode* CMenuScene::GetNode() const { return m_entries.empty() ? nullptr : m_entries[0].node; }

float CMenuScene::centreTurn() const {
    const ISceneNode* centre = GetNode();
    if (!centre)
        return 0.f;
    const quaternion& q = centre->getRotation();
    // Rounding can push W just past 1, where acos gives no number; that and a vanishing axis count
    // as no turn.
    if (std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z) <= 0.000001f || q.W < -1.f || q.W > 1.f)
        return 0.f;
    // W alone gives the angle: about 0.707 is a quarter turn, about -0.707 three quarters.
    return 2.f * std::acos(q.W);
}

void CMenuScene::stepOut(const SMenuNode& entry, float centre) const {
    ISceneNode* node = sceneNodeOf(entry.object);
    if (!node)
        return;
    // The model's distance from the front, folded to the shorter way round: a centre at 350
    // degrees and a model at 0 give 350, then 10.
    float d = centre - entry.angle * PI / 180.f;
    if (d < 0.f)
        d += TWO_PI;
    d = std::fabs(d);
    if (d > PI)
        d = TWO_PI - d;
    // 1 at the very front, falling to 0 at the zone's edge of about 30 degrees; 15 degrees off
    // gives 0.5.
    const float k = d < STEP_OUT_ZONE ? (STEP_OUT_ZONE - d) / STEP_OUT_ZONE : 0.f;
    vector3df position = node->getPosition();
    const float r = std::sqrt(position.X * position.X + position.Y * position.Y);
    if (r <= 0.f)
        return;
    // Each call covers 80 % of the remaining way: with radius 500 a model at the front goes from
    // 500 to 640, then 668, towards 675.
    const float reach = r + ((1.f + STEP_OUT_SHARE * k) * m_radius - r) * STEP_OUT_EASING;
    position.X *= reach / r;
    position.Y *= reach / r;
    node->setPosition(position);
}

void CMenuScene::Update(int timeMs) {
    if (!m_active)
        return;
    ISceneNode* centre = GetNode();
    if (centre)
        centre->setVisible(true);
    const quarn::u32 time = frameTime(timeMs);
    const int models = GetModelCount();
    // Entry 0 goes first, so that stepOut reads the centre's turn of this update and not of the
    // last.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        SMenuNode& entry = m_entries[i];
        if (entry.node) {
            float a = GetAngle(m_selected) * PI / 180.f;
            // A swipe over the whole width shifts the ring by one place: with four models a
            // fraction of 0.5 takes off 45 degrees. With fewer than three models the swipe is
            // ignored.
            if (models >= 3)
                a -= TWO_PI * m_dragFraction / float(models);
            float turn = a;
            if (i > 0) {
                if (int(i) - 1 == m_selected)
                    entry.spin += float(timeMs) * entry.spinSpeed / float(SPIN_TIME_BASE);
                else
                    entry.spin = 0.f;
                // The centre's turn is taken off again, so that a model keeps its facing while the
                // ring carries it round.
                turn = entry.spin - a;
            }
            quaternion rotation;
            // The easing is per call, not per millisecond: each update covers 0.4 of the turn that
            // is left.
            rotation.slerp(entry.node->getRotation(), turnAboutZ(turn), ROTATION_EASING);
            entry.node->setRotation(rotation);
        }
        if (i > 0 && entry.object)
            stepOut(entry, centreTurn());
        if (entry.object) {
            entry.object->Enable(true);
            entry.object->Update(timeMs);
            if (ISceneNode* node = sceneNodeOf(entry.object))
                node->onAnimate(time);
        } else if (i == 0 && entry.node) {
            animateCamera(m_scene, time);
            entry.node->onAnimate(time);
            animateCamera(m_scene, time);
        }
    }
    animateCamera(m_scene, time);
    if (centre) {
        centre->onAnimate(time);
        centre->updateAbsolutePosition(false);
        centre->setVisible(false);
    }
}

void CMenuScene::Clear() {
    IGameObjectHost* host = CGameObject::GetHost();
    for (size_t i = 1; i < m_entries.size(); ++i) {
        CGameObject* object = m_entries[i].object;
        if (!object)
            continue;
        object->Enable(false);
        if (host && object->GetSceneNode())
            host->AttachToScene(object->GetSceneNode());
    }
    // Only a centre made by AddObject is removed, and before the entries are cleared, since
    // GetNode reads entry 0.
    if (m_ownsCentre)
        if (ISceneNode* centre = GetNode())
            centre->remove();
    m_entries.clear();
    m_ownsCentre = false;
    m_active = false;
    m_selected = 0;
}
