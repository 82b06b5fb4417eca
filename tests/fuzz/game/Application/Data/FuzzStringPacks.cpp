// String packs and global string tables from arbitrary bytes.
#include "Application/Data/GlobalStringTable.h"
#include "Application/Data/StringManager.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes split the input into the offset file, the text file
    // and the name map.
    if (size < 2)
        return 0;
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
    table.Load(data, unsigned(size));
    for (uint32_t key = 0; key < 8; ++key) {
        if (const char* text = table.GetString(key))
            total += std::strlen(text);
    }
    return total == size_t(-1);
}
