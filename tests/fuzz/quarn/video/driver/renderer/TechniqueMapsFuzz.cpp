// Feeds arbitrary bytes to the renderer manager as a technique-maps document.
// The manager holds renderers of one to three techniques, and "fx.bdae#name"
// urls build more while the document is read, so that rules reach renderers
// laid out at the root and ones registered later. Every table byte of every
// renderer is then read back and checked to name one of its techniques.

#include "quarn/core/quarnInit.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/renderer/IMaterialEffectFactory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quarn;
using namespace quarn::video;

namespace {

u16 makeRenderer(CMaterialRendererManager& manager, const char* name, u32 techniques) {
    static const char* const names[] = {"A", "B", "*"};
    if (manager.beginMaterialRenderer(name, true))
        for (u32 t = 0; t < techniques && t < 3; ++t)
            manager.createPinkWireFrameTechnique(names[t]);
    return manager.endMaterialRenderer();
}

class CFactory : public IMaterialEffectFactory {
public:
    CMaterialRendererManager* manager = 0;
    bool constructEffect(IVideoDriver*, const char* file, const char* name, u16& id) override {
        if (std::strcmp(file, "fx.bdae") != 0)
            return false;
        id = makeRenderer(*manager, name, 1 + (u32)(std::strlen(name) % 3));
        return true;
    }
};

struct SEngine {
    SEngine() {
        quarn::init();
        driver = new CNullDriver(SDriverCreationParameters());
    }
    CNullDriver* driver;
};

void checkTables(const CMaterialRendererManager& manager) {
    for (u32 m = 0; m < manager.getTechniqueMapNameCount(0); ++m)
        for (u32 g = 0; g < manager.getTechniqueMapNameCount(1); ++g)
            for (CMaterialRendererManager::const_iterator it = manager.idBegin(); it != manager.idEnd(); ++it) {
                const u16 id = it->second.id;
                const u8* bytes = manager.getTechniqueMap(m, g, id);
                for (u8 t = 0; bytes && t < manager.get(id)->getTechniqueCount(); ++t)
                    if (bytes[t] >= manager.get(id)->getTechniqueCount())
                        std::abort();
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SEngine engine;
    CMaterialRendererManager manager(engine.driver);
    makeRenderer(manager, "R1", 1);
    makeRenderer(manager, "R2", 2);
    makeRenderer(manager, "R3", 3);
    CFactory factory;
    factory.manager = &manager;
    io::IReadFile* file = io::createMemoryReadFile(data, (long)size, "maps.xml", false);
    if (!file)
        return 0;
    manager.loadMaterialTechniqueMaps(file, &factory);
    file->drop();
    checkTables(manager);
    return 0;
}
