// Coronas nodes of a database, built through its factory; an instance gives
// its node the root's material of each instance material in turn.

#include "quarn/collada/CColladaDatabase.h"

#include "quarn/collada/CCoronasSceneNode.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"

namespace quarn {
namespace collada {

CCoronasSceneNode* CColladaDatabase::constructCoronas(const db::SCoronasRecord& coronas, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    if (!isValid() || !coronas)
        return 0;
    return getFactory()->createCoronas(*this, driver, coronas, root);
}

CCoronasSceneNode* CColladaDatabase::constructCoronas(const char* id, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    return id ? constructCoronas(getCoronas(id), driver, root) : 0;
}

CCoronasSceneNode* CColladaDatabase::constructCoronas(const db::SInstanceRecord& instance, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    if (!isValid() || !instance)
        return 0;
    // A URL is "#" and an id; its first character is dropped unchecked.
    const char* url = instance.url();
    CCoronasSceneNode* node = constructCoronas(url && *url ? url + 1 : 0, driver, root);
    if (!node || !root)
        return node;
    const SRecordArray materials = instance.materials();
    for (u32 i = 0; i < materials.count; ++i) {
        db::SInstanceMaterialRecord instanceMaterial;
        static_cast<SRecord&>(instanceMaterial) = materials[i];
        // A negative index reads past the library's count: no record.
        const db::SMaterialRecord record = getMaterial(static_cast<u32>(instanceMaterial.materialIndex()));
        if (!record)
            continue;
        if (const boost::intrusive_ptr<video::CMaterial> material = root->getMaterial(record, driver))
            node->setMaterial(material);
    }
    return node;
}

} // namespace collada
} // namespace quarn
