// Feeds arbitrary bytes to the zip and PACK readers as an archive, then opens,
// reads, seeks and clones every member they list. The first byte picks the
// reader options so that both lookup forms and the handle pool are covered.

#include "CMemoryReadFile.h"
#include "CPakReader.h"
#include "CZipReader.h"

#include "driver/FuzzSeeds.h"
#include "support/PackBuilder.h"
#include "support/ZipBuilder.h"

#include <cstddef>
#include <cstdint>

using namespace quarn;
using namespace quarn::io;

namespace {

void drain(IReadFile* file) {
    if (!file)
        return;
    u8 buffer[4096];
    while (file->read(buffer, sizeof(buffer)) > 0) {
    }
    file->seek(-7, true);
    file->seek(file->getSize() / 2, false);
    IReadFile* copy = file->clone(true);
    if (copy) {
        copy->read(buffer, 64);
        copy->drop();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvtest::ZipBuilder zip;
    zip.stored("a.txt", "stored member").deflated("Dir/B.txt", std::string(300, 'b')).stored("dir/c", "");
    kvtest::PackBuilder pack;
    pack.add("a.txt", "first").add("dir/b.bin", std::string(40, 'x'));
    kvfuzz::writeSeed("zip", 0, zip.build());
    kvfuzz::writeSeed("zip-pooled-nocase", 7, zip.build());
    kvfuzz::writeSeed("pack", 0, pack.build());
    kvfuzz::writeSeed("pack-nocase", 3, pack.build());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const u8 options = data[0];
    ++data;
    --size;
    const bool ignoreCase = options & 1;
    const bool ignorePaths = options & 2;
    const u32 pool = (options & 4) ? 3 : 0;

    IReadFile* archive = createMemoryReadFile(data, static_cast<long>(size), "fuzz", false);

    CZipReader* zip = new CZipReader(archive, ignoreCase, ignorePaths, pool);
    IReadFile* open[3] = {0, 0, 0};
    for (u32 i = 0; i < zip->getFileCount(); ++i) {
        const SZipFileEntry* entry = zip->getEntry(i);
        IReadFile* member = zip->openFile(static_cast<s32>(i));
        drain(member);
        zip->findFile(entry->zipFileName.c_str());
        // Keep a few pooled members open so that handles are shared and swapped.
        if (open[i % 3])
            open[i % 3]->drop();
        open[i % 3] = member;
    }
    zip->releaseUnusedPoolHandles();
    zip->drop();
    for (IReadFile* member : open)
        if (member)
            member->drop();

    archive->seek(0);
    CPakReader* pak = new CPakReader(archive, ignoreCase, ignorePaths);
    for (u32 i = 0; i < pak->getFileCount(); ++i) {
        IReadFile* member = pak->openFile(static_cast<s32>(i));
        drain(member);
        if (member)
            member->drop();
        pak->findFile(pak->getEntry(i)->pakFileName.c_str());
    }
    pak->drop();
    archive->drop();
    return 0;
}
