/*
 * Keeps several sets of materials for the mesh buffers below a scene node and swaps them on the
 * meshes. Collect walks the subtree and records each buffer's own material as set 0;
 * AddMaterialSet appends one entry to every buffer and one layer to m_layers, so a set number
 * indexes both alike. SwitchToSet puts a set on, while EnableTransparency also changes the
 * technique and colour inside the set's materials, and DisableTransparency writes back the values
 * that entryOf recorded. Such changes reach whoever else uses the same material object.
 */
#include "Gamestates/Level/CSceneObjectMaterials.h"

#include "Application/Log/CGameLog.h"
#include "Quarn/CCustomColladaFactory.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/EColladaSceneNodeTypes.h"
#include "quarn/scene/IMesh.h"
#include "quarn/scene/IMeshSceneNode.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

using quarn::scene::ISceneNode;
using quarn::video::CMaterial;

namespace {

const char COLOUR_PARAMETER[] = "DiffuseColor";

bool isModelMeshNode(const ISceneNode& node) {
    const quarn::u32 type = quarn::u32(node.getType());
    return type == quarn::u32(quarn::collada::ECSNT_MESH) || type == quarn::u32(quarn::collada::ECSNT_SKINNED_MESH) ||
           type == quarn::u32(quarn::collada::ECSNT_MODULAR_SKINNED_MESH);
}

// The buffer's textures, by parameter name, onto a copy of material.
void carryTextures(const CMaterial& from, CMaterial& to) {
    const quarn::video::CMaterialRenderer* source = from.getMaterialRenderer().get();
    const quarn::video::CMaterialRenderer* target = to.getMaterialRenderer().get();
    // Ids belong to one renderer, so textures are matched by name; a 2D sampler that is unset here
    // or missing in the target is passed over, and the target keeps what it has.
    for (quarn::u16 id = 0; source && target && id < source->getParameterCount(); ++id) {
        const quarn::video::SShaderParameterDef* def = from.getParameterDef(id);
        if (!def || def->valueType != quarn::video::ESPVT_SAMPLER2D)
            continue;
        boost::intrusive_ptr<quarn::video::ITexture> texture;
        if (!from.getParameter(id, 0, texture) || !texture)
            continue;
        const quarn::u16 at = target->getParameterID(def->name.c_str());
        const quarn::video::SShaderParameterDef* targetDef = at == 0xFFFF ? nullptr : to.getParameterDef(at);
        if (targetDef && targetDef->valueType == quarn::video::ESPVT_SAMPLER2D)
            to.setParameter(at, 0, texture);
    }
}

} // namespace

CSceneObjectMaterials::SEntry CSceneObjectMaterials::entryOf(const boost::intrusive_ptr<CMaterial>& material) {
    SEntry entry;
    entry.material = material;
    // Without a renderer there are no techniques or parameters to look up, and the entry keeps its
    // defaults.
    if (!material || !material->getMaterialRenderer())
        return entry;
    const quarn::video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
    entry.technique = material->getTechnique();
    entry.transparent = renderer.getTechniqueID("transparent");
    entry.additive = renderer.getTechniqueID("additive");
    entry.opaque = renderer.getTechniqueID("opaque");
    // An id outside the renderer's range means that it has no technique of that name; NO_TECHNIQUE
    // later makes EnableTransparency leave the technique alone.
    for (quarn::u8* id : {&entry.transparent, &entry.additive, &entry.opaque})
        if (*id >= renderer.getTechniqueCount())
            *id = NO_TECHNIQUE;
    const quarn::u16 colour = renderer.getParameterID(COLOUR_PARAMETER);
    const quarn::video::SShaderParameterDef* def = colour == NO_PARAMETER ? nullptr : material->getParameterDef(colour);
    // A parameter of that name with another type counts as absent, so it is neither written nor
    // restored.
    if (def && def->valueType == quarn::video::ESPVT_FLOAT4) {
        entry.colourId = colour;
        material->getParameter(colour, 0, entry.colour);
    }
    return entry;
}

void CSceneObjectMaterials::collect(ISceneNode* node, ISceneNode* shadow) {
    // The shadow node's own buffers are left out, but its children are still visited below.
    const quarn::scene::IMeshSceneNode* meshNode =
        node != shadow && isModelMeshNode(*node) ? dynamic_cast<const quarn::scene::IMeshSceneNode*>(node) : nullptr;
    const boost::intrusive_ptr<quarn::scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
    for (quarn::u32 i = 0; mesh && i < mesh->getMeshBufferCount(); ++i) {
        const boost::intrusive_ptr<CMaterial> material = mesh->getMaterial(i);
        if (!material)
            continue;
        // One reference per buffer: a node with three buffers is grabbed three times, and the
        // destructor drops it three times.
        node->grab();
        SBuffer buffer{node, mesh, i, mesh->getMaterialVertexAttributeMap(i), node->getRenderingLayer(), {}};
        buffer.sets.push_back(entryOf(material));
        m_buffers.push_back(std::move(buffer));
    }
    for (ISceneNode* child : node->getChildren())
        collect(child, shadow);
}

CSceneObjectMaterials* CSceneObjectMaterials::Collect(ISceneNode* node, ISceneNode* shadow,
                                                      quarn::video::IVideoDriver* driver) {
    if (!node)
        return nullptr;
    std::unique_ptr<CSceneObjectMaterials> materials(new CSceneObjectMaterials());
    materials->m_driver = driver;
    materials->collect(node, shadow);
    if (materials->m_buffers.empty())
        return nullptr;
    // -1 stands for each buffer's own layer, which apply takes from ownLayer.
    materials->m_layers.push_back(-1);
    return materials.release();
}

CSceneObjectMaterials::~CSceneObjectMaterials() {
    for (SBuffer& buffer : m_buffers)
        buffer.node->drop();
}

CMaterial* CSceneObjectMaterials::GetMaterial(size_t buffer, int set) const {
    return buffer < m_buffers.size() && valid(set) ? m_buffers[buffer].sets[size_t(set)].material.get() : nullptr;
}

bool CSceneObjectMaterials::AddMaterialSet(const char* file, const char* material, int layer, bool clone) {
    if (!file || !material || !m_driver)
        return false;
    const quarn::collada::CColladaDatabase database(file, &g_customColladaFactory);
    if (!database.isValid() || !database.getMaterial(material)) {
        CGameLog::error("Material '%s' of '%s' cannot be loaded", material, file);
        return false;
    }
    const boost::intrusive_ptr<CMaterial> shared = database.constructMaterial(m_driver, material, nullptr);
    if (!shared)
        return false;
    // Each failure returns before this loop, so no buffer gets an entry without its layer in
    // m_layers.
    for (SBuffer& buffer : m_buffers) {
        boost::intrusive_ptr<CMaterial> own = shared;
        if (clone) {
            // A clone per buffer lets each keep its own textures and later colour changes;
            // otherwise all buffers share one material. If cloning fails the shared one goes in,
            // so the entry is not empty.
            own = shared->clone();
            if (own && buffer.sets[0].material)
                carryTextures(*buffer.sets[0].material, *own);
        }
        buffer.sets.push_back(entryOf(own ? own : shared));
    }
    m_layers.push_back(layer);
    return true;
}

// The callers have checked set. A material already in place is not set again, but the layer is
// written each time.
void CSceneObjectMaterials::apply(int set) {
    for (SBuffer& buffer : m_buffers) {
        const SEntry& entry = buffer.sets[size_t(set)];
        if (buffer.mesh->getMaterial(buffer.index) != entry.material)
            buffer.mesh->setMaterial(buffer.index, entry.material, buffer.attributes);
        buffer.node->setRenderingLayer(m_layers[size_t(set)] < 0 ? buffer.ownLayer : m_layers[size_t(set)]);
    }
}

void CSceneObjectMaterials::SwitchToSet(int set) {
    if (valid(set))
        apply(set);
}

void CSceneObjectMaterials::EnableTransparency(int set, quarn::video::SColor colour, int layer, bool forceBlend,
                                               bool additive) {
    if (!valid(set))
        return;
    // Alpha 128 blends and gives a fourth component of about 0.502; alpha 255 blends only when
    // forced.
    const bool blended = forceBlend || colour.getAlpha() < 255;
    const quarn::core::vector4df value(float(colour.getRed()) / 255.f, float(colour.getGreen()) / 255.f,
                                       float(colour.getBlue()) / 255.f, float(colour.getAlpha()) / 255.f);
    for (SBuffer& buffer : m_buffers) {
        const SEntry& entry = buffer.sets[size_t(set)];
        if (!entry.material)
            continue;
        if (buffer.mesh->getMaterial(buffer.index) != entry.material)
            buffer.mesh->setMaterial(buffer.index, entry.material, buffer.attributes);
        // Unblended, a material with a colour parameter takes its opaque technique and one without
        // keeps the recorded one.
        quarn::u8 technique = entry.technique;
        if (blended)
            technique = additive ? entry.additive : entry.transparent;
        else if (entry.colourId != NO_PARAMETER)
            technique = entry.opaque;
        if (technique != NO_TECHNIQUE)
            entry.material->setBaseTechnique(technique);
        if (entry.colourId != NO_PARAMETER)
            entry.material->setParameter(entry.colourId, 0, value);
        // The layer given here stands in for the set's entry in m_layers until apply runs again.
        buffer.node->setRenderingLayer(layer);
    }
}

void CSceneObjectMaterials::DisableTransparency(int set) {
    if (!valid(set))
        return;
    for (SBuffer& buffer : m_buffers) {
        const SEntry& entry = buffer.sets[size_t(set)];
        if (!entry.material)
            continue;
        // Technique and colour live in the material, so switching sets alone would not undo them;
        // apply then puts the layer back.
        entry.material->setBaseTechnique(entry.technique);
        if (entry.colourId != NO_PARAMETER)
            entry.material->setParameter(entry.colourId, 0, entry.colour);
    }
    apply(set);
}
