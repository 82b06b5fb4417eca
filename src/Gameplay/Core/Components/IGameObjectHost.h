#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CComponentTemplate;
class CGameObject;
class IAnimationComponent;
class IAnimationEventSink;
class IAnimationPlayer;
class IBoxNode;
class ICylinderNode;
class IGameObjectMaterials;
class IGameObjectNode;
class IPlaneNode;

// What game objects need from the level, the application and the
// presentation around them. A headless match installs none; game objects
// then answer as the menu-less, node-less, clockless simulation.
class IGameObjectHost {
public:
    virtual ~IGameObjectHost() {}

    // The menu background level updates its objects even when culled.
    virtual bool IsMenuLevel() const = 0;
    // The application's frame time stamp, in ms.
    virtual uint32_t GetFrameTime() const = 0;
    // An OpenGL ES 1.1 device skips the finest level of detail.
    virtual bool IsOpenGL11() const = 0;
    // The scene of a mesh file, with one reference for the caller; null when
    // the file gives none.
    virtual IGameObjectNode* CreateMeshNode(const std::string& file) = 0;
    // A new laser beam node without parent, one reference for the caller.
    virtual IGameObjectNode* CreateLaserNode() = 0;
    // New procedural nodes without parent, id -1, one reference for the
    // caller; null when none can be made.
    virtual IBoxNode* CreateBoxNode() = 0;
    virtual IPlaneNode* CreatePlaneNode() = 0;
    virtual ICylinderNode* CreateCylinderNode() = 0;
    // The clips of an animation file playing on the node (its animators
    // taken off first), their events sent to the sink; null when the file
    // gives none. The caller owns it.
    virtual IAnimationPlayer* CreateAnimationPlayer(const std::string& file, IGameObjectNode* node,
                                                    IAnimationEventSink* sink) = 0;
    // Starts the named effect of the effect library on the object, at its
    // node of the name (the object's own node for an empty name).
    virtual void StartEffect(CGameObject* object, const std::string& effect, const std::string& nodeName) = 0;

    // The materials of the mesh nodes below the node (the shadow node, when
    // not null, contributes only its children); null when it has none.
    // The caller owns it.
    virtual IGameObjectMaterials* CollectMaterials(IGameObjectNode* node, IGameObjectNode* shadow) = 0;

    // Team colours: textures loaded from now on are recoloured for the
    // player (-1 for none).
    virtual void SetTexturePlayer(int playerId) = 0;
    // Recolours the textures of a node already built for the player.
    virtual void RecolourNode(IGameObjectNode* node, int playerId) = 0;
    // Puts the node under the scene's root, or takes it out of the scene.
    virtual void AttachToScene(IGameObjectNode* node) = 0;
    virtual void DetachFromScene(IGameObjectNode* node) = 0;

    // The level's static batch. Whether the level file's static objects are
    // gathered into one (the "STATIC_BATCHING" debug switch; never without
    // a scene). The nodes compiled into a new static batch of the level's
    // scene, which replaces any earlier one and stays until released: for
    // each node, whether the batch holds its geometry (a node it could not
    // take must stay in the scene as it was). A host without a scene holds
    // none.
    virtual bool IsStaticBatchingEnabled() const { return false; }
    virtual std::vector<bool> CompileStaticBatch(const std::vector<IGameObjectNode*>& nodes) {
        return std::vector<bool>(nodes.size(), false);
    }
    virtual void ReleaseStaticBatch() {}
};
