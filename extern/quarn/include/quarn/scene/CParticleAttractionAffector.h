/*
 * Holds the point, speed, direction switch and axis switches of a particle affector, together with
 * the clock its affect method works from. The setters only store their value, so they may be
 * called in any order and between any two affect calls.
 */
#pragma once

#include "quarn/scene/IParticleAttractionAffector.h"

namespace quarn {
namespace scene {

// Writes and reads no attributes; a node never restores it.
class CParticleAttractionAffector : public IParticleAttractionAffector {
public:
    CParticleAttractionAffector(const core::vector3df& point, f32 speed, bool attract, bool affectX, bool affectY,
                                bool affectZ);

    // The clock runs whether enabled or not.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setPoint(const core::vector3df& point) override { m_point = point; }
    void setAttract(bool attract) override { m_attract = attract; }
    void setAffectX(bool affect) override { m_affectX = affect; }
    void setAffectY(bool affect) override { m_affectY = affect; }
    void setAffectZ(bool affect) override { m_affectZ = affect; }
    const core::vector3df& getPoint() const override { return m_point; }
    bool getAttract() const override { return m_attract; }
    bool getAffectX() const override { return m_affectX; }
    bool getAffectY() const override { return m_affectY; }
    bool getAffectZ() const override { return m_affectZ; }
    void setSpeed(f32 speed) override { m_speed = speed; }
    f32 getSpeed() const override { return m_speed; }

private:
    core::vector3df m_point;
    f32 m_speed;
    bool m_affectX;
    bool m_affectY;
    bool m_affectZ;
    bool m_attract;
    // Kept because affect receives an absolute time and not a step: with 1000 stored and a now of
    // 1016, the elapsed time is 16.
    u32 m_lastTime;
};

} // namespace scene
} // namespace quarn
