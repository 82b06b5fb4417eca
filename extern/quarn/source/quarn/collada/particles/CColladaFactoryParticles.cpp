// The factory's particle entries: which system a record asks for (its
// kind, and the older record's shape), the particle mesh that goes with it
// and the billboard orientation. A kind or shape the engine cannot build
// still gives a node, without a system: it stays in the scene and is inert,
// so a scene with one unknown emitter loads and shows everything else.

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/IMesh.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/collada/particles/CForceSceneNode.h"
#include "quarn/collada/particles/CParticleSystemSceneNode.h"
#include "quarn/collada/particles/CQuarnNewParticleSystemSceneNode.h"
#include "quarn/collada/particles/crossedQuadsMesh.h"
#include "quarn/core/Printer.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/geometryCreators.h"

namespace quarn {
namespace collada {

using namespace db;

namespace {

// The cube and the sphere are both created with this mask, so the two shapes offer the same vertex
// attributes.
const u32 MeshParticleAttributes = 0x60003u;
// Serves as both of the sphere's segment counts.
const u32 SphereSegments = 15;

// The QNPS orientation block's modes.
enum E_QNPS_ORIENTATION : u8 { EQO_ALIGN_TO_MOTION = 0, EQO_LOCK_UP = 1, EQO_LOCK_AXES = 2 };
// The older shape block's modes and flags.
enum E_SHAPE_ORIENTATION : s32 { ESO_LOCK_AXES = 1, ESO_LOCK_UP = 2, ESO_ALIGN_TO_MOTION = 3 };
// Bits of the shape block's flags, tested one by one: flags of 6 lock both axes, flags of 2 only
// axis 0.
const s32 ShapeUsesAxis0 = 2, ShapeUsesAxis1 = 4;

// Locks axis 1, frees axis 0 and then turns on alignment to motion. It is a template because the
// two node classes have render models of different particle types, and both orientation helpers
// need the same three settings.
template <class Node>
void alignToMotion(Node& node) {
    ps::PRenderDataModelBase<typename Node::Particle>* model = node.getRenderModel();
    if (!model)
        return;
    model->setAxisLockFlag(1, true);
    model->setAxisLockFlag(0, false);
    model->setAlignToMotion(true);
}

// Applies the orientation block to the billboard model. Byte 0 switches the block on, byte 1 holds
// the mode, and bytes 2 to 4 matter only when axes are locked. The two axes are vectors of three
// floats at 8 and 20, so the second starts right where the first ends (8 + 12 = 20). With the
// block missing or switched off, the model keeps its default orientation.
void orientQNPS(CQuarnNewParticleSystemSceneNode& node, const SRecord& block) {
    ps::PRenderDataModelBase<ps::QNPSParticle>* model = node.getRenderModel();
    if (!block || !model || block.u8At(0) == 0)
        return;
    const core::vector3df axis0 = vectorAt(block, 8), axis1 = vectorAt(block, 20);
    switch (block.u8At(1)) {
    case EQO_ALIGN_TO_MOTION:
        alignToMotion(node);
        break;
    case EQO_LOCK_UP:
        model->lockAxis(1, axis1);
        break;
    case EQO_LOCK_AXES:
        // Each axis has its own switch, so one, both or neither may be locked. The local space
        // setting is written in each of these cases.
        if (block.u8At(3))
            model->lockAxis(0, axis0);
        if (block.u8At(4))
            model->lockAxis(1, axis1);
        model->setAxesInLocalSpace(block.u8At(2) != 0);
        break;
    default:
        break;
    }
}

// The older counterpart of orientQNPS. The block holds the form at 0, the flags at 4, the mode at
// 8 and the axes at 12 and 24. Flags of 0 leave the model as it is, whatever the mode says.
void orientShape(CParticleSystemSceneNode& node, const SRecord& shape) {
    ps::PRenderDataModelBase<ps::SParticle>* model = node.getRenderModel();
    if (!model)
        return;
    const s32 flags = shape.s32At(4);
    if (flags == 0)
        return;
    const core::vector3df axis0 = vectorAt(shape, 12), axis1 = vectorAt(shape, 24);
    switch (shape.s32At(8)) {
    case ESO_LOCK_AXES:
        if (flags & ShapeUsesAxis0)
            model->lockAxis(0, axis0);
        if (flags & ShapeUsesAxis1)
            model->lockAxis(1, axis1);
        break;
    case ESO_LOCK_UP:
        // This mode takes axis 1 without looking at its flag bit; any flags other than 0 are
        // enough to get here.
        model->lockAxis(1, axis1);
        break;
    case ESO_ALIGN_TO_MOTION:
        alignToMotion(node);
        break;
    default:
        break;
    }
}

// The geometry of a mesh-particle emitter: the first instance of the node
// its shape names, resolved when the file loaded.
boost::intrusive_ptr<scene::CMeshBuffer> emitterGeometry(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                         const SRecord& emitter) {
    boost::intrusive_ptr<scene::CMeshBuffer> buffer;
    const CDatabaseImage* image = database.getDatabaseImage();
    const SRecordArray emitters = image ? image->getLibrary(EL_EMITTERS) : SRecordArray();
    // The index below comes from a pointer difference, so the record must not lie before the start
    // of the emitter library.
    if (!emitters.count || emitter.data < emitters.data)
        return buffer;
    // Shapes are looked up by emitter index, but the caller has only the record. Its distance in
    // bytes from the library's start, divided by the size of one record, gives the index: a record
    // that starts two record sizes in has index 2.
    const u32 index = static_cast<u32>((emitter.data - emitters.data) / ERS_EMITTER);
    const SInstanceEntry entry = database.getEmitterShape(index);
    if (!entry)
        return buffer;
    const SInstanceRecord instance = entry.record();
    const char* url = instance ? instance.url() : 0;
    if (!url || !*url)
        return buffer;
    // The url's first character is skipped, as in idOfUrl of the database. Only the mesh's first
    // buffer is used; a mesh without buffers counts as no geometry.
    const boost::intrusive_ptr<IMesh> mesh = database.constructGeometry(driver, url + 1);
    if (mesh && mesh->getMeshBufferCount() > 0)
        buffer = mesh->getMeshBuffer(0);
    return buffer;
}

// Returns a counted pointer, so the buffer stays alive when the temporary mesh passed in is
// released. A null or empty mesh gives a null buffer.
boost::intrusive_ptr<scene::CMeshBuffer> firstBuffer(const boost::intrusive_ptr<scene::CMesh>& mesh) {
    return mesh && mesh->getMeshBufferCount() > 0 ? mesh->getMeshBuffer(0) : boost::intrusive_ptr<scene::CMeshBuffer>();
}

// A missing id is printed as an empty string, since a null pointer must not reach %s.
void logUnbuilt(const char* what, const char* id, s32 value) {
    os::Printer::logf(ELL_WARNING, "particle system \"%s\": %s %d is not built, the node stays inert", id ? id : "",
                      what, value);
}

} // namespace

IParticleSystemSceneNode* CColladaFactory::createQuarnNewParticleSystem(const CColladaDatabase& database,
                                                                        video::IVideoDriver* driver,
                                                                        const SRecord& emitter,
                                                                        const SRecordArray& forceUids,
                                                                        CRootSceneNode* root) {
    SQNPSEmitterFields fields;
    static_cast<SRecord&>(fields) = emitter;
    CQuarnNewParticleSystemSceneNode* node = new CQuarnNewParticleSystemSceneNode(database, fields, forceUids, root);
    // The node is made before this test, so even an empty record gives a node; it just gets no
    // particle system.
    if (!emitter)
        return node;
    switch (fields.renderKind()) {
    case SQNPSEmitterFields::ERK_BILLBOARD:
        // Orientation is written into the render model, so it has to follow the call that creates
        // the system.
        node->initParticleSystem(driver, true);
        orientQNPS(*node, fields.orientation());
        break;
    case SQNPSEmitterFields::ERK_MESH:
        // No mesh is set here. The node sets up its mesh indices when setParticleMesh is called,
        // which must come after this call because it depends on the billboard flag stored by it.
        node->initParticleSystem(driver, false);
        break;
    default:
        logUnbuilt("render kind", fields.id(), fields.renderKind());
        break;
    }
    return node;
}

IParticleSystemSceneNode* CColladaFactory::createParticleSystem(const CColladaDatabase& database,
                                                                video::IVideoDriver* driver, const SRecord& emitter,
                                                                const SRecordArray& forceUids, CRootSceneNode* root) {
    SEmitterFields fields;
    static_cast<SRecord&>(fields) = emitter;
    CParticleSystemSceneNode* node = new CParticleSystemSceneNode(database, fields, forceUids, root);
    if (!emitter)
        return node;
    const s32 kind = fields.particleKind();
    if (kind == SEmitterFields::EPK_GEOMETRY) {
        const boost::intrusive_ptr<scene::CMeshBuffer> mesh = emitterGeometry(database, driver, emitter);
        // The geometry is resolved before the system is created, so a failure leaves the node
        // without a system instead of with one that has nothing to draw.
        if (!mesh) {
            logUnbuilt("mesh particles without a geometry, kind", fields.id(), kind);
            return node;
        }
        // The order matters: initParticleSystem stores the billboard flag and clears the vertex
        // attribute mask, and setParticleMesh reads the flag and sets the mask. The other way
        // round, the mask would end up as 0.
        node->initParticleSystem(driver, false);
        node->setParticleMesh(mesh);
        return node;
    }
    if (kind != SEmitterFields::EPK_SHAPE) {
        logUnbuilt("particle kind", fields.id(), kind);
        return node;
    }
    const SRecord shape = fields.shapeBlock(SEmitterFields::SHAPE_BLOCK_SIZE);
    // Without a complete shape block the form is -1, so nothing is read through an empty record
    // and the log shows -1.
    const s32 form = shape ? shape.s32At(0) : -1;
    boost::intrusive_ptr<scene::CMeshBuffer> mesh;
    switch (form) {
    case SEmitterFields::ES_CUBE:
        mesh = firstBuffer(scene::createCubeMesh(MeshParticleAttributes, driver, 1.0f));
        break;
    case SEmitterFields::ES_CROSSED_QUADS:
        mesh = createCrossedQuadsMesh(driver);
        break;
    case SEmitterFields::ES_SPHERE:
        mesh = firstBuffer(scene::createSphereMesh(MeshParticleAttributes, driver, 1.0f, SphereSegments, SphereSegments));
        break;
    case SEmitterFields::ES_BILLBOARD:
    case SEmitterFields::ES_BILLBOARD_ALT:
        // Billboards need no particle mesh, so this case finishes the node and returns. The mesh
        // forms only choose a mesh here and share the steps after the switch.
        node->initParticleSystem(driver, true);
        orientShape(*node, shape);
        return node;
    default:
        logUnbuilt("shape", fields.id(), form);
        return node;
    }
    // A mesh that could not be created leaves the node without a system, as an unknown form does,
    // but logs nothing here.
    if (!mesh)
        return node;
    node->initParticleSystem(driver, false);
    node->setParticleMesh(mesh);
    return node;
}

// The three force entries only wrap the record in its typed view; constructForce has already
// picked the entry by kind. Each node reads its own parameters in its constructor.
CForceSceneNode* CColladaFactory::createParticleSystemGravityForce(const CColladaDatabase& database,
                                                                  const SRecord& force) {
    SForceRecord record;
    static_cast<SRecord&>(record) = force;
    return new CGravityForceSceneNode(database, record);
}

CForceSceneNode* CColladaFactory::createParticleSystemWindForce(const CColladaDatabase& database, const SRecord& force) {
    SForceRecord record;
    static_cast<SRecord&>(record) = force;
    return new CWindForceSceneNode(database, record);
}

CForceSceneNode* CColladaFactory::createParticleSystemDeflectorForce(const CColladaDatabase& database,
                                                                    const SRecord& force) {
    SForceRecord record;
    static_cast<SRecord&>(record) = force;
    return new CDeflectorForceSceneNode(database, record);
}

} // namespace collada
} // namespace quarn
