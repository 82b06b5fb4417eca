/*
 * Makes the standard scene nodes with default settings, by type or by name, and can attach them to
 * a parent. The constructor copies the fixed rows into m_types, which then answers every listing
 * and lookup, while create decides separately what is built for a type. A name is resolved to a
 * type first and then follows the same path as a request by type. Making a camera of any kind also
 * makes it the manager's active camera. Who must drop the new node depends on whether a parent was
 * given.
 */
#include "quarn/scene/CDefaultSceneNodeFactory.h"

#include "quarn/io/IFileSystem.h"
#include "quarn/scene/CAnimatedMeshSceneNode.h"
#include "quarn/scene/CBillboardSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CDummyTransformationSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/CLightSceneNode.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/scene/CParticleSystemSceneNode.h"
#include "quarn/scene/CSceneNodeAnimatorCameraFPS.h"
#include "quarn/scene/CSceneNodeAnimatorCameraMaya.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/CSkyBoxSceneNode.h"
#include "quarn/scene/CTerrainSceneNode.h"
#include "quarn/scene/CTextSceneNode.h"
#include "quarn/scene/geometryCreators.h"
#include "quarn/video/shader/EVertexAttribute.h"

#include <cstring>

namespace quarn {
namespace scene {

namespace {

struct SRow {
    E_SCENE_NODE_TYPE type;
    const c8* name;
};

// The table's order is part of the factory's contract: callers list the
// types by position.
const SRow Rows[] = {
    {ESNT_CUBE, "cube"},
    {ESNT_SPHERE, "sphere"},
    {ESNT_TEXT, "text"},
    {ESNT_TERRAIN, "terrain"},
    {ESNT_SKY_BOX, "skyBox"},
    {ESNT_SHADOW_VOLUME, "shadowVolume"},
    {ESNT_MESH, "mesh"},
    {ESNT_LIGHT, "light"},
    {ESNT_EMPTY, "empty"},
    {ESNT_DUMMY_TRANSFORMATION, "dummyTransformation"},
    {ESNT_CAMERA, "camera"},
    {ESNT_BILLBOARD, "billBoard"},
    {ESNT_ANIMATED_MESH, "animatedMesh"},
    {ESNT_PARTICLE_SYSTEM, "particleSystem"},
    {ESNT_CAMERA_MAYA, "cameraMaya"},
    {ESNT_CAMERA_FPS, "cameraFPS"},
};
// Only the number of rows is checked, not their order or whether create handles them. A new type
// needs a row, a new count here and a case in create.
static_assert(sizeof(Rows) / sizeof(Rows[0]) == 16, "sixteen standard node types");

const s32 NoId = -1;
const core::vector3df Origin(0, 0, 0);
const core::quaternion NoRotation(0, 0, 0, 1);
const core::vector3df UnitScale(1, 1, 1);

// Position, first texture coordinate, normal and first colour.
const u32 ShapeAttributes = video::getVertexAttributeBit(video::EVA_POSITION) |
                            video::getVertexAttributeBit(video::EVA_TEXCOORD0) |
                            video::getVertexAttributeBit(video::EVA_NORMAL) |
                            video::getVertexAttributeBit(video::EVA_COLOR0);
// Bits 17 and 18 give 0x20000 + 0x40000 = 0x60000; the position and the first texture coordinate
// supply the remaining 3. Renumbering the normal or the colour would change the vertex layout
// asked of the shape creators, so it stops the build here.
static_assert(video::EVA_NORMAL == 17 && video::EVA_COLOR0 == 18, "the shape mask is 0x60003");
const f32 CubeSize = 1.0f;
const f32 SphereRadius = 5.0f;
const u32 SphereSegments = 16;

// The terrain's positions are implied: only its second texture coordinate is asked for.
const u32 TerrainAttributes = 4;
const s32 TerrainMaxLOD = 17;

// Seen from the origin this gives the direction (0, 0, 1), at right angles to the camera's default
// up vector, so the look-at matrix needs no nudge. A target equal to the position would leave no
// direction at all.
const core::vector3df CameraTarget(0, 0, 100);
const wchar_t* const ExampleText = L"example";
// White at alpha 100.
const video::SColor ExampleTextColor(0x64FFFFFFu);

// The mesh may be null: the plain mesh type, and a shape made without a driver, yield a node that
// has no mesh yet.
CMeshSceneNode* meshNode(const boost::intrusive_ptr<IMesh>& mesh) {
    return new CMeshSceneNode(mesh, NoId, Origin, NoRotation, UnitScale);
}

} // namespace

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                                                   const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : m_manager(manager), m_cursorControl(cursorControl), m_fileSystem(fileSystem) {
    // The rows are copied in order, so positions in m_types match the table. The name getters
    // return pointers into these strings, which therefore last only as long as the factory and its
    // unchanged list.
    m_types.reserve(sizeof(Rows) / sizeof(Rows[0]));
    for (const SRow& row : Rows)
        m_types.push_back(SSceneNodeTypePair{row.type, core::stringc(row.name)});
}

// Returns a node without a parent, still carrying the reference from new, or null for a type it
// does not make.
ISceneNode* CDefaultSceneNodeFactory::create(E_SCENE_NODE_TYPE type) {
    // Null without a manager. The shapes test for that, while the sky box and the billboard are
    // handed the pointer as it is.
    video::IVideoDriver* driver = m_manager ? m_manager->getVideoDriver() : 0;
    switch ((u32)type) {
    case ESNT_CUBE:
        // Shapes need the driver's buffers; without one the node stays empty.
        return meshNode(driver ? createCubeMesh(ShapeAttributes, driver, CubeSize) : 0);
    case ESNT_SPHERE:
        return meshNode(driver ? createSphereMesh(ShapeAttributes, driver, SphereRadius, SphereSegments,
                                                  SphereSegments)
                               : 0);
    case ESNT_TEXT:
        // No font yet: the node draws nothing until one is given.
        return new CTextSceneNode(NoId, 0, m_manager ? m_manager->getSceneCollisionManager() : 0, Origin,
                                  ExampleText, ExampleTextColor);
    case ESNT_TERRAIN:
        return new CTerrainSceneNode(m_fileSystem, NoId, TerrainAttributes, TerrainMaxLOD, ETPS_17, Origin,
                                     NoRotation, UnitScale);
    case ESNT_SKY_BOX: {
        // All six faces start without a texture.
        const CSkyBoxSceneNode::TexturePtr none;
        return new CSkyBoxSceneNode(driver, none, none, none, none, none, none, NoId);
    }
    case ESNT_MESH:
        return meshNode(0);
    case ESNT_LIGHT:
        return new CLightSceneNode();
    case ESNT_EMPTY:
        return new CEmptySceneNode(NoId);
    case ESNT_DUMMY_TRANSFORMATION:
        return new CDummyTransformationSceneNode(NoId);
    case ESNT_CAMERA:
        return activeCamera(0);
    case ESNT_CAMERA_FPS:
        return activeCamera(new CSceneNodeAnimatorCameraFPS(m_cursorControl));
    case ESNT_CAMERA_MAYA:
        return activeCamera(new CSceneNodeAnimatorCameraMaya(m_cursorControl));
    case ESNT_BILLBOARD:
        // The billboard starts with size 0 by 0 and both colours opaque white, so it needs a size
        // before it can cover anything.
        return new CBillboardSceneNode(driver, NoId, Origin, core::dimension2df(0, 0),
                                       video::SColor(0xFFFFFFFFu), video::SColor(0xFFFFFFFFu));
    case ESNT_ANIMATED_MESH:
        return new CAnimatedMeshSceneNode(0, NoId, Origin, NoRotation, UnitScale);
    case ESNT_PARTICLE_SYSTEM:
        // Without emitter or affectors: a scene file's attributes give them.
        return new CParticleSystemSceneNode(true, NoId, Origin, core::vector3df(0, 0, 0), UnitScale);
    default:
        // Shadow volumes are listed and never made.
        return 0;
    }
}

// Takes over the caller's reference to the animator, which may be null for a plain camera.
ISceneNode* CDefaultSceneNodeFactory::activeCamera(ISceneNodeAnimator* animator) {
    CCameraSceneNode* camera = new CCameraSceneNode(NoId, Origin, CameraTarget, false);
    if (animator) {
        camera->addAnimator(animator);
        // The camera holds the animator after addAnimator, so the reference from new is released
        // here; without this drop the animator would outlive its camera.
        animator->drop();
    }
    if (m_manager)
        m_manager->setActiveCamera(camera);
    // The switch of the active camera has already happened, before addSceneNode attaches the
    // camera to any parent. When several cameras are created in a row, the last one is left
    // active.
    return camera;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) {
    ISceneNode* node = create(type);
    // With a parent, the count goes from 1 at creation to 2 in addChild and back to 1 at the drop:
    // the parent owns the node and the returned pointer is only borrowed. Without a parent nothing
    // is dropped and the caller must release the node.
    if (node && parent) {
        parent->addChild(node);
        node->drop();
    }
    return node;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(const c8* typeName, ISceneNode* parent) {
    // A null or unlisted name becomes ESNT_UNKNOWN, for which create returns null, so the parent
    // is left untouched.
    return addSceneNode(getTypeFromName(typeName), parent);
}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getTypeFromName(const c8* name) const {
    if (!name)
        return ESNT_UNKNOWN;
    for (const SSceneNodeTypePair& pair : m_types) {
        // Exact and case-sensitive: "billBoard" is found, "billboard" is not.
        if (std::strcmp(pair.name.c_str(), name) == 0)
            return pair.type;
    }
    return ESNT_UNKNOWN;
}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getCreateableSceneNodeType(u32 index) const {
    // Position 0 is the cube and 15 the FPS camera; 16 is past the end and gives ESNT_UNKNOWN.
    return index < m_types.size() ? m_types[index].type : ESNT_UNKNOWN;
}

const c8* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(u32 index) const {
    return index < m_types.size() ? m_types[index].name.c_str() : 0;
}

// Searches by type, whereas the u32 overload takes a list position. The argument's static type
// picks between them, so an enum value must not be passed as a plain number.
const c8* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const {
    for (const SSceneNodeTypePair& pair : m_types) {
        if (pair.type == type)
            return pair.name.c_str();
    }
    return 0;
}

ISceneNodeFactory* createDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                                                 const boost::intrusive_ptr<io::IFileSystem>& fileSystem) {
    return new CDefaultSceneNodeFactory(manager, cursorControl, fileSystem);
}

} // namespace scene
} // namespace quarn
