#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

// The disgorge ability: at its start, every enemy ground unit inside the
// triangle from the unit to the two corners of a line m_length ahead (half
// m_halfWidth to each side) takes the damage and a buff; then the unit stays
// busy with its "puke" animation for the duration.
class ActionDisgorge : public Action {
public:
    ActionDisgorge() : ActionDisgorge(0, 0, 0, 0, 0, 0) {}
    // Length, half-width, damage, duration (ms), the buff's value (its
    // reload bonus) and parameter (its time ms).
    ActionDisgorge(int length, int halfWidth, int damage, int duration, int buffValue, int buffParam);

    // Whether p1 and p2 lie on the same side of the line through a and b;
    // a point on the line is on both sides.
    static bool SameSide(const quarn::core::vector3df& p1, const quarn::core::vector3df& p2,
                         const quarn::core::vector3df& a, const quarn::core::vector3df& b);
    // Whether p lies in the triangle (edges included), z ignored; a flat
    // triangle holds no point.
    static bool InTriangle(const quarn::core::vector2df& p, const quarn::core::vector2df& a,
                           const quarn::core::vector2df& b, const quarn::core::vector2df& c);

    int GetType() const override { return ACTION_DISGORGE; }
    void Start() override;
    // 3 once the time left is below 0; else counts down.
    int Run(quarn::u32 dt) override;

    const quarn::core::vector2df& GetCornerA() const { return m_cornerA; }
    const quarn::core::vector2df& GetCornerB() const { return m_cornerB; }
    int GetTimeLeft() const { return m_timeLeft; }

    void VisitState(IStateSink& sink) const override;
    // After the frame, the twelve 32-bit values field by field in member
    // order: length, damage, half-width, time left, buff value, buff
    // parameter, origin, corner A, corner B.
    void write_to_stream(RTSStream& stream) const override;
    bool read_from_stream(RTSStream& stream) override;

private:
    void HitUnitsInside(Game& game, Entity& owner);

    int m_length;
    int m_damage;
    int m_halfWidth;
    int m_timeLeft;
    int m_buffValue;
    int m_buffParam;
    quarn::core::vector2df m_origin;
    quarn::core::vector2df m_cornerA;
    quarn::core::vector2df m_cornerB;
};
