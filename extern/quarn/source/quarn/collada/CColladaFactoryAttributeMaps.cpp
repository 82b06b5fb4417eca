// Vertex attribute maps from instance materials.
//
// An instance material says, per driver family, which mesh attribute feeds
// each shader attribute slot of a technique's passes. The map built from it
// has one entry per (technique, pass) of the material's renderer: the listed
// passes of techniques the renderer has get the listed pairs, every other
// pass one shared map of each attribute to its own stream.
//
// The lists are not checked when the file loads: a part that does not fit
// in the file (or names no text) is logged and skipped, and what it would
// have mapped keeps the identity map. Nothing read from the list is trusted
// beyond what the file holds.
//
// The first map made for an instance material is cached in the file's table
// and the instance material listed, so that the map (and the renderer it
// holds) is given back when the file goes.

#include "quarn/collada/CColladaFactory.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/IMesh.h"
#include "quarn/core/Printer.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/buffer/CVertexAttributeMap.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

namespace quarn {
namespace collada {

namespace {

typedef boost::intrusive_ptr<video::CMaterialVertexAttributeMap> TMaterialMapRef;
typedef boost::intrusive_ptr<video::CVertexAttributeMap> TMapRef;

template <class T>
T recordAt(const SRecordArray& records, u32 index) {
    T record;
    static_cast<SRecord&>(record) = records[index];
    return record;
}

const char* nameOf(const db::SInstanceMaterialRecord& instanceMaterial) {
    const char* url = instanceMaterial.url();
    return url ? url : "?";
}

db::E_VERTEX_INPUT_FAMILY familyOf(const video::CMaterialRenderer& renderer) {
    const video::IVideoDriver* driver = dynamic_cast<const video::IVideoDriver*>(renderer.getDriver());
    return driver ? db::vertexInputFamily(static_cast<u32>(driver->getDriverType())) : db::EVIF_NONE;
}

// The listed pairs of one technique's passes.
void mapEntry(const db::SInstanceMaterialRecord& instanceMaterial, const db::SVertexInputEntryRecord& entry,
              const boost::intrusive_ptr<const video::CVertexStreams>& streams, video::CMaterialVertexAttributeMap& map) {
    const video::CMaterialRenderer& renderer = *map.getMaterialRenderer();
    const char* name = entry.technique();
    if (!name) {
        os::Printer::logf(ELL_ERROR, "%s: vertex-input entry without a technique name, skipped", nameOf(instanceMaterial));
        return;
    }
    const u8 technique = renderer.getTechniqueID(name);
    if (technique == 0xFF)
        return;
    const SRecordArray passes = entry.passes();
    if (entry.storedPassCount() != 0 && !passes.data) {
        os::Printer::logf(ELL_ERROR, "%s/%s: vertex-input passes do not fit in the file, skipped",
                          nameOf(instanceMaterial), name);
        return;
    }
    const u8 passCount = renderer.getTechnique(technique).passCount;
    for (u32 k = 0; k < passes.count; ++k) {
        if (k >= passCount) {
            os::Printer::logf(ELL_ERROR, "%s/%s: vertex inputs for %u passes, the technique has %u; the rest skipped",
                              nameOf(instanceMaterial), name, passes.count, u32(passCount));
            return;
        }
        const db::SVertexInputPassRecord pass = recordAt<db::SVertexInputPassRecord>(passes, k);
        const SRecordArray pairs = pass.pairs();
        if (pass.storedPairCount() != 0 && !pairs.data) {
            os::Printer::logf(ELL_ERROR, "%s/%s: vertex-input pairs of pass %u do not fit in the file, skipped",
                              nameOf(instanceMaterial), name, k);
            continue;
        }
        map.set(technique, static_cast<u8>(k), TMapRef(new video::CVertexAttributeMap(streams, pairs.count, pairs.data, false)));
    }
}

// Every entry still empty gets one shared map of each attribute to its stream.
void fillIdentity(const boost::intrusive_ptr<const video::CVertexStreams>& streams,
                  video::CMaterialVertexAttributeMap& map) {
    const video::CMaterialRenderer& renderer = *map.getMaterialRenderer();
    TMapRef identity;
    for (u8 t = 0; t < renderer.getTechniqueCount(); ++t)
        for (u8 p = 0; p < renderer.getTechnique(t).passCount; ++p) {
            if (map.get(t, p))
                continue;
            if (!identity)
                identity = new video::CVertexAttributeMap(streams);
            map.set(t, p, identity);
        }
}

} // namespace

TMaterialMapRef CColladaFactory::createMaterialVertexAttributeMap(const CColladaDatabase& database,
                                                                  const db::SInstanceMaterialRecord& instanceMaterial,
                                                                  const boost::intrusive_ptr<IMesh>& mesh,
                                                                  const boost::intrusive_ptr<video::CMaterial>& material,
                                                                  u32 bufferIndex, bool force) {
    CResFile* file = database.getResFile();
    if (!file || !instanceMaterial)
        return TMaterialMapRef();
    video::CMaterialVertexAttributeMap* cached = file->getVertexAttributeMap(instanceMaterial);
    if (cached && !force)
        return TMaterialMapRef(cached);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        material ? material->getMaterialRenderer() : boost::intrusive_ptr<video::CMaterialRenderer>();
    const db::E_VERTEX_INPUT_FAMILY family = renderer ? familyOf(*renderer) : db::EVIF_NONE;
    if (family == db::EVIF_NONE)
        return TMaterialMapRef();
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh ? mesh->getMeshBuffer(bufferIndex) : 0;
    if (!buffer)
        return TMaterialMapRef();

    const TMaterialMapRef map = video::CMaterialVertexAttributeMap::allocate(renderer);
    if (!map)
        return map;
    if (!cached && file->setVertexAttributeMap(instanceMaterial, map))
        database.linkInstanceMaterial(instanceMaterial);

    const boost::intrusive_ptr<const video::CVertexStreams> streams = buffer->getVertexStreams();
    const SRecordArray entries = instanceMaterial.vertexInputs(family);
    if (instanceMaterial.storedVertexInputCount(family) != 0 && !entries.data)
        os::Printer::logf(ELL_ERROR, "%s: vertex-input list does not fit in the file, skipped", nameOf(instanceMaterial));
    for (u32 e = 0; e < entries.count; ++e)
        mapEntry(instanceMaterial, recordAt<db::SVertexInputEntryRecord>(entries, e), streams, *map);
    fillIdentity(streams, *map);
    return map;
}

} // namespace collada
} // namespace quarn
