// Feeds arbitrary bytes to the resource container as a file and as a memory
// view, then to the Collada database walk, and reads every record an
// accepted database lists. The first byte picks whether a fixed dependency
// is offered, so that values with bit 31 set reach a second container.
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/io/fileFactories.h"
#include "quarn/res/CContainer.h"

#include "driver/FuzzSeeds.h"
#include "writers/ColladaDbWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// A second container of one record and one string, built by hand.
std::vector<u8> dependencyBytes() {
    // The parts start at 0, 60, 64 and 76 and make 84 bytes in all. The last three starts are the
    // values stored at 24, 28 and 32, so changing a part's size means changing those as well.
    std::vector<u8> b(60 + 4 + 12 + 8, 0);
    // Stores the lowest byte first whatever the host's byte order: put(8, 60) writes 3C 00 00 00.
    auto put = [&](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<u8>(v >> (8 * i));
    };
    std::memcpy(b.data(), "BRES", 4);
    put(8, 60);
    put(12, static_cast<u32>(b.size()));
    put(16, 1);
    put(20, 0x80000000u);
    put(24, 60);
    put(28, 64);
    put(32, 76);
    // The value is offset 76, the start of the last part, with bit 31 set: 0x8000004C.
    put(60, 0x80000000u + 76);
    put(64, 3);
    // Four bytes, so that the terminating zero is copied along with the three letters counted at
    // 64.
    std::memcpy(&b[68], "dep", 4);
    return b;
}

// Answers every name with the same container. That container is given no loader itself, so a chain
// of dependencies ends after one step.
class CFixedLoader : public res::IDependencyLoader {
public:
    boost::intrusive_ptr<res::CContainer> loadDependency(const char*) override {
        // Static, so the bytes are built once and outlive every container that views them.
        static const std::vector<u8> bytes = dependencyBytes();
        return res::CContainer::view(bytes.data(), static_cast<u32>(bytes.size()), "dep", 0);
    }
};

// A null container or a refused database ends the walk quietly, as most mutated input is expected
// to be rejected. Past that point the records are used as they come.
void walk(const boost::intrusive_ptr<res::CContainer>& container) {
    if (!container)
        return;
    boost::intrusive_ptr<collada::CDatabaseImage> image = collada::CDatabaseImage::create(container);
    if (!image)
        return;
    volatile u32 sum = 0;
    for (u32 l = 0; l < collada::db::EL_COUNT; ++l) {
        const collada::SRecordArray elements = image->getLibrary(static_cast<collada::db::E_LIBRARY>(l));
        for (u32 i = 0; i < elements.count; ++i)
            sum = sum + elements[i].u32At(0);
    }
    for (u32 g = 0; g < image->getLibrary(collada::db::EL_GEOMETRIES).count; ++g) {
        // A geometry may have no mesh; the loop condition below then skips it.
        const collada::SMesh* mesh = image->getMesh(g);
        for (u32 k = 0; mesh && k < mesh->groupCount; ++k)
            for (u32 i = 0; i < mesh->groups[k].indexCount; ++i)
                sum = sum + static_cast<const u8*>(mesh->groups[k].indices)[i];
    }
    // What the load turns from indices into records, and the key data.
    using namespace collada::db;
    const collada::SRecordArray materials = image->getLibrary(EL_MATERIALS);
    for (u32 m = 0; m < materials.count; ++m) {
        // Image and geometry indices found in the records below are followed without a range check
        // here, so an accepted database must hold only valid ones.
        const collada::SRecordArray set = image->get<SMaterialRecord>(EL_MATERIALS, m).setParameters();
        for (u32 p = 0; p < set.count; ++p) {
            SSetParamRecord parameter;
            // The array yields plain records; assigning through the base reference points the
            // typed record at the same data.
            static_cast<collada::SRecord&>(parameter) = set[p];
            if (!SParameterValuesRecord::isSamplerType(parameter.valueType()))
                continue;
            // -1 names no image.
            for (u32 k = 0; k < parameter.elementCount(); ++k)
                if (parameter.samplerImage(k) >= 0)
                    sum = sum + image->get<SImageRecord>(EL_IMAGES, static_cast<u32>(parameter.samplerImage(k))).kind();
        }
    }
    for (u32 c = 0; c < image->getLibrary(EL_CONTROLLERS).count; ++c) {
        const SControllerRecord controller = image->get<SControllerRecord>(EL_CONTROLLERS, c);
        // Only morph controllers have the target list read below.
        if (controller.kind() != SControllerRecord::EK_MORPH)
            continue;
        const SMorphRecord morph = controller.morph();
        for (u32 t = 0; t < morph.targetCount(); ++t)
            sum = sum + image->get<SGeometryRecord>(EL_GEOMETRIES, static_cast<u32>(morph.targetGeometry(t))).u32At(8);
    }
    const collada::SRecordArray segments = image->getSegments();
    for (u32 s = 0; s < segments.count; ++s) {
        SSegmentRecord segment;
        static_cast<collada::SRecord&>(segment) = segments[s];
        // A segment may have no embedded keys, which the loop tests before asking for the source
        // count.
        const SKeyDataRecord keys = segment.embeddedData();
        for (u32 i = 0; keys && i < keys.sourceCount(); ++i) {
            // Asks for a single element of each source; a null answer counts as 0.
            const u8* first = keys.elements(i, 1);
            sum = sum + (first ? *first : 0u);
        }
    }
    // Only the lookup matters here, whether or not such a node exists.
    image->findNode("n0");
}

} // namespace

// The sample databases of every shape the writer makes, with and without the
// dependency on offer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Shape 0 leaves all four flags off, and shapes 1 to 4 turn on exactly one each, so shape 2 is
    // the skinned scene.
    for (int shape = 0; shape < 5; ++shape) {
        kvwriters::SStaticSceneFixture fixture;
        fixture.interleaved = shape == 1;
        fixture.skinned = shape == 2;
        fixture.animated = shape == 3;
        fixture.morphed = shape == 4;
        const std::vector<u8> bytes = fixture.write().build();
        kvfuzz::writeSeed("database-" + std::to_string(shape), 0, bytes);
        kvfuzz::writeSeed("database-" + std::to_string(shape) + "-dependency", 1, bytes);
    }
    // The dependency also serves as a main input, which gives the search a very small container to
    // start from.
    kvfuzz::writeSeed("dependency", 1, dependencyBytes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // Lives on the stack for the whole run, so it outlasts both containers that may call it.
    CFixedLoader loader;
    res::IDependencyLoader* dependencies = (data[0] & 1) ? &loader : 0;
    // Steps past the option byte; a one-byte input leaves an empty container to be read.
    ++data;
    --size;
    // The temporary container lives until walk() returns, and is gone before the same bytes are
    // loaded again through a file.
    walk(res::CContainer::view(data, static_cast<u32>(size), "fuzz", dependencies));
    io::IReadFile* file = io::createMemoryReadFile(data, static_cast<long>(size), "fuzz", false);
    walk(res::CContainer::load(file, dependencies));
    // Dropped only after the walk, so the file is still there while the loaded container is in
    // use.
    file->drop();
    return 0;
}
