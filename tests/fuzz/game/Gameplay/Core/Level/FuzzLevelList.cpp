// A level list ("levels.txt") of arbitrary text read into the level
// catalogue; every named level has a description, so only the list decides
// the entries. A line holds one id however it ends.
#include "CatalogueFuzzSource.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "writers/LevelDescriptionWriter.h"

#include "driver/FuzzSeeds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* const lists[] = {"cm1\ncm2\nmenu\n", "cm1\r\ncm2\r\n\r\nmenu\r\n", "\n\nmulti_1\rskirmish"};
    for (size_t i = 0; i < sizeof(lists) / sizeof(lists[0]); ++i)
        kvfuzz::writeSeed("levels" + std::to_string(i) + ".txt", lists[i], std::strlen(lists[i]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<unsigned char> description = kvwriters::WriteLevelDescription({});
    CCatalogueFuzzSource source;
    source.list.assign(data, data + size);
    // Non-empty pieces between line feeds: the entries the catalogue must give.
    size_t lines = 0;
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            line.push_back(char(data[i]));
            continue;
        }
        if (!line.empty()) {
            ++lines;
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            source.descriptions[line].assign(description.begin(), description.end());
        }
        line.clear();
    }
    CLevelCatalogue catalogue;
    if (!catalogue.InitLevelInfo(source) || catalogue.GetCount() != lines)
        __builtin_trap();
    for (size_t id = 0; id < lines; ++id) {
        const LevelInfo& level = *catalogue.GetLevelInfo(int(id));
        if (!level.baseName.empty() &&
            catalogue.GetLevelIdFromFilename(level.levelFile.c_str()) > int(id))
            __builtin_trap();
    }
    return 0;
}
