// Loads arbitrary bytes as a batch mesh archive over the null driver, its
// batch materials from the Collada database the archive holds, then sorts
// the mesh, computes its boxes, saves it and loads what was saved, so that a
// count, range or index the reader let through but the mesh trusts, or a
// pooled box that is not given back, shows up under the sanitizers. The
// first byte picks the byte order of the save and the streaming entry.
#include "quarn/collada/CBatchArchiveMaterials.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CBatchMesh.h"
#include "quarn/video/driver/CNullDriver.h"

#include "driver/FuzzSeeds.h"
#include "writers/BatchArchiveWriter.h"
#include "writers/ColladaDbWriter.h"

#include <cstddef>
#include <cstdint>

using namespace quarn;

namespace {

const size_t MAX_ARCHIVE = 1 << 20;

struct SEngine {
    SEngine() : fileSystem(new io::CFileSystem()) {
        quarn::init();
        video::SDriverCreationParameters p;
        p.fileSystem = fileSystem.get();
        driver = new video::CNullDriver(p);
        files = new collada::CResFileManager(fileSystem.get());
    }
    boost::intrusive_ptr<io::IFileSystem> fileSystem;
    video::CNullDriver* driver;
    collada::CResFileManager* files;
};

bool loadFrom(SEngine& engine, scene::CBatchMesh& mesh, const void* bytes, size_t size) {
    io::IReadFile* file = io::createMemoryReadFile(bytes, static_cast<long>(size), "fuzz.batches", false);
    const bool loaded = collada::CBatchArchiveMaterials::loadBatchMesh(mesh, file, engine.driver, 0);
    file->drop();
    return loaded;
}

// A saved archive names material 0 for every batch: the k-th request gets
// the k-th batch material of the mesh that was saved.
class CMaterialsInOrder : public scene::IBatchMaterialSource {
public:
    explicit CMaterialsInOrder(const scene::CBatchMesh& mesh) : m_mesh(mesh) {}
    boost::intrusive_ptr<video::CMaterial> getBatchMaterial(u16) override { return m_mesh.getMaterial(m_next++); }

private:
    const scene::CBatchMesh& m_mesh;
    u32 m_next = 0;
};

} // namespace

// The sample archive in both byte orders, with and without the streaming
// entry, its materials from the static mesh scene database.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvwriters::SBatchArchive archive = kvwriters::sampleBatchArchive();
    archive.batches[1].materialIndex = 0;
    archive.materials = kvwriters::SStaticSceneFixture().write().build();
    archive.withMaterials = true;
    for (int shape = 0; shape < 4; ++shape) {
        archive.bigEndian = shape & 1;
        archive.streaming = shape & 2;
        kvfuzz::writeSeed("batches-" + std::to_string(shape), static_cast<unsigned char>(shape),
                          kvwriters::writeBatchArchive(archive));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > MAX_ARCHIVE)
        return 0;
    static SEngine engine;
    const u8 options = data[0];
    {
        boost::intrusive_ptr<scene::CBatchMesh> mesh(new scene::CBatchMesh());
        if (loadFrom(engine, *mesh, data + 1, size - 1)) {
            mesh->getBoundingBox();
            mesh->sort(engine.driver);
            mesh->initStaticSegmentBoundingBoxes();
            mesh->updateBoundingBox();
            io::CMemoryWriteFile out;
            if (mesh->save(&out, engine.driver, (options & 1) ? os::EE_BIG : os::EE_LITTLE, false, options & 2)) {
                boost::intrusive_ptr<scene::CBatchMesh> again(new scene::CBatchMesh());
                CMaterialsInOrder materials(*mesh);
                io::IReadFile* saved = io::createMemoryReadFile(out.getBuffer(), static_cast<long>(out.getBufferSize()),
                                                                "saved.batches", false);
                if (!again->load(saved, engine.driver, &materials) || again->getSegmentCount() != mesh->getSegmentCount())
                    __builtin_trap();
                saved->drop();
            }
        }
    }
    engine.files->unloadAll();
    return 0;
}
