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

// The manager asks again for every missing type on every draw that needs
// one; a file that could not be loaded is not looked for again (nor said
// again) until the builder is installed anew.
bool s_refused = false;

quarn::u16 buildEffect(void*, quarn::video::IVideoDriver* driver, const char* effectName) {
    using namespace quarn;
    if (!collada::CResFileManager::Inst || !driver)
        return NoRenderer;
    if (s_refused)
        return NoRenderer;
    const collada::CColladaDatabase database(CDefaultEffects::FileName);
    if (!database.isValid()) {
        CGameLog::error("The built-in material effects \"%s\" could not be loaded; materials that need them are "
                        "not drawn",
                        CDefaultEffects::FileName);
        s_refused = true;
        return NoRenderer;
    }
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
    s_refused = false;
    if (manager)
        manager->setEffectBuilder(&buildEffect, nullptr);
}
