#pragma once

#include "quarn/core/IObject.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SColor.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/io/attributes/IAttributeExchangingObject.h"
#include "quarn/scene/ECullingTypes.h"
#include "quarn/scene/ESceneNodeAnimatorTypes.h"
#include "quarn/scene/ESceneNodeRenderPass.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/scene/IAnimatedMesh.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/scene/ETerrainPatchSize.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
struct SEvent;
namespace gui {
class ICursorControl;
class IGUIFont;
class IGUIEnvironment;
} // namespace gui
namespace io {
class IAttributes;
class IFileSystem;
class IReadFile;
class IWriteFile;
} // namespace io
namespace video {
class CBatchDriver;
class ISegmentCompileCallback;
class ISplitSegmentChoiceCallback;
class ITexture;
class IVideoDriver;
} // namespace video
namespace scene {

class CAnimatedMeshSceneNode;
class CBatchSceneNode;
class CBillboardSceneNode;
class CBillboardTextSceneNode;
class CLightSceneNode;
class CMeshSceneNode;
class CSkyBoxSceneNode;
class CTerrainSceneNode;
class CTextSceneNode;
class ICameraSceneNode;
class IMeshCache;
class IShadowReceiverTarget;
class IMeshLoader;
class ISceneCollisionManager;
class ISceneNodeAnimatorFactory;
class ISceneNodeFactory;
class ISceneUserDataSerializer;

// One 3D scene: the node tree, the mesh cache and loaders, and the frame.
//
// A frame (drawAll) is: drawInit, setupCamera (the active camera registers
// first), the tree walk (invisible and culled subtrees skipped; each visible
// node registers what it draws), then renderLists draws the lists in a fixed
// order: cameras, lights (nearest first, cut to the driver's maximum), sky
// boxes, solid (by layer, then material), the render-data pass (grouped by
// render data), transparent (far to near). The lists are plain values that
// keep their capacity, so a steady frame allocates nothing; nodes in them are
// not counted and live only until the end of the frame.
//
// The game's manager derives from this class: registerNodeForRendering,
// registerSceneNodes, drawAll, setupCamera and clear are its override points.
// Construction gives the manager one node factory, one animator factory and
// one mesh loader (the Collada one), the batch driver and the collision
// manager; while those are not built, their null forms stand in.
// Main thread only.
class CSceneManager : public IObject, public virtual io::IAttributeExchangingObject {
public:
    // A rendering layer of this value means the node's own layer.
    static const s32 NodeLayer = 0x7FFFFFFF;
    // update with this time reads the timer instead of adding a delta.
    static constexpr f32 TimerTime = -123456.0f;

    // meshCache null: the manager makes its own. The cursor control and the
    // GUI environment may be null; each given one is held.
    CSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                  gui::ICursorControl* cursorControl = 0, IMeshCache* meshCache = 0,
                  gui::IGUIEnvironment* guiEnvironment = 0);
    ~CSceneManager() override;

    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    // "Name" and "Id" of the root node and "AmbientLight".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    // Reads what serializeAttributes writes, then puts the root back at the
    // origin: no rotation, unit scale, visible, no culling, no debug flag.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;

    // Finders: the start node (the root when null) first, then depth first.
    virtual ISceneNode* getSceneNodeFromId(s32 id, ISceneNode* start = 0);
    virtual ISceneNode* getSceneNodeFromUID(const c8* uid, ISceneNode* start = 0);
    // Names compared without ASCII case.
    virtual ISceneNode* getSceneNodeFromName(const c8* name, ISceneNode* start = 0);
    // ESNT_ANY matches every node.
    virtual ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start = 0);
    virtual void getSceneNodesFromType(E_SCENE_NODE_TYPE type, ISceneNode::NodeArray& out, ISceneNode* start = 0);

    // False when refused (unknown pass, a camera already in the list); every
    // call counts in "calls", refusals also in "culled". position null: the
    // node's absolute position; layer NodeLayer: the node's own layer.
    virtual bool registerNodeForRendering(ISceneNode* node,
                                          const boost::intrusive_ptr<video::CMaterial>& material,
                                          void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                          const core::vector3df* position = 0, s32 layer = NodeLayer);
    // Walks the subtree of start (the root when null) and lets each visible,
    // unculled node register.
    virtual void registerSceneNodes(ISceneNode* start = 0);
    virtual void registerSceneNodes(const ISceneNode::NodeArray& starts);
    // One frame from start (the root when null) into the video driver.
    virtual void drawAll(ISceneNode* start = 0);
    // One frame from each start, into the current driver.
    virtual void drawAll(const ISceneNode::NodeArray& starts);
    virtual void drawInit(video::IVideoDriver* driver);
    virtual void setupCamera();
    virtual void renderLists(video::IVideoDriver* driver);
    // timeMs is a delta, or TimerTime; timeOnly runs onUpdateTime instead of
    // onAnimate. A negative or non-finite delta is logged and refused.
    virtual void update(f32 timeMs, bool timeOnly = false);
    // The active camera's answer; false without a camera.
    virtual bool postEventFromUser(const SEvent& event);
    // Removes every node below the root.
    virtual void clear();

    // Factories. Null is ignored; a registered factory is held. Node
    // factories are asked newest first, animator factories oldest first.
    void registerSceneNodeFactory(ISceneNodeFactory* factory);
    void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory);
    u32 getRegisteredSceneNodeFactoryCount() const { return (u32)m_nodeFactories.size(); }
    u32 getRegisteredSceneNodeAnimatorFactoryCount() const { return (u32)m_animatorFactories.size(); }
    // In registration order; null past the end.
    ISceneNodeFactory* getSceneNodeFactory(u32 index) const;
    ISceneNodeAnimatorFactory* getSceneNodeAnimatorFactory(u32 index) const;
    // The first node a factory makes of that type name under parent (the
    // root when null); null when none does. Ownership as the factory's.
    virtual ISceneNode* addSceneNode(const c8* typeName, ISceneNode* parent = 0);
    // The first name a factory gives the type; null when none does.
    const c8* getSceneNodeTypeName(E_SCENE_NODE_TYPE type) const;
    const c8* getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const;

    // Scene files ------------------------------------------------------------
    // The whole tree as a wide XML document, debug objects and their subtrees
    // left out; userData (may be null) adds its values to each node. False
    // when the file cannot be made (the named form writes through the file
    // system, emptying the file first).
    virtual bool saveScene(const c8* fileName, ISceneUserDataSerializer* userData = 0);
    virtual bool saveScene(io::IWriteFile* file, ISceneUserDataSerializer* userData = 0);
    // Adds the document's nodes under the root (a second load adds them
    // again) and gives the root the document's attributes. Types no factory
    // makes are logged and their subtrees skipped. False, logged, when the
    // file cannot be opened or read as XML or holds no scene root element;
    // nodes read before a failure stay.
    virtual bool loadScene(const c8* fileName, ISceneUserDataSerializer* userData = 0);
    virtual bool loadScene(io::IReadFile* file, ISceneUserDataSerializer* userData = 0);

    // True when the node lies outside the active camera's view by its own
    // culling value; false with culling switched off or without a camera.
    // The registration walk and culled list draws ask through this slot, so
    // that a derived manager's test is the frame's.
    virtual bool isCulled(const ISceneNode* node) const;
    // The same test for a box; ignores the culling switch.
    bool isCulled(const core::aabbox3df& box, s32 cullingType) const;

    // The cached mesh, or one made by the newest loader that takes the
    // name; null (logged) when the file cannot be opened or read.
    boost::intrusive_ptr<IAnimatedMesh> getMesh(const c8* fileName);
    // The same with the file's own name; the file stays open.
    boost::intrusive_ptr<IAnimatedMesh> getMesh(io::IReadFile* file);
    // Asked before the loaders added earlier; takes a reference.
    void addExternalMeshLoader(IMeshLoader* loader);
    u32 getMeshLoaderCount() const { return (u32)m_meshLoaders.size(); }
    // In registration order (the built-in loader first); null past the end.
    IMeshLoader* getMeshLoader(u32 index) const;
    IMeshCache* getMeshCache() const { return m_meshCache; }

    // Takes a reference; the node is detached after the frame's lists.
    void addToDeletionQueue(ISceneNode* node);
    void clearDeletionList();

    // Holds a reference to the active camera; null is allowed.
    void setActiveCamera(ICameraSceneNode* camera);
    ICameraSceneNode* getActiveCamera() const { return m_activeCamera; }
    void setAmbientLight(const video::SColorf& light) { m_ambientLight = light; }
    const video::SColorf& getAmbientLight() const { return m_ambientLight; }
    // Sets all four shadow colours.
    void setShadowColor(video::SColor color);
    video::SColor getShadowColor() const { return m_shadowColors[0]; }
    // Returns the previous pass.
    E_SCENE_NODE_RENDER_PASS setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass);
    E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const { return m_currentPass; }
    // The entry being drawn and the one after it (a null node after the
    // last); the integer is the entry's layer in the solid and transparent
    // lists, 0 elsewhere.
    ISceneNode* getCurrentRenderedNode(void** renderData = 0, s32* layer = 0) const;
    ISceneNode* getNextRenderedNode(void** renderData = 0, s32* layer = 0) const;

    // Entries waiting in a pass's list (the automatic pass and unknown
    // passes have none).
    u32 getRegisteredCount(E_SCENE_NODE_RENDER_PASS pass) const;

    void setCullingEnabled(bool enabled) { m_cullingEnabled = enabled; }
    bool isCullingEnabled() const { return m_cullingEnabled; }
    // Set by batch compilation: transparent entries then go to the solid list.
    void setCompiling(bool compiling) { m_compiling = compiling; }

    // Static compilation ------------------------------------------------------
    // Draws the visible subtrees of the nodes (or of root, the scene root when
    // null) once, without culling and in the solid order, into the batch
    // driver, and fills batchNode's mesh with their triangles in world space:
    // one segment per drawn chunk, consecutive compatible draws sharing a
    // batch until its buffer is full. With a cell size (0, 0, 0), or a byte
    // budget of 0, every draw stays one segment; otherwise each draw is split
    // by a grid of that cell size or into clusters of about that many vertex
    // bytes. A null batchNode: a new one (id -1) whose creation reference the
    // caller takes. Geometry that cannot be batched is logged and its nodes
    // listed by the batch node's getUncompiledNodes. Callbacks may be null.
    // Not during a frame of this manager.
    virtual CBatchSceneNode* compile(const ISceneNode::NodeArray& nodes, CBatchSceneNode* batchNode,
                                     bool deferPostCompile, video::ISegmentCompileCallback* segmentCallback,
                                     video::ISplitSegmentChoiceCallback* splitChoice,
                                     const core::vector3df& cellSize);
    virtual CBatchSceneNode* compile(const ISceneNode::NodeArray& nodes, CBatchSceneNode* batchNode,
                                     bool deferPostCompile, video::ISegmentCompileCallback* segmentCallback,
                                     video::ISplitSegmentChoiceCallback* splitChoice, u32 clusterBytes);
    virtual CBatchSceneNode* compile(ISceneNode* root, CBatchSceneNode* batchNode, bool deferPostCompile,
                                     video::ISegmentCompileCallback* segmentCallback,
                                     video::ISplitSegmentChoiceCallback* splitChoice,
                                     const core::vector3df& cellSize);
    virtual CBatchSceneNode* compile(ISceneNode* root, CBatchSceneNode* batchNode, bool deferPostCompile,
                                     video::ISegmentCompileCallback* segmentCallback,
                                     video::ISplitSegmentChoiceCallback* splitChoice, u32 clusterBytes);
    // The compile's registration: the subtree of root (the scene root when
    // null) in pre-order, invisible subtrees skipped, no culling; the list
    // form walks each node's subtree in list order.
    virtual void registerSceneNodesCompile(ISceneNode* root);
    virtual void registerSceneNodesCompile(const ISceneNode::NodeArray& nodes);

    ISceneNode* getRootSceneNode() const { return m_root; }
    video::IVideoDriver* getVideoDriver() const { return m_videoDriver; }
    video::IVideoDriver* getCurrentDriver() const { return m_currentDriver; }
    // The driver batch compilation draws into; null without a video driver.
    video::CBatchDriver* getBatchDriver() const { return m_batchDriver; }
    ISceneCollisionManager* getSceneCollisionManager() const { return m_collisionManager; }
    const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return m_fileSystem; }
    gui::ICursorControl* getCursorControl() const { return m_cursorControl; }
    gui::IGUIEnvironment* getGUIEnvironment() const { return m_guiEnvironment; }
    const core::vector3df& getCameraPosition() const { return m_cameraPosition; }
    f32 getSceneTime() const { return m_sceneTime; }
    // "drawn", "calls", "culled" and "Allow_ZWrite_On_Transparent".
    io::IAttributes* getParameters() const { return m_parameters; }

    // The manager's share of a clone: the clone's nodes are given to this
    // manager, not left without one.
    boost::intrusive_ptr<CSceneManager> createNewSceneManager(bool cloneContent);

    // Light, mesh and animated mesh nodes; shadow-receiver targets ----------
    // Each creation function adds the new node under parent (the root when
    // null); the tree holds it and the pointer returned is borrowed.
    CLightSceneNode* addLightSceneNode(ISceneNode* parent = 0,
                                       const core::vector3df& position = core::vector3df(0, 0, 0),
                                       const video::SColorf& color = video::SColorf(1, 1, 1, 1), f32 radius = 100.0f,
                                       s32 id = -1);
    // mesh may be null.
    CMeshSceneNode* addMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, ISceneNode* parent = 0, s32 id = -1,
                                     const core::vector3df& position = core::vector3df(0, 0, 0),
                                     const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                                     const core::vector3df& scale = core::vector3df(1, 1, 1));
    CAnimatedMeshSceneNode* addAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh,
                                                     ISceneNode* parent = 0, s32 id = -1,
                                                     const core::vector3df& position = core::vector3df(0, 0, 0),
                                                     const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                                                     const core::vector3df& scale = core::vector3df(1, 1, 1));
    // A terrain from the height-map image file named (through the manager's
    // file system), with positions, texture coordinates, normals and white
    // vertex colours, placed later through its setters. Null, logged, when
    // the file cannot be opened or loaded (no node is left behind).
    CTerrainSceneNode* addTerrainSceneNode(const c8* heightMapFileName, ISceneNode* parent = 0, s32 id = -1,
                                           E_TERRAIN_PATCH_SIZE patchSize = ETPS_17, s32 maxLOD = 5,
                                           s32 smoothing = 0);
    // Billboards, text and sky box nodes -------------------------------------
    // Added under parent (the root when null) like the nodes above.
    CBillboardSceneNode* addBillboardSceneNode(ISceneNode* parent = 0,
                                               const core::dimension2df& size = core::dimension2df(10, 10),
                                               const core::vector3df& position = core::vector3df(0, 0, 0),
                                               s32 id = -1, video::SColor top = video::SColor(0xFFFFFFFFu),
                                               video::SColor bottom = video::SColor(0xFFFFFFFFu));
    // Text on the position's screen pixel through this manager's collision
    // manager; font may be null (nothing is drawn).
    CTextSceneNode* addTextSceneNode(gui::IGUIFont* font, const wchar_t* text,
                                     video::SColor color = video::SColor(255, 255, 255, 100), ISceneNode* parent = 0,
                                     const core::vector3df& position = core::vector3df(0, 0, 0), s32 id = -1);
    // Glyph materials from the video driver's renderers; font may be null.
    CBillboardTextSceneNode* addBillboardTextSceneNode(gui::IGUIFont* font, const wchar_t* text,
                                                       ISceneNode* parent = 0,
                                                       const core::dimension2df& size = core::dimension2df(10, 10),
                                                       const core::vector3df& position = core::vector3df(0, 0, 0),
                                                       s32 id = -1, video::SColor top = video::SColor(0xFFFFFFFFu),
                                                       video::SColor bottom = video::SColor(0xFFFFFFFFu));
    // Any texture may be null (its face is not drawn).
    CSkyBoxSceneNode* addSkyBoxSceneNode(const boost::intrusive_ptr<video::ITexture>& top,
                                         const boost::intrusive_ptr<video::ITexture>& bottom,
                                         const boost::intrusive_ptr<video::ITexture>& left,
                                         const boost::intrusive_ptr<video::ITexture>& right,
                                         const boost::intrusive_ptr<video::ITexture>& front,
                                         const boost::intrusive_ptr<video::ITexture>& back, ISceneNode* parent = 0,
                                         s32 id = -1);
    bool isCompiling() const { return m_compiling; }
    // Appended once (a second add of the same target does nothing); counted.
    void addShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target);
    // The first entry equal to target; nothing when absent.
    void removeShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target);
    // The first target whose texture is texture; nothing when none is.
    void removeShadowReceiverTarget(const boost::intrusive_ptr<video::ITexture>& texture);
    u32 getShadowReceiverTargetCount() const { return (u32)m_shadowReceiverTargets.size(); }
    // Draws the shadow-receiver list into every target, step by step, each
    // through the target's camera mirrored left to right; the active camera
    // and the driver's clear colour are restored after.
    virtual void drawShadowReceivers();

protected:
    // A solid-list entry; the material is held while the entry lives.
    struct SDefaultNodeEntry {
        ISceneNode* node;
        void* renderData;
        boost::intrusive_ptr<const video::CMaterial> material;
        s32 layer;
        s32 getLayer() const { return layer; }
    };
    // For lists a derived manager keeps beside the engine's: sorts the list
    // in the solid order, draws it in the pass as the solid list is drawn
    // (current and next rendered entries kept) and empties it.
    void drawInSolidOrder(std::vector<SDefaultNodeEntry>& list, E_SCENE_NODE_RENDER_PASS pass);
    // Draws the camera pass's entries (pass ESNRP_CAMERA) and empties it.
    void drawCameraPass();
    // Empties the camera pass without drawing it.
    void clearCameraPass() { m_cameraList.clear(); }

private:
    struct SUnsortedNodeEntry {
        ISceneNode* node;
        void* renderData;
        s32 getLayer() const { return 0; }
    };
    struct SDistanceNodeEntry {
        ISceneNode* node;
        void* renderData;
        f64 key;
        s32 getLayer() const { return 0; }
    };
    struct STransparentNodeEntry {
        ISceneNode* node;
        void* renderData;
        boost::intrusive_ptr<const video::CMaterial> material;
        s32 layer;
        f32 distance;
        s32 getLayer() const { return layer; }
    };
    struct SRenderedEntry {
        ISceneNode* node;
        void* renderData;
        s32 layer;
    };

    static bool solidBefore(const SDefaultNodeEntry& a, const SDefaultNodeEntry& b);
    static bool transparentBefore(const STransparentNodeEntry& a, const STransparentNodeEntry& b);

    void addSolidEntry(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material, void* renderData,
                       s32 layer);
    void addTransparentEntry(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                             void* renderData, const core::vector3df* position, s32 layer);
    bool isBlended(const video::CMaterial& material) const;
    boost::intrusive_ptr<IAnimatedMesh> loadMesh(io::IReadFile* file, const c8* name);
    void publishCounters();
    // The registration walk below a node that is held for the call; the
    // compile's walk makes no culling test.
    void registerSubtree(ISceneNode* node, bool cull = true);
    CBatchSceneNode* compileInternal(const ISceneNode::NodeArray* nodes, ISceneNode* root, CBatchSceneNode* batchNode,
                                     bool deferPostCompile, video::ISegmentCompileCallback* segmentCallback,
                                     video::ISplitSegmentChoiceCallback* splitChoice);
    // Holds a registered node until the lists that name it are drawn.
    void keepUntilDrawn(ISceneNode* node);
    void releaseKeptNodes();

    // Draws the list in order, keeping the current and next entries, then
    // empties it (capacity kept) unless asked to keep it; with cull, entries
    // whose node isCulled are skipped.
    template <class TEntry>
    void drawList(std::vector<TEntry>& list, E_SCENE_NODE_RENDER_PASS pass, bool empty = true, bool cull = false);
    template <class TFinder>
    ISceneNode* findNode(ISceneNode* start, const TFinder& matches);

    ISceneNode* m_root;
    video::IVideoDriver* m_currentDriver;
    video::IVideoDriver* m_videoDriver;
    video::CBatchDriver* m_batchDriver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    gui::IGUIEnvironment* m_guiEnvironment;
    gui::ICursorControl* m_cursorControl;
    ISceneCollisionManager* m_collisionManager;
    std::vector<SUnsortedNodeEntry> m_cameraList;
    std::vector<SDistanceNodeEntry> m_lightList;
    std::vector<SUnsortedNodeEntry> m_skyBoxList;
    std::vector<SDefaultNodeEntry> m_solidList;
    std::vector<SUnsortedNodeEntry> m_undrawnRenderDataList;
    std::vector<SUnsortedNodeEntry> m_renderDataList;
    std::vector<SUnsortedNodeEntry> m_shadowReceiverList;
    std::vector<STransparentNodeEntry> m_transparentList;
    SRenderedEntry m_currentEntry;
    SRenderedEntry m_nextEntry;
    std::vector<IMeshLoader*> m_meshLoaders;
    std::vector<ISceneNode*> m_deletionQueue;
    // Counted: nodes that left the tree while they were registered.
    std::vector<ISceneNode*> m_keptUntilDrawn;
    std::vector<ISceneNodeFactory*> m_nodeFactories;
    std::vector<ISceneNodeAnimatorFactory*> m_animatorFactories;
    ICameraSceneNode* m_activeCamera;
    core::vector3df m_cameraPosition;
    video::SColor m_shadowColors[4];
    video::SColorf m_ambientLight;
    io::IAttributes* m_parameters;
    IMeshCache* m_meshCache;
    E_SCENE_NODE_RENDER_PASS m_currentPass;
    bool m_cullingEnabled;
    f32 m_sceneTime;
    bool m_compiling;
    // Shadow-receiver targets, in registration order.
    std::vector<boost::intrusive_ptr<IShadowReceiverTarget> > m_shadowReceiverTargets;
    // Adds node under parent (the root when null) and gives up the creation
    // reference.
    template <class TNode>
    TNode* attach(TNode* node, ISceneNode* parent);
};

} // namespace scene
} // namespace quarn
