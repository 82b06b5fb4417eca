// A batch mesh archive whose batch materials come from the binary Collada
// database it holds as "materials.bdae", built with the default factory over
// the null driver; without that entry the archive is refused.
#include "quarn/collada/CBatchArchiveMaterials.h"

#include "NodeTestSupport.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "writers/BatchArchiveWriter.h"
#include "writers/ColladaDbWriter.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <gtest/gtest.h>

namespace quarn {
namespace collada {
namespace {

// Every test gets its own file system, null driver and resource manager. The manager is a raw
// pointer released by hand in the destructor body, which runs before the members are destroyed, so
// the file system it was built on still exists at that point.
class BatchArchiveMaterialsTest : public ::testing::Test {
protected:
    BatchArchiveMaterialsTest()
        : m_fs(new io::CFileSystem()), m_driver(new video::CNullDriver(colladatest::driverParameters(m_fs.get())), false) {
        m_manager = new CResFileManager(m_fs.get());
    }
    ~BatchArchiveMaterialsTest() override { m_manager->drop(); }

    // Wraps the bytes in a memory file and hands it to the loader. The result is kept in a local
    // so that the file is dropped on success and on refusal alike.
    bool load(scene::CBatchMesh& mesh, const std::vector<unsigned char>& archive) {
        io::IReadFile* file =
            io::createMemoryReadFile(archive.data(), static_cast<long>(archive.size()), "level.batches", false);
        const bool loaded = CBatchArchiveMaterials::loadBatchMesh(mesh, file, m_driver.get(), 0);
        file->drop();
        return loaded;
    }

    kvtest::SEngineScope m_engine;
    boost::intrusive_ptr<io::IFileSystem> m_fs;
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    CResFileManager* m_manager;
};

TEST_F(BatchArchiveMaterialsTest, BatchMaterialsAreBuiltFromTheArchivesDatabase) {
    kvwriters::SBatchArchive archive = kvwriters::sampleBatchArchive();
    archive.batches[1].materialIndex = 0;
    archive.materials = kvwriters::SStaticSceneFixture().write().build();
    archive.withMaterials = true;
    boost::intrusive_ptr<scene::CBatchMesh> mesh(new scene::CBatchMesh());
    ASSERT_TRUE(load(*mesh, kvwriters::writeBatchArchive(archive)));
    ASSERT_EQ(2u, mesh->getMeshBufferCount());
    // Both batches must have a material, and the attribute map of each must name the same renderer
    // as its material.
    for (u32 b = 0; b < 2; ++b) {
        ASSERT_TRUE(mesh->getMaterial(b)) << b;
        EXPECT_TRUE(mesh->getMaterial(b)->getMaterialRenderer());
        EXPECT_EQ(mesh->getMaterial(b)->getMaterialRenderer(),
                  mesh->getMaterialVertexAttributeMap(b)->getMaterialRenderer());
    }

    // A material index the database does not hold, and no database at all.
    archive.batches[1].materialIndex = 4;
    // The logger has to exist before the failing loads, whose messages it collects. "record 1" in
    // the first one is batches[1], counted from 0.
    CCaptureLogger log;
    EXPECT_FALSE(load(*mesh, kvwriters::writeBatchArchive(archive)));
    EXPECT_TRUE(log.contains("batch_info.bin, record 1: material not found", ELL_ERROR));
    // Index 4 is still set here, yet the expected message is about the database, which is
    // therefore looked for before the index matters.
    archive.withMaterials = false;
    EXPECT_FALSE(load(*mesh, kvwriters::writeBatchArchive(archive)));
    EXPECT_TRUE(log.contains("materials.bdae: no readable materials database", ELL_ERROR));
    // The same mesh went through all three loads, so the count of 2 still stems from the first.
    EXPECT_EQ(2u, mesh->getMeshBufferCount()) << "a refused archive leaves the mesh as it was";
}

} // namespace
} // namespace collada
} // namespace quarn
