// Building controller meshes: skins over a geometry (or a morph), morphs
// over a base and its targets, and the controller instances of nodes.

#include "quarn/collada/CColladaDatabase.h"


#include "quarn/collada/CModularSkinnedMesh.h"
#include "quarn/collada/CMorphingMesh.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/CSkinnedMesh.h"
#include "quarn/core/Printer.h"

#include <algorithm>
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

namespace quarn {
namespace collada {

namespace {

// "#skin0" gives "skin0", and "#" alone gives an empty string rather than null. Without the
// leading character an id loses its first letter: "skin0" would give "kin0".
const char* idOfUrl(const char* url) { return url && *url ? url + 1 : 0; }

bool hasText(const char* text) { return text && *text; }

template <class T>
T recordAt(const SRecordArray& records, u32 index) {
    // The typed record starts at its defaults and takes over the SRecord part; the caller vouches
    // that T fits the array.
    T record;
    static_cast<SRecord&>(record) = records[index];
    return record;
}

} // namespace

// Chooses the builder by the record's kind. A kind that is neither skin nor morph gives a null
// mesh, the same answer as an empty record, so callers have one case to test.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                  const db::SControllerRecord& controller,
                                                                  CRootSceneNode* root) const {
    if (!isValid() || !controller)
        return boost::intrusive_ptr<IMesh>();
    switch (controller.kind()) {
    case db::SControllerRecord::EK_SKIN:
        return constructSkin(driver, controller, root);
    case db::SControllerRecord::EK_MORPH:
        return constructMorph(driver, controller, root);
    default:
        return boost::intrusive_ptr<IMesh>();
    }
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver, u32 index,
                                                                  CRootSceneNode* root) const {
    return constructController(driver, getController(index), root);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver, const char* id,
                                                                  CRootSceneNode* root) const {
    return constructController(driver, getController(id), root);
}

// A skin can be created and still be unusable, so both the pointer and isValid are checked. A
// refused skin is released here and never reaches the root.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructSkin(video::IVideoDriver* driver,
                                                            const db::SControllerRecord& controller,
                                                            CRootSceneNode* root) const {
    const boost::intrusive_ptr<CSkinnedMesh> mesh = getFactory()->createSkin(*this, driver, controller, root);
    // The mesh logged why it refused itself.
    if (!mesh || !mesh->isValid())
        return boost::intrusive_ptr<IMesh>();
    if (root)
        root->attachSkin(mesh.get());
    return mesh;
}

// The morph is listed with the root, if there is one, as soon as it exists. A null mesh from the
// factory is passed on as null.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructMorph(video::IVideoDriver* driver,
                                                             const db::SControllerRecord& controller,
                                                             CRootSceneNode* root) const {
    const boost::intrusive_ptr<CMorphingMesh> mesh = getFactory()->createMorph(*this, driver, controller, root);
    if (mesh && root)
        root->addMorphingMesh(mesh.get());
    return mesh;
}

// Builds the mesh of a controller instance in three steps whose order matters: materials first,
// then init, then the attribute maps. The mesh is null if the URL is empty or its id finds no
// controller that can be built.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                  const db::SInstanceRecord& instance,
                                                                  CRootSceneNode* root, bool initialise) const {
    boost::intrusive_ptr<IMesh> mesh;
    if (!isValid() || !instance)
        return mesh;
    const char* id = idOfUrl(instance.url());
    mesh = constructController(driver, id, root);
    if (!mesh)
        return mesh;
    const SRecordArray materials = instance.materials();
    // A buffer past the instance's materials stays without one and is not drawn.
    const u32 count = std::min(materials.count, mesh->getMeshBufferCount());
    // With five instance materials and three mesh buffers, count is 3 and the last two materials
    // are ignored.
    for (u32 i = 0; i < count; ++i) {
        const db::SInstanceMaterialRecord instanceMaterial = recordAt<db::SInstanceMaterialRecord>(materials, i);
        const char* materialFile = instanceMaterial.externalFile();
        // The index is signed in the record: -1 becomes 4294967295, beyond any real library, so
        // the slot ends up without a material.
        const db::SMaterialRecord record =
            hasText(materialFile) ? getMaterial(materialFile, idOfUrl(instanceMaterial.url()))
                                  : getMaterial(static_cast<u32>(instanceMaterial.materialIndex()));
        boost::intrusive_ptr<video::CMaterial> material;
        if (record && root)
            material = root->getMaterial(record, driver);
        // The map stays empty for now; this pass only makes sure that init finds the materials in
        // place.
        mesh->setMaterial(i, material, boost::intrusive_ptr<video::CMaterialVertexAttributeMap>());
    }
    mesh->init(driver, initialise);
    CColladaFactory* factory = getFactory();
    // The second pass sets each slot again, now with its map, which is made from the initialised
    // mesh.
    for (u32 i = 0; i < count; ++i) {
        const db::SInstanceMaterialRecord instanceMaterial = recordAt<db::SInstanceMaterialRecord>(materials, i);
        // The material is read back from the mesh, so the root is not asked a second time and the
        // slot keeps the one it has.
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(i);
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
            factory->createMaterialVertexAttributeMap(*this, instanceMaterial, mesh, material, i, false);
        mesh->setMaterial(i, material, map);
    }
    return mesh;
}

// Takes no driver and assigns no materials, unlike the other controller instances; the factory's
// mesh is returned as it comes.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructModularSkin(const db::SInstanceModularSkinRecord& instance,
                                                                   CRootSceneNode* root) const {
    if (!isValid() || !instance)
        return boost::intrusive_ptr<IMesh>();
    return getFactory()->createModularSkin(*this, instance, root);
}

} // namespace collada
} // namespace quarn
