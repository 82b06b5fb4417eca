#pragma once

namespace quarn {
namespace scene {
class ISceneNode;
}
} // namespace quarn

// One model display of the front-end menus (the campaign and faction
// carousels), as the game scene manager updates and draws it with its menu
// camera. The manager holds three slots and does not own what is put in
// them. Main thread.
class IMenuDisplay {
public:
    virtual ~IMenuDisplay() {}

    // Only an active display is updated and drawn.
    virtual bool IsActive() const = 0;
    // The carousel's centre node (drawn with its subtree); null when the
    // display has no entries.
    virtual quarn::scene::ISceneNode* GetNode() const = 0;
    // One animation step of timeMs milliseconds, the menu camera active.
    virtual void Update(int timeMs) = 0;
    // Empties the display (the scene manager's clear).
    virtual void Clear() = 0;
};
