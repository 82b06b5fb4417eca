/*
 * Loads the title picture for the screen size and language, fades it in and waits for a finger to
 * lift. onEvent only records the touch in m_touched; the next Update consumes it and pushes the
 * main menu, so the state stack is not changed from inside event delivery. m_elapsed, summed from
 * the frame times, drives both the fade and the blinking prompt. Release unloads by the same sheet
 * names that Create loaded.
 */
#include "Gamestates/Menu/GS_Splash.h"

#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Input/EvTouchScreenPress.h"
#include "Application/Input/EventManager.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteInstance.h"
#include "Interface/CSpriteManager.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/texture/CTextureManager.h"

namespace {

const int LANGUAGE_JAPANESE = 5;
const int LANGUAGE_KOREAN = 7;
const char* const KOREAN_SHEET = "korean_objects.bsprite";

} // namespace

GS_Splash::~GS_Splash() {
    m_touches.Detach(true);
    delete m_koreanOverlay;
}

std::string GS_Splash::SheetName(int width, int height, int language) {
    std::string name = "splash";
    if (language == LANGUAGE_JAPANESE)
        name += "_jp";
    // Either side above 719 picks the high-resolution sheet unless the width is 800, 854 or 1024:
    // 960x640 in Japanese gives "splash_jp_highres.bsprite", while 1024x768 in Japanese gives
    // "splash_jp.bsprite".
    if ((width > 719 || height > 719) && width != 800 && width != 854 && width != 1024)
        name += "_highres";
    return name + ".bsprite";
}

int GS_Splash::AlphaAt(int elapsedMs) {
    // Rises linearly, then stays at 255; 250 ms gives 0.5 * 255 = 127.5, cut to 127.
    return elapsedMs < FADE_MS ? int(float(elapsedMs) / float(FADE_MS) * 255.f) : 255;
}

int GS_Splash::Create() {
    GS_BaseMenu::Create();
    m_elapsed = 0;
    Application* app = Application::GetInstance();
    m_sheetName = SheetName(SCR_W, SCR_H, app->GetLanguage());
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (sprites) {
        // The 8 characters cut off are ".bsprite", so "splash_jp.bsprite" is paired with
        // "splash_jp.tga".
        const std::string texture = m_sheetName.substr(0, m_sheetName.size() - 8) + ".tga";
        sprites->LoadSprite(m_sheetName.c_str(), texture.c_str(), false);
    }
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (driver && driver->getTextureManager())
        m_loadingTexture = driver->getTextureManager()->getTexture("start_loading_bg.tga");
    if (app->GetLanguage() == LANGUAGE_KOREAN && sprites &&
        sprites->LoadSprite(KOREAN_SHEET, "korean_objects.tga", false) == CSpriteManager::ER_LOADED)
        m_koreanOverlay = new CSpriteInstance(0, 0, sprites->GetSprite(KOREAN_SHEET));
    m_touches.Attach(this);
    return 1;
}

void GS_Splash::onEvent(const IEvent* event, const EventManager*) {
    if (!event || event->GetId() != EvTouchScreenPress::ID)
        return;
    if (static_cast<const EvTouchScreenPress*>(event)->m_pressed)
        return;
    m_touched = true;
    CWidgetContext::PlaySound("sfx_menu_confirm");
}

void GS_Splash::Update() {
    GS_BaseMenu::Update();
    Application* app = Application::GetInstance();
    m_elapsed += app->GetFrameTime();
    if (!m_touched)
        return;
    // Cleared before the push so that one lift opens one menu; the detach keeps touches meant for
    // the menu above from setting the flag again.
    m_touched = false;
    m_touches.Detach(true);
    app->PushState(new GS_MainMenu());
    if (EventManager* events = EventManager::instance())
        events->update(0.f);
}

void GS_Splash::Render() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 255), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    app->RenderLoadingTexture(m_loadingTexture);
    const int alpha = AlphaAt(m_elapsed);
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (CSprite* splash = sprites ? sprites->GetSprite(m_sheetName.c_str()) : nullptr) {
        const int w = splash->GetFrameWidth(0), h = splash->GetFrameHeight(0);
        splash->PaintFrame(0, (SCR_W - w) / 2, (SCR_H - h) / 2, 0, 0, 0, alpha);
    }
    if (m_koreanOverlay) {
        m_koreanOverlay->PaintFrame(0, 0, alpha, 0, 0);
        m_koreanOverlay->PaintFrame(1, 0, alpha, 0, 0);
    }
    // The prompt first shows at 501 ms, just after the fade has ended at 500, and then from 501 to
    // 999 ms of each second.
    if (PromptShownAt(m_elapsed))
        menu::DrawText(menu::Text(PROMPT_TEXT), PROMPT_FONT, SCR_W / 2, int(0.675f * float(SCR_H)), 17, 255);
    driver->endScene2D();
}

void GS_Splash::Release() {
    GS_BaseMenu::Release();
    m_touches.Detach(true);
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (sprites)
        sprites->UnloadSprite(m_sheetName.c_str());
    // The overlay was built on the Korean sheet's sprite, so it goes before that sheet is
    // unloaded.
    delete m_koreanOverlay;
    m_koreanOverlay = nullptr;
    if (sprites)
        sprites->UnloadSprite(KOREAN_SHEET);
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    // The manager gets the raw pointer while m_loadingTexture still holds its reference, so the
    // texture lives through the call; the reset below then drops that reference.
    if (m_loadingTexture && driver && driver->getTextureManager())
        driver->getTextureManager()->removeTexture(m_loadingTexture.get());
    m_loadingTexture.reset();
    Application::GetInstance()->CleanQuarn();
}
