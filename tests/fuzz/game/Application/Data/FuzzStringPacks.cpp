// String packs and global string tables from arbitrary bytes.
#include "Application/Data/GlobalStringTable.h"
#include "Application/Data/StringManager.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"

#include "driver/FuzzSeeds.h"
#include "support/GlobalStringTableWriter.h"
#include "support/StringPackCompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The input's first two bytes choose where the offset, text and map files
// start; finds the two that split a compiled pack back into its files.
std::vector<unsigned char> splitPack(const kvtest::StringPackCompiler::SFiles& files) {
    // The length of the whole input, the two leading bytes included, because the target takes its
    // remainders from that length.
    const size_t size = 2 + files.offsets.size() + files.texts.size() + files.map.size();
    for (size_t d0 = 0; d0 < 256; ++d0) {
        // The same formula as in LLVMFuzzerTestOneInput, and the two must change together. With
        // files of 12, 20 and 10 bytes size is 44: d0 = 14 gives 98 % 43 = 12, then d1 = 23 gives
        // 299 % 31 = 20, so the text ends at 32.
        const size_t first = (d0 * 7) % (size - 1);
        if (first != files.offsets.size())
            continue;
        for (size_t d1 = 0; d1 < 256; ++d1) {
            if (first + (d1 * 13) % (size - 1 - first) != first + files.texts.size())
                continue;
            std::vector<unsigned char> seed = {static_cast<unsigned char>(d0), static_cast<unsigned char>(d1)};
            seed.insert(seed.end(), files.offsets.begin(), files.offsets.end());
            seed.insert(seed.end(), files.texts.begin(), files.texts.end());
            seed.insert(seed.end(), files.map.begin(), files.map.end());
            return seed;
        }
    }
    // No pair fits, for instance when size - 1 is a multiple of 7 and the offset file's length is
    // not. A found seed holds at least its two leading bytes, so an empty result can only mean
    // failure.
    return {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Padded until some pair of leading bytes splits the pack exactly.
    for (int padding = 0; padding < 64; ++padding) {
        kvtest::StringPackCompiler::Strings strings;
        kvtest::StringPackCompiler::SFiles files;
        const std::string source = "MENU_PLAY=Play now\nMENU_QUIT=Quit" + std::string(padding, '!') + "\nEMPTY=\n";
        if (!kvtest::StringPackCompiler::parse(source, strings) ||
            !kvtest::StringPackCompiler::compile(strings, files))
            break;
        const std::vector<unsigned char> seed = splitPack(files);
        if (!seed.empty()) {
            kvfuzz::writeSeed("pack", seed);
            break;
        }
    }
    kvtest::GlobalStringTableWriter table;
    table.addNext("first");
    table.addNext("");
    table.add(7, "seventh");
    kvfuzz::writeSeed("table.gst", table.build());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes split the input into the offset file, the text file
    // and the name map.
    if (size < 2)
        return 0;
    // size is at least 2 here, so the first divisor is at least 1; first is then at most size - 2,
    // which keeps the second divisor at least 1 too.
    size_t first = (size_t(data[0]) * 7) % (size - 1);
    size_t second = first + (size_t(data[1]) * 13) % (size - 1 - first);
    const uint8_t* body = data + 2;
    size_t bodySize = size - 2;
    first = first < bodySize ? first : bodySize;
    second = second < bodySize ? second : bodySize;

    quarn::io::IReadFile* offsets = quarn::io::createMemoryReadFile(body, long(first), "p.off", false);
    quarn::io::IReadFile* texts = quarn::io::createMemoryReadFile(body + first, long(second - first), "p.bin", false);
    quarn::io::IReadFile* map = quarn::io::createMemoryReadFile(body + second, long(bodySize - second), "p_map.bin", false);
    StringManager manager;
    CStrings* pack = manager.CreateStringPack(data[0] % 4);
    pack->LoadStringPack(texts, offsets);
    pack->LoadStringMap(map);
    size_t total = 0;
    // Asks also for -1 and for the two indices from the count on, to try the look-ups outside the
    // pack; strlen reads each returned text up to its terminator.
    for (int i = -1; i <= pack->GetStringCount() + 1; ++i) {
        if (const char* text = pack->GetString(i))
            total += std::strlen(text);
        if (const char* name = pack->GetStringName(i))
            total += size_t(manager.GetStringIdFromName(name) >= 0);
    }
    offsets->drop();
    texts->drop();
    map->drop();

    GlobalStringTable table;
    // The table reads the whole input, the two split bytes included, so both seeds go through both
    // readers.
    table.Load(data, unsigned(size));
    for (uint32_t key = 0; key < 8; ++key) {
        if (const char* text = table.GetString(key))
            total += std::strlen(text);
    }
    // Using total in the result keeps the compiler from dropping the strlen calls as unused.
    return total == size_t(-1);
}
