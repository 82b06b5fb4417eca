/*
 * Lowers an entity to the ground at a steady rate. Start raises the owner's m_jumping flag, and
 * Run clears it on landing.
 */
#include "Gameplay/Core/Actions/ActionDropDown.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/IStateSink.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/RTSStream.h"

void ActionDropDown::Start() {
    if (Entity* owner = m_entity.get())
        owner->m_jumping = 1;
}

int ActionDropDown::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    Game* game = Match();
    if (!owner)
        return E_RESULT_DONE;
    // At a fall speed of 0.5, a 16 ms tick lowers the entity by 8 units.
    const float z = owner->m_position.Z - float(dt) * m_fallSpeed;
    // Without a terrain the ground is at 0.
    const float ground =
        game && game->m_terrain ? game->m_terrain->GetGroundUnitZ(owner->m_position.X, owner->m_position.Y) : 0.f;
    // A step that would end below the ground is cut off at ground height. Landing exactly on it
    // still counts as falling, so the flag is cleared one run later.
    if (z < ground) {
        owner->m_position.Z = ground;
        owner->m_jumping = 0;
        return E_RESULT_DONE;
    }
    owner->m_position.Z = z;
    return E_RESULT_RUNNING;
}

void ActionDropDown::VisitState(IStateSink& sink) const { sink.Float("fallSpeed", m_fallSpeed); }

void ActionDropDown::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << m_fallSpeed;
}

bool ActionDropDown::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    stream >> m_fallSpeed;
    return !stream.HasError();
}
