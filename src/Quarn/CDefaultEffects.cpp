#include "Quarn/CDefaultEffects.h"

#include "Application/Log/CGameLog.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

const char* const CDefaultEffects::FileName = "DefaultEffects.bdae";

namespace {

const quarn::u16 NoRenderer = 0xFFFF;

// The manager asks for every missing type at once; a missing file is said
// once per request round, not once per type.
bool s_missingReported = false;

quarn::u16 buildEffect(void*, quarn::video::IVideoDriver* driver, const char* effectName) {
    using namespace quarn;
    if (!collada::CResFileManager::Inst || !driver)
        return NoRenderer;
    const collada::CColladaDatabase database(CDefaultEffects::FileName);
    if (!database.isValid()) {
        if (!s_missingReported)
            CGameLog::error("The built-in material effects \"%s\" could not be loaded", CDefaultEffects::FileName);
        s_missingReported = true;
        return NoRenderer;
    }
    s_missingReported = false;
    const collada::db::SEffectRecord effect = database.getEffect(effectName);
    if (!effect)
        return NoRenderer;
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = database.constructEffect(driver, effect, nullptr);
    video::CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    if (!renderer || !manager)
        return NoRenderer;
    return manager->getId(renderer->getName());
}

} // namespace

void CDefaultEffects::Install(quarn::video::IVideoDriver* driver) {
    quarn::video::CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
    if (manager)
        manager->setEffectBuilder(&buildEffect, nullptr);
}
