// The game object's saved form, shared by the scene objects' section and
// the remembered enemy buildings: i32 id, i32 template index, u8 enabled,
// then tagged parts ended by tag 0. Tag 3 is the trigger component's
// record; tag 6 the four freeze bytes (frozen, freezable, freeze enabled,
// free when unfrozen), the position, the rotation as a quaternion and the
// animation component's record (i32 clip, u8 loop, f32 speed, i32 time,
// u8 ended). All of it is the object's own state, so it round-trips with
// or without a scene node.
#include "Gameplay/Core/Level/CLevel.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Entities/Entity.h"

#include "quarn/core/quaternion.h"

#include <cmath>

namespace {

using quarn::s16;
using quarn::s32;
using quarn::u8;

enum { TAG_END = 0, TAG_TRIGGER = 3, TAG_FREEZE = 6 };

CTriggerComponent* TriggerOf(const CGameObject& object) {
    return dynamic_cast<CTriggerComponent*>(object.GetComponent(ECT_TRIGGER));
}

// The entity list form: i16 count, then the ids.
void WriteIds(RTSStream& out, const std::vector<int>& ids) {
    out << s16(ids.size());
    for (int id : ids)
        out << s32(id);
}

bool ReadIds(RTSStream& in, std::vector<int>& ids) {
    s16 count = 0;
    in >> count;
    if (in.HasError() || count < 0)
        return false;
    ids.clear();
    for (s16 i = 0; i < count && !in.HasError(); ++i) {
        s32 id = 0;
        in >> id;
        ids.push_back(id);
    }
    return !in.HasError();
}

void WriteTrigger(RTSStream& out, const CTriggerComponent& trigger) {
    const CTriggerComponent::SSavedState state = trigger.GetSavedState();
    out << s32(state.cameraState) << u8(state.enabled);
    WriteIds(out, state.watched);
    out << s32(state.kind) << u8(state.active) << u8(state.fireOnce) << s32(state.perEntity) << s32(state.delay)
        << s32(state.activationTime);
    WriteIds(out, state.inside);
}

bool ReadTrigger(RTSStream& in, CTriggerComponent& trigger) {
    CTriggerComponent::SSavedState state;
    u8 enabled = 0, active = 0, fireOnce = 0;
    in >> state.cameraState >> enabled;
    if (!ReadIds(in, state.watched))
        return false;
    in >> state.kind >> active >> fireOnce >> state.perEntity >> state.delay >> state.activationTime;
    if (!ReadIds(in, state.inside))
        return false;
    state.enabled = enabled != 0;
    state.active = active != 0;
    state.fireOnce = fireOnce != 0;
    trigger.RestoreSavedState(state);
    return true;
}

// An object without animators saves the record of no clip.
void WriteAnimation(RTSStream& out, IAnimationComponent* animation) {
    const SAnimationController none;
    const SAnimationController* controller = animation ? animation->GetController() : nullptr;
    if (!controller)
        controller = &none;
    out << s32(controller->clipId) << u8(controller->loop ? 1 : 0) << controller->speed << s32(controller->time)
        << u8(controller->ended ? 1 : 0);
}

bool IsFlag(u8 value) { return value <= 1; }

bool Refuse(const char* section, int id, const char* field) {
    CGameLog::error("saved game refused: %s: object %d: %s is damaged or cut short", section, id, field);
    return false;
}

// The freeze block after its tag, checked whole before the object is
// touched.
bool ReadFreeze(RTSStream& in, CGameObject& object, const char* section) {
    u8 flags[4] = {0, 0, 0, 0};
    quarn::core::vector3df position;
    quarn::core::quaternion rotation;
    in >> flags[0] >> flags[1] >> flags[2] >> flags[3] >> position >> rotation;
    if (in.HasError() || !IsFlag(flags[0]) || !IsFlag(flags[1]) || !IsFlag(flags[2]) || !IsFlag(flags[3]))
        return Refuse(section, object.GetID(), "the freeze flags");
    if (!std::isfinite(position.X) || !std::isfinite(position.Y) || !std::isfinite(position.Z) ||
        !std::isfinite(rotation.X) || !std::isfinite(rotation.Y) || !std::isfinite(rotation.Z) ||
        !std::isfinite(rotation.W))
        return Refuse(section, object.GetID(), "the transform");
    s32 clipId = -1, time = 0;
    u8 loop = 0, ended = 0;
    float speed = 1.f;
    in >> clipId >> loop >> speed >> time >> ended;
    if (in.HasError() || clipId < -1 || !IsFlag(loop) || !IsFlag(ended) || !std::isfinite(speed))
        return Refuse(section, object.GetID(), "the animation record");

    object.SetFrozen(flags[0] != 0);
    object.SetFreezable(flags[1] != 0);
    object.EnableFreeze(flags[2] != 0);
    object.SetFreeWhenUnfrozen(flags[3] != 0);
    object.SetRotationQuaternion(rotation);
    object.SetPosition(position);
    if (IAnimationComponent* animation = object.GetAnimation()) {
        // Playing the clip stops the linked effects of another one and
        // restarts it; the saved clock then overwrites the start.
        animation->PlayClip(clipId);
        if (SAnimationController* controller = animation->GetController()) {
            controller->loop = loop != 0;
            controller->speed = speed;
            controller->time = time;
            controller->ended = ended != 0;
        }
    }
    return true;
}

} // namespace

unsigned CLevel::ObjectSaveParts(const CGameObject& object) const {
    unsigned parts = TriggerOf(object) ? unsigned(OBJECT_PART_TRIGGER) : 0u;
    const bool bound = bool(ObjToEntity(&object));
    if (object.IsFreezable() && bound)
        parts |= OBJECT_PART_FREEZE;
    if (object.GetID() > 0 && !bound && object.GetAnimation())
        parts |= OBJECT_PART_FREEZE;
    return parts;
}

void CLevel::WriteObjectRecord(RTSStream& out, const CGameObject& object, unsigned parts) {
    out << s32(object.GetID()) << s32(object.GetTemplateIndex()) << u8(object.IsEnabled() ? 1 : 0);
    const CTriggerComponent* trigger = TriggerOf(object);
    if ((parts & OBJECT_PART_TRIGGER) && trigger) {
        out << s16(TAG_TRIGGER);
        WriteTrigger(out, *trigger);
    }
    if (parts & OBJECT_PART_FREEZE) {
        quarn::core::quaternion rotation;
        object.GetQuaternionRotation(rotation);
        out << s16(TAG_FREEZE) << u8(object.GetFrozenFlag() ? 1 : 0) << u8(object.IsFreezable() ? 1 : 0)
            << u8(object.IsFreezeEnabled() ? 1 : 0) << u8(object.IsFreeWhenUnfrozen() ? 1 : 0)
            << object.GetPosition() << rotation;
        WriteAnimation(out, object.GetAnimation());
    }
    out << s16(TAG_END);
}

bool CLevel::ReadObjectParts(RTSStream& in, CGameObject& object, const char* section) {
    bool seen[2] = {false, false};
    for (;;) {
        s16 tag = TAG_END;
        in >> tag;
        if (in.HasError())
            return Refuse(section, object.GetID(), "a part's tag");
        if (tag == TAG_END)
            return true;
        if (tag == TAG_TRIGGER && !seen[0]) {
            seen[0] = true;
            CTriggerComponent* trigger = TriggerOf(object);
            if (!trigger) {
                CGameLog::error("saved game refused: %s: object %d: a trigger record for an object without a trigger",
                                section, object.GetID());
                return false;
            }
            if (!ReadTrigger(in, *trigger))
                return Refuse(section, object.GetID(), "the trigger record");
        } else if (tag == TAG_FREEZE && !seen[1]) {
            seen[1] = true;
            if (!ReadFreeze(in, object, section))
                return false;
        } else {
            CGameLog::error("saved game refused: %s: object %d: part %d is unknown or repeated", section,
                            object.GetID(), int(tag));
            return false;
        }
    }
}
