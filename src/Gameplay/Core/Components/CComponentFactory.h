#pragma once

class CComponentTemplate;
class CGameObject;
class IComponent;

// Turns one component record into the run-time component of a game object.
//
// Made here: the visibility (2) and run-script (11) components, which carry
// their record; the box, plane and cylinder components (16, 17, 18), which
// make their owner's procedural node through the game objects' host
// (IGameObjectHost; headless they carry their record only); and the
// animation component (6), which plays on the scene and so is made only
// with a host (its clips come from the host's animation player); headless there
// is none. Types 0, 1 and 15 are the game object's own (base, mesh, custom
// node); the other types have no run-time component, or none built yet.
class CComponentFactory {
public:
    // The component of the type for the owner, working from the record (not
    // owned: it must outlive the component), not yet loaded; the caller owns
    // it. Null for a type without a run-time component.
    static IComponent* CreateComponent(int type, CGameObject* owner, const CComponentTemplate* record);
};
