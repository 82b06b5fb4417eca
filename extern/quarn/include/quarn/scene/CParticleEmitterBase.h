/*
 * Implements the shared setters and getters of an emitter interface on top of one settings struct,
 * so a concrete emitter adds only what is its own. Deriving from the Interface parameter puts the
 * overrides straight onto that interface's virtual methods, without multiple inheritance. Each
 * must match a virtual method there, or the template does not compile for that interface.
 */
#pragma once

#include "quarn/scene/SParticleEmitterSettings.h"

namespace quarn {
namespace scene {

// The common settings' accessors of every classic emitter over its interface.
template <class Interface>
class CParticleEmitterBase : public Interface {
public:
    void setDirection(const core::vector3df& direction) override { m_settings.direction = direction; }
    // Minimum and maximum are stored independently: setting 50 here while the maximum is 20 leaves
    // both values as they are.
    void setMinParticlesPerSecond(u32 perSecond) override { m_settings.minParticlesPerSecond = perSecond; }
    void setMaxParticlesPerSecond(u32 perSecond) override { m_settings.maxParticlesPerSecond = perSecond; }
    void setMinStartColor(const video::SColor& color) override { m_settings.minStartColor = color; }
    void setMaxStartColor(const video::SColor& color) override { m_settings.maxStartColor = color; }
    const core::vector3df& getDirection() const override { return m_settings.direction; }
    u32 getMinParticlesPerSecond() const override { return m_settings.minParticlesPerSecond; }
    u32 getMaxParticlesPerSecond() const override { return m_settings.maxParticlesPerSecond; }
    // Refers into the settings, so a later setMinStartColor changes what the caller sees; copy it
    // to keep the old colour.
    const video::SColor& getMinStartColor() const override { return m_settings.minStartColor; }
    const video::SColor& getMaxStartColor() const override { return m_settings.maxStartColor; }

    // Set only by the constructor and by reading attributes.
    u32 getMinLifeTime() const { return m_settings.minLifeTime; }
    u32 getMaxLifeTime() const { return m_settings.maxLifeTime; }
    s32 getMaxAngleDegrees() const { return m_settings.maxAngleDegrees; }

protected:
    explicit CParticleEmitterBase(const SParticleEmitterSettings& settings) : m_settings(settings) {}

    SParticleEmitterSettings m_settings;
};

} // namespace scene
} // namespace quarn
