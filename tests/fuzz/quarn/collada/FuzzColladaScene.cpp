// A binary Collada database from arbitrary bytes, read through the resource
// file manager and built into a scene over the null driver with the default
// factory: the tree, its meshes and materials, lights, cameras, billboards
// and coronas. The built tree is walked and played for a few seconds in
// frames of 50 ms through the animation streaming manager (blocks of
// segments, their prefetch and release), then released, so that a record
// the database walk let through but the builders trust, a cycle or a leak
// shows up under the sanitizers. The first byte picks whether the file is
// read in place and whether auto-unload is on.
#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/CNullDriver.h"

#include "driver/FuzzSeeds.h"
#include "writers/ColladaDbWriter.h"

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace quarn;

namespace {

const size_t MAX_IMAGE = 1 << 20;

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
    collada::CAnimationStreamingManager streaming;
};

const u32 FRAMES = 100, FRAME_MS = 50;

u32 walk(scene::ISceneNode* node, u32 depth) {
    if (!node || depth > 256)
        return 0;
    u32 count = 1 + node->getMaterialCount();
    node->getBoundingBox();
    node->getAbsoluteTransformation();
    for (scene::ISceneNode* child : node->getChildren())
        count += walk(child, depth + 1);
    return count;
}

} // namespace

// The sample database in each shape the writer makes, read both ways.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int shape = 0; shape < 5; ++shape) {
        kvwriters::SStaticSceneFixture fixture;
        fixture.interleaved = shape == 1;
        fixture.skinned = shape == 2;
        fixture.animated = shape == 3;
        fixture.morphed = shape == 4;
        const std::vector<unsigned char> bytes = fixture.write().build();
        kvfuzz::writeSeed("scene-" + std::to_string(shape), 0, bytes);
        kvfuzz::writeSeed("scene-" + std::to_string(shape) + "-in-place", 3, bytes);
    }
    // Segments that leave times of the clip uncovered: a clip ending 1 ms
    // past the last segment, and a gap between two segments.
    const struct {
        const char* name;
        int32_t firstEnd, secondStart, clipEnd;
    } streamed[] = {{"clip-past-last-segment", 1200, 1200, 3001}, {"segment-gap", 176, 1200, 3000}};
    for (const auto& s : streamed)
        kvfuzz::writeSeed(s.name, 0,
                          kvwriters::twoSegmentMoveFixture(s.firstEnd, s.secondStart, s.clipEnd, false).write().build());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > MAX_IMAGE)
        return 0;
    static SEngine engine;
    const u8 options = data[0];
    engine.files->setAutoUnload(options & 2);
    io::IReadFile* file = io::createMemoryReadFile(data + 1, static_cast<long>(size - 1), "fuzz.bdae", false);
    {
        const boost::intrusive_ptr<collada::CRootSceneNode> root(
            collada::CColladaDatabase::constructScene(engine.driver, file, options & 1), false);
        if (root) {
            walk(root.get(), 0);
            for (u32 frame = 0; frame < FRAMES; ++frame)
                root->onAnimate(16 + FRAME_MS * frame);
        }
    }
    file->drop();
    // Whatever the build left loaded goes with the next input.
    engine.files->unloadAll();
    return 0;
}
