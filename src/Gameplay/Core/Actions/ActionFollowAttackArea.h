#pragma once

#include "Gameplay/Core/Actions/Action.h"

// Keeps attack-moving after a moving entity (a new unit sent to a rally
// entity): every REISSUE_MS it gives the unit a fresh attack-move toward
// the entity, when the entity is more than 200 units from where the last
// one went. The attack-move lets this order run below it while it walks.
// It never ends by itself.
class ActionFollowAttackArea : public Action {
public:
    enum { REISSUE_MS = 3000, MOVED_SQ = 40000 };
    // Where no attack-move has gone yet.
    static constexpr float NO_POSITION = -123456792.0f;

    ActionFollowAttackArea() : ActionFollowAttackArea(ManagedPtr<Entity>()) {}
    explicit ActionFollowAttackArea(const ManagedPtr<Entity>& followed);

    int GetType() const override { return ACTION_FOLLOW_ATTACK_AREA; }
    int Run(quarn::u32 dt) override;

    int GetTimer() const { return m_timer; }
    const quarn::core::vector2df& GetLastPos() const { return m_lastPos; }

    void VisitState(IStateSink& sink) const override;
    // After the frame: timer, last position x, y.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    int m_timer;
    quarn::core::vector2df m_lastPos;
};
