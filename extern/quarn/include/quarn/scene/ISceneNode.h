#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/IObject.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/quaternion.h"
#include "quarn/core/vector3d.h"
#include "quarn/io/attributes/IAttributeExchangingObject.h"
#include "quarn/scene/CIntrusiveList.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/scene/ESceneNodeFlags.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

#include <list>
#include <vector>

namespace quarn {

struct SEvent;

namespace scene {

class CSceneManager;
class ISceneNodeAnimator;
class ITriangleSelector;

// A node of the scene graph and the base of every node type.
//
// Ownership: a node starts with one reference (its creator's); a parent holds
// one reference to each child and a node one to each entry of its animator
// lists. The last drop runs onDelete (which releases the animators) and then
// the destructor (which releases the children and the triangle selector).
//
// Transforms are lazy: the setters store and mark; getRelativeTransformation
// rebuilds the local matrix from position, rotation and scale when marked;
// the absolute (world) matrix follows only in updateAbsolutePosition, which
// onAnimate runs once per frame. getAbsoluteTransformation returns it as
// stored. Matrices are the engine's CMatrix4, translation in elements 12-14.
//
// Main thread only.
class ISceneNode : public IObject,
                   public SIntrusiveListHook<ISceneNode>,
                   public virtual io::IAttributeExchangingObject {
public:
    typedef CIntrusiveList<ISceneNode> ChildList;
    typedef std::list<ISceneNodeAnimator*, core::SAllocator<ISceneNodeAnimator*> > AnimatorList;
    typedef std::vector<ISceneNode*, core::SAllocator<ISceneNode*> > NodeArray;

    // Builds the local and absolute matrices at once.
    ISceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
               const core::vector3df& scale);
    // Releases the children, the triangle selector and any animator still
    // attached (a node destroyed without its last drop included).
    ~ISceneNode() override;

    ISceneNode(const ISceneNode&) = delete;
    ISceneNode& operator=(const ISceneNode&) = delete;

    // Writes Name, Id, Position, Rotation, Scale, Visible, AutomaticCulling,
    // IsDebugObject, and with options whose flags are exactly 2 also
    // "Camera Offset" and "Rendering Layer". A null collection writes nothing.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Reads them back (missing ones take the collection's defaults: a set
    // without "Visible" hides the node) and updates the absolute matrix.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    // Registers the node for drawing; true lets the frame visit the children.
    virtual bool onRegisterSceneNode();
    // Runs the animators, updates the absolute matrix, then the children.
    virtual void onAnimate(u32 timeMs);
    // Runs the animators' updateTime, then the children's.
    virtual void onUpdateTime(u32 timeMs);
    virtual void render(void* renderData) = 0;
    // -1: the node does not count its vertices.
    virtual s32 getRenderVertexCount(void* renderData) const;

    virtual const c8* getName() const;
    // name must not be null.
    virtual void setName(const c8* name);
    virtual void setName(const core::stringc& name);

    // The local bounding box.
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    // The local box transformed by the absolute matrix (cached).
    virtual const core::aabbox3df& getTransformedBoundingBox() const;

    // As stored: valid after updateAbsolutePosition.
    virtual const core::matrix4& getAbsoluteTransformation() const;
    // Stores M and derives the relative transform through the parent's
    // inverse (the identity when the parent cannot be inverted).
    virtual void setAbsoluteTransformation(const core::matrix4& absolute);
    // Rebuilt first when position, rotation or scale changed.
    virtual const core::matrix4& getRelativeTransformation() const;
    // Decomposes M into position, rotation and scale and keeps M exactly.
    virtual void setRelativeTransformation(const core::matrix4& relative);

    virtual void setVisible(bool visible);
    virtual s32 getID() const;
    virtual void setID(s32 id);
    // Empty here; asset-built nodes return their asset identifier.
    virtual const c8* getUID() const;
    // Empty here; asset-built nodes return their scope name.
    virtual const c8* getScopeID() const;

    // Takes one reference and moves the child from any former parent. Null,
    // the node itself and any ancestor of the node are refused.
    virtual void addChild(ISceneNode* child);
    // False when child is not a direct child; else releases it (which may
    // destroy it).
    virtual bool removeChild(ISceneNode* child);
    virtual void removeAll();
    // Detaches the node from its parent.
    virtual void remove();

    // Appends (the same animator may be added twice), then onBind.
    virtual void addAnimator(ISceneNodeAnimator* animator);
    // The first entry equal to animator: onUnbind, then released.
    virtual void removeAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimators();
    // Kept alive only, never run; an animator already in the list is ignored.
    virtual void addBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimators();

    // An empty reference here: node types with geometry return theirs.
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const;
    virtual u32 getMaterialCount() const;
    virtual void notifyMaterialChanged();

    virtual const core::vector3df& getScale() const;
    virtual void setScale(const core::vector3df& scale);
    // Stored as given, not normalised.
    virtual const core::quaternion& getRotation() const;
    virtual void setRotation(const core::quaternion& rotation);
    virtual const core::vector3df& getPosition() const;
    virtual void setPosition(const core::vector3df& position);

    // Null here; asset-built nodes return their asset's user property.
    virtual const void* getUserProperty() const;
    virtual const c8* getUserPropertyStr() const;

    virtual ITriangleSelector* getTriangleSelector() const;
    // Holds the new selector before releasing the previous one.
    virtual void setTriangleSelector(ITriangleSelector* selector);

    // Recomputes the absolute matrix when the node, its parent link or the
    // parent's matrix changed; recursive walks every child regardless.
    virtual void updateAbsolutePosition(bool recursive);

    virtual E_SCENE_NODE_TYPE getType() const;
    // Null here: node types that can be cloned return a new node holding
    // its caller's reference.
    virtual ISceneNode* clone();

    // Opaque, not owned.
    virtual void setGameData(void* data);
    virtual void* getGameData() const;
    virtual void setCameraOffset(f32 offset);
    virtual f32 getCameraOffset() const;
    // Sort key of the solid pass; any value.
    virtual void setRenderingLayer(s32 layer);
    virtual s32 getRenderingLayer() const;
    virtual void onMaterialChanged();
    // Asset-built nodes restore their authored transform.
    virtual void resetTransform(bool recursive);
    // Passes the call to every child; mesh nodes also set their own bit.
    virtual void setNodeHierarchyAsShadowCaster(bool shadowCaster);
    virtual void notifyVisibilityChanged(bool visible);
    // After the node's scene manager changed.
    virtual void onChangedSceneManager();

    ISceneNode* getParent() const { return m_parent; }
    const ChildList& getChildren() const { return m_children; }
    const AnimatorList& getAnimators() const { return m_animators; }
    const AnimatorList& getBindedAnimators() const { return m_bindedAnimators; }
    CSceneManager* getSceneManager() const { return m_sceneManager; }

    // Stored as given (no check).
    void setAutomaticCulling(s32 culling) { m_automaticCulling = culling; }
    s32 getAutomaticCulling() const { return m_automaticCulling; }
    void setIsDebugObject(bool debugObject) { setFlag(ESNF_DEBUG_OBJECT, debugObject); }
    bool isDebugObject() const { return hasFlag(ESNF_DEBUG_OBJECT); }
    bool isVisible() const { return hasFlag(ESNF_VISIBLE); }
    u32 getFlags() const { return m_flags; }
    bool hasFlag(u32 flag) const { return (m_flags & flag) != 0; }

    // The translation of the absolute matrix, as stored.
    core::vector3df getAbsolutePosition() const { return m_absoluteTransformation.getTranslation(); }
    void setPosition(f32 x, f32 y, f32 z) { setPosition(core::vector3df(x, y, z)); }

    // Depth-first searches of the subtree, the node before its children;
    // names and identifiers compared without ASCII case.
    ISceneNode* getSceneNodeFromName(const c8* name);
    const ISceneNode* getSceneNodeFromName(const c8* name) const;
    ISceneNode* getSceneNodeFromUID(const c8* uid);
    const ISceneNode* getSceneNodeFromUID(const c8* uid) const;
    ISceneNode* getSceneNodeFromScopeID(const c8* scopeId);
    const ISceneNode* getSceneNodeFromScopeID(const c8* scopeId) const;
    // ESNT_ANY matches every node, so it returns this node.
    ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type);
    // Appends every match, in search order.
    void getSceneNodesFromType(E_SCENE_NODE_TYPE type, NodeArray& out);

    // One line per node of the subtree through the engine printer, indented
    // by depth; a non-zero maxDepth stops at that indentation.
    void logTree(s32 indent, s32 maxDepth) const;

    // Gives the node and its subtree a scene manager (children are told
    // before their parent).
    void setSceneManager(CSceneManager* manager);
    // The step of addChild that sets the parent; nothing else calls it.
    void setParent(ISceneNode* parent);

protected:
    // The common part of every clone: copies the settings, shares the
    // selector, clones the children and the (non-binded) animators.
    void cloneMembers(ISceneNode* source);

    // The last drop: releases the binded animators, then the animators.
    void onDelete() override;

    // Position, rotation (from the rows as given, normalised) and scale from
    // M through the virtual setters.
    void setLocalTransformFrom(const core::matrix4& matrix);

    void setFlag(u32 flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // For node types whose local box changes.
    void markBoxDirty() const { m_flags |= ESNF_BOX_DIRTY; }
    // For node types that keep their own transformed box.
    void clearBoxDirty() const { m_flags &= ~ESNF_BOX_DIRTY; }
    // For node types that work out their world matrix themselves: stores it
    // as given, leaving the local transform alone, and marks it changed so
    // the children follow.
    void storeAbsoluteTransformation(const core::matrix4& absolute);
    // Offers event to the animators that receive events, in list order; true
    // at the first that absorbs it. An animator may add or remove animators
    // (itself included) from inside its onEvent, as it may while animating.
    bool offerEventToAnimators(const SEvent& event);

private:
    bool isAncestorOrSelf(const ISceneNode* node) const;
    void prefetchTransforms() const;
    void runAnimators(u32 timeMs, bool animate);
    // Around every walk of the animator lists: the last to end compacts.
    void beginAnimatorWalk();
    void endAnimatorWalk();
    void compactAnimators();
    void releaseAnimators(AnimatorList& list);
    bool releaseAnimator(AnimatorList& list, ISceneNodeAnimator* animator);
    // Position, scale and rotation straight into the fields (no changed bit).
    void decompose(const core::matrix4& relative);

    // What the per-frame walks read of every node comes first, so that a
    // node costs the walk a few adjacent cache lines.
    mutable u32 m_flags;
    // Nesting of animator walks: removals inside one only clear the entry,
    // and the walk that ends last erases the cleared cells.
    s32 m_animatorWalks;
    bool m_animatorsToCompact;
    ISceneNode* m_parent;
    ChildList m_children;
    AnimatorList m_animators;
    core::matrix4 m_absoluteTransformation;
    mutable core::matrix4 m_relativeTransformation;
    core::vector3df m_position;
    core::quaternion m_rotation;
    core::vector3df m_scale;
    mutable core::aabbox3df m_transformedBoundingBox;
    s32 m_automaticCulling;
    core::stringc m_name;
    AnimatorList m_bindedAnimators;
    s32 m_id;
    CSceneManager* m_sceneManager;
    ITriangleSelector* m_triangleSelector;
    void* m_gameData;
    f32 m_cameraOffset;
    s32 m_renderingLayer;
};

} // namespace scene
} // namespace quarn
