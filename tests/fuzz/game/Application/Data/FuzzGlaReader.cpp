// Package archives from arbitrary bytes: scan, look up and read every member.
#include "Quarn/Io/CCustomPakReader.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"

#include "driver/FuzzSeeds.h"
#include "support/GlaPacker.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Seeds one small archive, then opens the input as an archive under the four combinations of the
// reader's two flags. Each pass goes through up to 64 members, checks that their names lead back
// to an entry, drains those that open, and then tries a fixed set of names. A failed check traps,
// which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvtest::GlaPacker gla;
    gla.add("a", "first member");
    gla.add("A.TGA", std::vector<unsigned char>(50, 7));
    gla.add("empty", "");
    kvfuzz::writeSeed("sample.gla", gla.build());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const names[] = {"a", "A.TGA", "dir/b", "\\c", "/", ""};
    for (int options = 0; options < 4; ++options) {
        quarn::io::IReadFile* file = quarn::io::createMemoryReadFile(data, long(size), "fuzz.gla", false);
        CCustomPakReader* reader = new CCustomPakReader(file, options & 1, options & 2);
        // The reader goes on using the file after this, so it must hold a reference of its own.
        file->drop();
        unsigned char buffer[256];
        for (int i = 0; i < reader->getFileCount() && i < 64; ++i) {
            const SCustomPakFileEntry& entry = reader->getFileInfo(i);
            // Every stored name is found again, unless path cutting changes it.
            const bool cut = (options & 2) && std::strpbrk(entry.name + (entry.name[0] ? 1 : 0), "/\\");
            // The separator search skips the first character, so with path cutting on, dir/b is
            // exempt but a name like /c must still be found.
            if (!cut && reader->findFile(entry.name) < 0)
                __builtin_trap();
            if (quarn::io::IReadFile* member = reader->openFile(i)) {
                while (member->read(buffer, sizeof(buffer)) > 0) {
                }
                member->drop();
            }
        }
        for (const char* name : names) {
            if (quarn::io::IReadFile* member = reader->openFile(name))
                member->drop();
        }
        reader->drop();
    }
    return 0;
}
