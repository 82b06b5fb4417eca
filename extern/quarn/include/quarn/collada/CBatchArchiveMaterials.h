#pragma once

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/scene/CBatchMesh.h"

namespace quarn {
namespace io {
class IReadFile;
}
namespace video {
class IVideoDriver;
}

namespace collada {

class CColladaFactory;
class CRootSceneNode;

// The batch materials of a batch mesh archive: the binary Collada database
// the archive holds as "materials.bdae", read through the resource file
// manager, each batch's material built by its index with the factory (the
// database's default one when null) for root. Invalid without such an entry
// or without a resource file manager. Main thread only.
class CBatchArchiveMaterials : public scene::IBatchMaterialSource {
public:
    CBatchArchiveMaterials(io::IReadFile* archive, video::IVideoDriver* driver, CRootSceneNode* root,
                           CColladaFactory* factory = 0);

    bool isValid() const { return m_database.isValid(); }
    // Null past the database's materials.
    boost::intrusive_ptr<video::CMaterial> getBatchMaterial(u16 index) override;

    // Fills mesh from the archive with these materials; false, logged, when
    // the archive has no readable materials database or is refused.
    static bool loadBatchMesh(scene::CBatchMesh& mesh, io::IReadFile* archive, video::IVideoDriver* driver,
                              CRootSceneNode* root, CColladaFactory* factory = 0);

private:
    static CColladaDatabase open(io::IReadFile* archive, CColladaFactory* factory);

    CColladaDatabase m_database;
    video::IVideoDriver* m_driver;
    CRootSceneNode* m_root;
};

} // namespace collada
} // namespace quarn
