// The object library reader on arbitrary contents, then objects built from
// it, with the same bytes standing in for a level stream.
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Quarn/Io/CMemoryStream.h"
#include "writers/SampleLevel.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("KV_FUZZ_SEED_DIR"))
        kvfuzz::writeSeed("gol.bin", kvwriters::BuildSampleLevel(8, 4, {1}).library);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGameObjectManager manager;
    manager.Load(data, size);
    for (int id : {8001, 8015, 8011, 10006, 7}) {
        CMemoryStream level(const_cast<uint8_t*>(data), unsigned(size), false);
        delete manager.CreateObject(id, &level);
        delete manager.CreateObjectFromLibrary(id);
    }
    // Every record layout over the same bytes.
    for (int type = -1; type <= 29; ++type) {
        CMemoryStream stream(const_cast<uint8_t*>(data), unsigned(size), false);
        CComponentTemplate::Generate(type, stream);
    }
    return 0;
}
