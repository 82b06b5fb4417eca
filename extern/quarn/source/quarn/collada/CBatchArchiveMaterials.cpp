/*
 * Supplies a batch mesh with materials from the same archive that holds the mesh. The constructor
 * opens the archive's materials entry as a Collada database, and getBatchMaterial builds a
 * material from it by index. loadBatchMesh ties these together: it makes a temporary object, stops
 * with a logged error if that is not valid, and otherwise passes it to the mesh's load as the
 * material source.
 */
#include "quarn/collada/CBatchArchiveMaterials.h"

#include "quarn/core/Printer.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"

namespace quarn {
namespace collada {

namespace {

const char* const MaterialsEntry = "materials.bdae";

} // namespace

CColladaDatabase CBatchArchiveMaterials::open(io::IReadFile* archive, CColladaFactory* factory) {
    io::IReadFile* member = archive ? io::createZipMemberReadFile(archive, MaterialsEntry) : 0;
    if (!member)
        return CColladaDatabase();
    CColladaDatabase database(member, false, factory);
    // The reference from createZipMemberReadFile belongs to this function, so it is given up once
    // the database has been built.
    member->drop();
    return database;
}

CBatchArchiveMaterials::CBatchArchiveMaterials(io::IReadFile* archive, video::IVideoDriver* driver,
                                               CRootSceneNode* root, CColladaFactory* factory)
    : m_database(open(archive, factory)), m_driver(driver), m_root(root) {}

boost::intrusive_ptr<video::CMaterial> CBatchArchiveMaterials::getBatchMaterial(u16 index) {
    return m_database.constructMaterial(m_driver, index, m_root);
}

bool CBatchArchiveMaterials::loadBatchMesh(scene::CBatchMesh& mesh, io::IReadFile* archive,
                                           video::IVideoDriver* driver, CRootSceneNode* root,
                                           CColladaFactory* factory) {
    CBatchArchiveMaterials materials(archive, driver, root, factory);
    if (!materials.isValid()) {
        os::Printer::logf(ELL_ERROR, "Batch mesh archive %s refused: %s: no readable materials database",
                          archive ? archive->getFileName() : "(none)", MaterialsEntry);
        return false;
    }
    return mesh.load(archive, driver, &materials);
}

} // namespace collada
} // namespace quarn
