#pragma once

#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IAnimationPlayer.h"

#include <cstdint>
#include <memory>
#include <string>

class CComponentTemplate;
class IGameObjectNode;

// Plays the clips of one animation file on its owner's scene (type 6). The
// component keeps the clip clock in game milliseconds and tells the
// engine side (an IAnimationPlayer from the host) which instant to show;
// the pose is evaluated only while the node is shown, and on old devices
// under load only every other frame. Event texts "effect:NAME[.node:NODE]"
// start effects on the owner.
//
// Without an owner, a node, a host or an animation file there is no
// controller: every play request does nothing and every lookup reports -1,
// null or 0.
class CAnimationComponent : public IAnimationComponent, public IAnimationEventSink {
public:
    enum { MAX_CONTROLLERS = 4, MAX_EFFECT_NAME = 63 };

    // Set by the level while it updates its objects on a slow device.
    static uint8_t s_cnt;

    CAnimationComponent(CGameObject* owner, const CComponentTemplate* record);
    ~CAnimationComponent() override;

    // With a stream, reads a private record first (false, logged, when it
    // runs out). Then builds the animators and takes the defaults.
    bool Load(CMemoryStream* stream) override;
    // Starts the default clip unless a clip plays.
    void Init() override;
    void Update(int dt) override;

    // --- IAnimationComponent.
    int FindClip(const char* name) const override { return GetAnimationIdFromName(name); }
    void PlayClip(int clipId) override { PlayAnimation(clipId); }
    SAnimationController* GetController() override { return m_controllerCount > 0 ? &m_controllers[0] : nullptr; }
    void SetCurrentAnimationTime(int ms) override;

    // Nothing for -1 or without a controller; a clip other than the one
    // playing stops the owner's linked effects first.
    void PlayAnimation(int clipId);
    // Starts (or restarts, for the clip playing) the clip at time 0; an id
    // outside the library plays the first clip.
    void PlayAnimationOnController(int controller, int clipId);
    int GetAnimationIdFromName(const char* name) const;
    const char* GetAnimationNameFromID(int clipId) const;
    int GetAnimationTimeFromID(int clipId) const;
    int GetClipCount() const;
    // Advances the controller's clock by dt ms; 0 on the update on which a
    // clip that does not loop reaches its end, else 1.
    int UpdateAnimationController(int controller, int dt);
    // Acts on one animation event's text.
    void HandleEvents(const char* text) override;

    int GetControllerCount() const { return m_controllerCount; }
    const SAnimationController& GetControllerState(int controller) const { return m_controllers[controller]; }
    const std::string& GetDefaultAnimationName() const { return m_defaultName; }

private:
    void BuildAnimators(const CComponentTemplate& record);

    // The frame's fields first, near the component's own: the name of the
    // default clip would put the first controller on a line of its own.
    uint8_t m_frameParity = 0;
    IGameObjectNode* m_node = nullptr;
    int m_controllerCount = 0;
    std::unique_ptr<IAnimationPlayer> m_player;
    SAnimationController m_controllers[MAX_CONTROLLERS];
    bool m_noDefaultAnimation = true;
    bool m_defaultLoop = false;
    float m_defaultSpeed = 0.f;
    std::string m_defaultName;
    std::unique_ptr<CComponentTemplate> m_private;
};
