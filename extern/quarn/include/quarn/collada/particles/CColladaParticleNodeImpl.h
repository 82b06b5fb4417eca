/*
 * Runs one Collada particle node: it builds a particle system from chosen models, feeds it by
 * writing through named parameter slots, and draws the vertices it produces. The system has to
 * exist before tracks are bound, shared billboards taken or frame pointers kept, because those
 * steps reach into its parameters. Each frame the node registers only while particles are alive,
 * then render hands the camera view to the system, obtains scratch vertices, lets the system
 * supply its render data, draws, and gives the scratch memory back. Mesh, index buffer and
 * attribute mask have to describe the same geometry, so the helpers that choose a geometry set the
 * mask too.
 */
#pragma once

#include "quarn/collada/particles/IParticleSystemSceneNode.h"
#include "quarn/collada/particles/PRenderDataModel.h"
#include "quarn/collada/particles/SSharedBillboard.h"
#include "quarn/collada/particles/particleRecords.h"
#include "quarn/collada/particles/CForceSceneNode.h"
#include "quarn/particlesystem/IParticleSystem.h"
#include "quarn/particlesystem/PSManager.h"
#include "quarn/particlesystem/SOverLifeSlot.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/SShaderParameterDef.h"

#include <string>

namespace quarn {
namespace collada {

// What both Collada particle nodes do alike over their particle record P:
// the system and its render model, the frame (advance, register, bake and
// draw), the bounding boxes, the parameter lookups and the force binding.
// Derived is the concrete node (the force nodes bind to it by type).
//
// A node whose record asked for a system the engine cannot build has none
// and is inert: it animates its children, registers nothing, draws nothing
// and binds no force.
template <class P, class Derived>
class CColladaParticleNodeImpl : public IParticleSystemSceneNode {
public:
    typedef P Particle;
    typedef ps::IParticleSystem<P> System;

    // Billboard vertices: position, texture coordinates, normal and colour.
    // The material colour channel addressed by component, and any component.
    static constexpr u32 MaterialColorChannel = 25;
    static constexpr u8 AnyComponent = 255;
    static constexpr u32 BillboardAttributes = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) |
                                               (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);
    // Bits 0, 1, 17 and 18 make 0x60003; renumbering the vertex attributes stops the build here
    // instead of silently changing the billboard layout.
    static_assert(BillboardAttributes == 0x60003u, "the billboard template's attributes");

    // The node starts without a system, and every query and frame method copes with that;
    // createSystem is what brings it to life.
    CColladaParticleNodeImpl(const CColladaDatabase& database, const SRecordArray& forceUids, CRootSceneNode* root)
        : IParticleSystemSceneNode(database, forceUids, root), m_system(0), m_renderModel(0), m_billboards(false),
          m_driver(0), m_vertexAttributeMask(0) {}
    // This body runs before the base class's members are destroyed, so the system goes away while
    // the animation sampler it points to still exists.
    ~CColladaParticleNodeImpl() override { delete m_system; }

    bool hasParticleSystem() const override { return m_system != 0; }
    System* getParticleSystem() const { return m_system; }
    ps::PRenderDataModelBase<P>* getRenderModel() const { return m_renderModel; }
    bool isBillboard() const { return m_billboards; }
    u32 getVertexAttributeMask() const { return m_vertexAttributeMask; }

    u32 getParticleCount() const override { return m_system ? m_system->getParticleCount() : 0; }
    // The result points into the system's own storage, so it must not be kept across createSystem,
    // which deletes that system.
    void* getParticleSystemParameter(const char* name) override {
        return m_system ? m_system->getParameter(name) : 0;
    }

    void attach(scene::ISceneNode* root) override {
        if (!m_system || !root)
            return;
        // Binds the forces named by the record's uids. Empty uids and uids that match no node
        // under root are skipped, so one bad entry does not stop the rest.
        for (u32 i = 0; i < m_forceUids.count; ++i) {
            const char* uid = m_forceUids[i].text(0);
            if (!uid || !*uid)
                continue;
            // The uid's first character is dropped before the lookup: "#wind" searches for "wind".
            scene::ISceneNode* holder = root->getSceneNodeFromUID(uid + 1);
            if (!holder)
                continue;
            // The uid names the holder, not the force itself: its direct children are searched,
            // not deeper descendants, and each force among them is bound.
            for (scene::ISceneNode* child : holder->getChildren())
                if (child->getType() == CForceSceneNode::Type)
                    bindForce(*child);
        }
    }

    bool onRegisterSceneNode() override {
        scene::CSceneManager* manager = getSceneManager();
        // A node with nothing to draw still returns true, the same answer as after registering.
        // Material 0 must exist because it is the one registered and drawn.
        if (!m_system || !manager || m_system->getParticleCount() == 0 || m_materials.empty())
            return true;
        manager->registerNodeForRendering(this, m_materials[0], 0, scene::ESNRP_TRANSPARENT, 0,
                                          scene::CSceneManager::NodeLayer);
        return true;
    }

    void render(void*) override {
        scene::CSceneManager* manager = getSceneManager();
        video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
        if (!driver || !m_system || !m_particleMesh || m_materials.empty())
            return;
        // The view goes into the system's ViewMatrix parameter before getRenderData is called, so
        // anything read from there belongs to the current camera.
        if (m_viewMatrix)
            *m_viewMatrix = cameraView(manager);
        core::matrix4 world;
        const core::matrix4* systemWorld = m_system->getWorldMatrixPtr();
        // For a local-space model only the translation of the system's matrix reaches the world
        // transform; its rotation and scale do not. Otherwise the transform stays the default one.
        if (m_renderModel->isLocalSpace() && systemWorld) {
            world.setTranslation(systemWorld->getTranslation());
            // A fresh matrix is marked as known identity; the mark is cleared after the
            // translation is set, so that the translation is not optimised away.
            world.setDefinitelyIdentityMatrix(false);
        }
        driver->setTransform(video::ETS_WORLD, world);

        const video::CVertexStreams* templateStreams = m_particleMesh->getVertexStreams().get();
        const u32 vertices = templateStreams ? templateStreams->getVertexCount() : 0;
        const u32 count = m_system->getParticleCount();
        // The false means no extra reference is added: the pointer takes over the one returned and
        // drops it on every way out of this method.
        boost::intrusive_ptr<video::CVertexStreams> streams(m_system->getRenderVertexStreams(), false);
        if (!streams || vertices == 0 || count == 0)
            return;
        // Scratch room is needed for one template copy per particle: 100 particles of a 4-vertex
        // template ask for 400 vertices. Without it the frame is skipped, and there is nothing to
        // release.
        if (driver->getProcessBuffer(video::EPBT_SCRATCH, 0, count * vertices, m_vertexAttributeMask, *streams, 0,
                                     false) != video::EDAR_ALLOCATED)
            return;
        streams->updateStates(false);
        ps::PRenderData* data = m_system->getRenderData(0);
        const boost::intrusive_ptr<video::CMaterial>& material = m_materials[0];
        // With a colour track the colour is in the vertices.
        if (material && m_system->hasColorAnimationTrack() && m_diffuseColorId != video::IVideoDriver::INVALID_ID)
            material->setParameterCvt(m_diffuseColorId, 0, video::SColor(255, 255, 255, 255));
        driver->setMaterial(material, material ? material->getTechnique() : video::IVideoDriver::NO_TECHNIQUE, 0);
        // Missing render data skips just the draw; the release below still has to run, with the
        // same streams and mask as the allocation.
        if (data)
            driver->draw(*data->getVertexStreams(), data->getPrimitiveStream(), 0, 0);
        driver->releaseProcessBuffer(video::EPBT_SCRATCH, streams.get(), 0, m_vertexAttributeMask, 0);
    }

    // The system's world box (the empty default without a system).
    const core::aabbox3df& getTransformedBoundingBox() const override {
        return m_boundingBox ? *m_boundingBox : s_emptyBox;
    }
    // The world box moved by minus the node's place; one box shared by all
    // nodes of the class, rewritten by every call.
    const core::aabbox3df& getBoundingBox() const override {
        // A reference kept from one node changes when another node of the class is asked, so copy
        // the box before comparing two. Only the position is removed: edges from 9 to 11 on X with
        // the node at X = 10 become -1 to 1, while rotation and scale remain in the box.
        static core::aabbox3df local;
        local = getTransformedBoundingBox();
        const core::vector3df t = getAbsoluteTransformation().getTranslation();
        local.MinEdge -= t;
        local.MaxEdge -= t;
        return local;
    }

    void setParticleMesh(const boost::intrusive_ptr<scene::CMeshBuffer>& mesh) override {
        m_particleMesh = mesh;
        storeRenderMesh();
    }

    // Drops the class's shared billboard template and index buffer.
    static void deleteSharedBuffer() { Derived::sharedBillboard().release(); }

protected:
    // A new system of the models, its render model found in it.
    template <class Generation, class Size, class Color, class Emitter, class Motion, class Forces, class Spin,
              class Life>
    void createSystem(bool billboards) {
        // Replacing the system invalidates all pointers into the old one's parameters, so
        // keepFramePointers and the store helpers have to run again afterwards.
        delete m_system;
        m_renderModel = 0;
        if (billboards)
            m_system = ps::PSManager::getInstance()
                           .createParticleSystem<P, Generation, Size, Color, Emitter, Motion, Forces, Spin, Life,
                                                 ps::PRenderDataBillboard<P>>();
        else
            m_system = ps::PSManager::getInstance()
                           .createParticleSystem<P, Generation, Size, Color, Emitter, Motion, Forces, Spin, Life,
                                                 ps::PRenderDataGeneric<P>>();
        // A cast across to another base of the same object, not a second object: it must never be
        // deleted separately. render relies on it being found whenever there is a system.
        m_renderModel = dynamic_cast<ps::PRenderDataModelBase<P>*>(m_system);
        // The system gets the address of the sampler, so tracks bound into m_animations later are
        // reached without setting it again.
        m_system->setAnimationSampler(&m_animations);
    }

    // The material's colour and texture-transform tracks (the last
    // material's win), and with scaleCurves the curves named by the
    // emitter's uid and a suffix in place of the constant scales. Missing
    // animations leave the constants.
    void bindAnimations(bool scaleCurves) {
        const CColladaDatabase& database = getDatabase();
        setPointer("AnimationDatabase", m_animations.fetchKeyData(database));
        for (const boost::intrusive_ptr<video::CMaterial>& material : m_materials) {
            const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : 0;
            if (!renderer)
                continue;
            const char* name = material->getName().c_str();
            if (!name)
                continue;
            // Three lookups in falling order of preference: by the name the renderer gives its
            // diffuse parameter, by the material colour channel, then by a fixed parameter name.
            // The first hit ends the search.
            db::SAnimationRecord colour;
            const u16 diffuse = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
            const video::SShaderParameterDef* def =
                diffuse != video::IVideoDriver::INVALID_ID ? renderer->getParameterDef(diffuse) : 0;
            if (def)
                colour = database.getAnimation(name, CColladaDatabase::ECT_MATERIAL_PARAMETER, def->name.c_str());
            if (!colour)
                colour = database.getAnimation(name, MaterialColorChannel, AnyComponent);
            if (!colour)
                colour = database.getAnimation(name, CColladaDatabase::ECT_MATERIAL_PARAMETER, "__quarn_Diffuse_color");
            // Written for each material that gets this far, whether or not a track was found,
            // which is how the last one wins. Materials without a renderer or name are passed
            // over.
            setPointer("DiffuseColorTrack", m_animations.bind(CParticleAnimations::ES_COLOR, colour));
            const db::SAnimationRecord transform =
                database.getAnimation(name, CColladaDatabase::ECT_ANY_MATERIAL_PARAMETER, AnyComponent);
            m_hasTextureTransformTrack = static_cast<bool>(transform);
            setPointer("TextureTransformTrack", m_animations.bind(CParticleAnimations::ES_TEXTURE_TRANSFORM, transform));
        }
        // From here on the system is used without a check, and the uid is made into a string, so
        // scaleCurves needs both a system and a non-null uid.
        if (!scaleCurves)
            return;
        struct SCurve {
            const char* suffix;
            const char* parameter;
            CParticleAnimations::E_SLOT slot;
        };
        static const SCurve Curves[] = {{"_particle_size_scale", "SizeScale", CParticleAnimations::ES_SIZE_SCALE},
                                        {"_particle_speed_scale", "SpeedScale", CParticleAnimations::ES_SPEED_SCALE},
                                        {"_spin_scale", "SpinScale", CParticleAnimations::ES_SPIN_SCALE},
                                        {"_motion_random_scale", "MotionRandomScale",
                                         CParticleAnimations::ES_MOTION_RANDOM_SCALE}};
        for (const SCurve& curve : Curves) {
            // A uid of "smoke" looks for "smoke_spin_scale" and, when found, attaches that curve
            // to the SpinScale slot.
            const std::string id = std::string(m_uid) + curve.suffix;
            const db::SAnimationRecord animation = database.getAnimation(id.c_str());
            const void* bound = animation ? m_animations.bind(curve.slot, animation) : 0;
            ps::SOverLifeSlot* slot = static_cast<ps::SOverLifeSlot*>(m_system->getParameter(curve.parameter));
            if (bound && slot)
                slot->setCurve(bound);
        }
    }
    // Stores the pointer itself, not what it points to, so the target has to live as long as the
    // system may read it.
    void setPointer(const char* name, const void* value) { write(name, &value, sizeof(value)); }

    // Typed writes into the system's parameters; unknown names are skipped.
    void setInt(const char* name, s32 value) { write(name, &value, sizeof(value)); }
    void setFloat(const char* name, f32 value) { write(name, &value, sizeof(value)); }
    // The emission shape's kind and its dimensions, read from either
    // emitter record (both keep them in the same form).
    template <class TFields> void writeEmitterShape(const TFields& e, s32 type) {
        // The kind is written even when the dimensions are missing; the size fields then keep the
        // values they had.
        setInt("EmitterType", type);
        if (type == db::EET_SPHERE) {
            if (const SRecord d = e.dimensions(1))
                setFloat("RadiusLength", d.f32At(0));
        } else if (type == db::EET_CYLINDER) {
            if (const SRecord d = e.dimensions(2)) {
                setFloat("RadiusLength", d.f32At(0));
                setFloat("Height", d.f32At(4));
            }
        } else if (type == db::EET_BOX) {
            // The arguments of f32At are byte offsets, 4 per float: dimensions 2, 3, 5 give
            // RadiusLength 2, Width 3 and Height 5. For a cylinder the second float is the Height,
            // not the Width.
            if (const SRecord d = e.dimensions(3)) {
                setFloat("RadiusLength", d.f32At(0));
                setFloat("Width", d.f32At(4));
                setFloat("Height", d.f32At(8));
            }
        }
    }
    // The components are packed into a plain array first, so exactly three consecutive floats are
    // written whatever the layout of the vector class.
    void setVector(const char* name, const core::vector3df& value) {
        const f32 xyz[3] = {value.X, value.Y, value.Z};
        write(name, xyz, sizeof(xyz));
    }
    // The size comes from the caller's type and is not compared with the field, so each name must
    // be used with the setter matching the field's real type.
    void write(const char* name, const void* value, std::size_t size) {
        if (void* field = m_system ? m_system->getParameter(name) : 0)
            std::memcpy(field, value, size);
    }

    // The class's shared template as the particle mesh and the index buffer
    // grown to cover maxParticles.
    void useSharedBillboard(video::IVideoDriver* driver, s32 maxParticles) {
        SSharedBillboard& shared = Derived::sharedBillboard();
        // When preparation fails, the mesh, index buffer and mask all stay as they were, so they
        // still belong together.
        if (!shared.prepare(driver, maxParticles))
            return;
        // This bypasses setParticleMesh, so the system's RenderMesh parameter keeps its old value
        // until storeRenderMesh is called.
        m_particleMesh = shared.getMesh();
        if (void* slot = m_system->getParameter("OutIndexBuffer"))
            *static_cast<boost::intrusive_ptr<video::IBuffer>*>(slot) = shared.getIndexBuffer();
        m_vertexAttributeMask = BillboardAttributes;
    }
    void storeRenderMesh() {
        // The slot holds a plain pointer without a reference; m_particleMesh keeps the mesh alive,
        // so the slot has to be rewritten whenever that member changes.
        if (void* slot = m_system ? m_system->getParameter("RenderMesh") : 0)
            *static_cast<scene::CMeshBuffer**>(slot) = m_particleMesh.get();
    }
    // Unlike the mesh slot, this one is a counted pointer, so the system shares ownership of the
    // material. Without materials the slot is left alone.
    void storeRenderMaterial() {
        void* slot = m_system ? m_system->getParameter("RenderMaterial") : 0;
        if (slot && !m_materials.empty())
            *static_cast<boost::intrusive_ptr<video::CMaterial>*>(slot) = m_materials[0];
    }
    // Caches addresses inside the system to spare a lookup by name each frame. Needs an existing
    // system; a parameter it does not know gives null, which render and the box getter accept.
    void keepFramePointers() {
        m_viewMatrix = static_cast<core::matrix4*>(m_system->getParameter("ViewMatrix"));
        m_boundingBox = static_cast<core::aabbox3df*>(m_system->getParameter("BBox"));
    }
    // The diffuse colour id of material 0's renderer.
    u16 diffuseColorIdOf(const boost::intrusive_ptr<video::CMaterial>& material) const {
        const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : 0;
        return renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0) : video::IVideoDriver::INVALID_ID;
    }

    // Mesh mode: an index buffer of this node's own holding count copies of
    // the mesh's indices, copy i offset by i times its vertex count, as the
    // render data's output indices; the mask follows the mesh. Copies that
    // 16-bit indices cannot reach are left out (logged).
    void useMeshIndices(s32 count) {
        if (!m_driver || !m_particleMesh || !m_system)
            return;
        const video::CVertexStreams* streams = m_particleMesh->getVertexStreams().get();
        const video::CPrimitiveStream& primitives = m_particleMesh->getPrimitiveStream();
        const video::IBuffer* source = primitives.getIndexBuffer().get();
        const u32 v = streams ? streams->getVertexCount() : 0;
        const u32 h = primitives.getIndexCount();
        if (!source || v == 0 || h == 0 || count <= 0)
            return;
        u32 n = static_cast<u32>(count);
        // The product is taken in 64 bits so it cannot wrap. For 100 copies of a 1000-vertex mesh,
        // 100000 exceeds 65536, so 65 copies remain and the highest index is 64999.
        if (u64(n) * v > 65536u) {
            n = 65536u / v;
            os::Printer::logf(ELL_WARNING, "particle system \"%s\": %d copies of a %u-vertex mesh are more than "
                              "16-bit indices reach, drawing %u", m_uid, count, v, n);
        }
        // Created empty once and then kept, so repeated calls reuse the same buffer.
        if (!m_meshIndices)
            m_meshIndices = m_driver->createBuffer(video::EBT_INDEX,
                                                   static_cast<video::E_BUFFER_USAGE>(video::IBuffer::USAGE_CLIENT_MEMORY),
                                                   0, 0, true);
        if (!m_meshIndices)
            return;
        const u32 bytes = n * h * 2u;
        // The buffer grows but never shrinks: 10 copies of 36 indices need 720 bytes, and a later
        // call for fewer copies keeps that size. New memory is zeroed, so it holds defined indices
        // even if the source cannot be read.
        if (m_meshIndices->getSize() < bytes)
            m_meshIndices->reset(bytes, new u8[bytes](), true);
        const u8* in = static_cast<const u8*>(source->map(video::EBRMA_CHEAPEST));
        u16* out = static_cast<u16*>(m_meshIndices->map(video::EBMA_WRITE));
        const u32 indexSize = primitives.getIndexType() == video::EIT_32BIT ? 4u
                              : primitives.getIndexType() == video::EIT_8BIT ? 1u : 2u;
        // Checks in 64 bits that the index range lies inside the source: offset 12 with six 16-bit
        // indices needs 24 bytes. If it does not, nothing is copied, yet the mappings are still
        // undone below.
        const bool fits = in && u64(primitives.getOffset()) + u64(h) * indexSize <= source->getSize();
        if (in && out && fits) {
            in += primitives.getOffset();
            for (u32 j = 0; j < h; ++j) {
                u32 index = 0;
                // Copies 1, 2 or 4 bytes into the low end of a zeroed integer, which widens the
                // index on little-endian machines and puts no alignment demand on the source.
                std::memcpy(&index, in + j * indexSize, indexSize);
                // With 4 vertices and 6 indices per mesh, source index 2 at position j becomes 14
                // in copy 3, stored at 18 + j. The cap on n keeps the result within 16 bits.
                for (u32 i = 0; i < n; ++i)
                    out[i * h + j] = static_cast<u16>(index + i * v);
            }
        }
        if (out)
            m_meshIndices->unmap();
        if (in)
            source->unmap();
        // The slot takes a counted reference, so the system and this node share the buffer.
        if (void* slot = m_system->getParameter("OutIndexBuffer"))
            *static_cast<boost::intrusive_ptr<video::IBuffer>*>(slot) = m_meshIndices;
        m_vertexAttributeMask = streams->getActiveAttributeMask();
    }

    static core::matrix4 cameraView(const scene::CSceneManager* manager) {
        const scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : 0;
        // Without a manager or an active camera the view is a default-constructed matrix.
        return camera ? camera->getViewMatrix() : core::matrix4();
    }

    void bindForce(scene::ISceneNode& node) {
        // The downcast to Derived holds only because a concrete node passes itself as the template
        // argument; it gives bind the exact node type.
        if (CForceSceneNode* force = dynamic_cast<CForceSceneNode*>(&node))
            force->bind(static_cast<Derived*>(this));
    }

    // Owned: created in createSystem, deleted there on replacement and in the destructor.
    System* m_system;
    ps::PRenderDataModelBase<P>* m_renderModel;
    // createSystem does not set this from its argument, so isBillboard stays false until the flag
    // is assigned separately.
    bool m_billboards;
    // Used for creating the mesh index buffer, which is skipped while this is null; render takes
    // its driver from the scene manager instead.
    video::IVideoDriver* m_driver;
    // Decides which vertex attributes the scratch allocation provides, so it must match the
    // current particle mesh.
    u32 m_vertexAttributeMask;
    boost::intrusive_ptr<video::IBuffer> m_meshIndices;

private:
    static const core::aabbox3df s_emptyBox;
};

// A box from -1 to 1 on each axis, so a node without a system still reports a valid, non-inverted
// volume.
template <class P, class Derived>
const core::aabbox3df CColladaParticleNodeImpl<P, Derived>::s_emptyBox(-1, -1, -1, 1, 1, 1);

} // namespace collada
} // namespace quarn
