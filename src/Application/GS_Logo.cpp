/*
 * Drives the start-up from a black screen to the intro state, one step per Update call. The early
 * phases arm a countdown and run the second init stage; later calls count down, settle the
 * language when none is set, then ask the application's services for the next state. Render does
 * not depend on this progress and paints the same frame throughout.
 */
#include "Application/GS_Logo.h"

#include <cstdio>

#include "Application/Application.h"
#include "Application/AppPlaybook.h"
#include "Application/IApplicationServices.h"
#include "Application/Data/CGameSettings.h"
#include "Interface/CSpriteManager.h"
#include "platform/bps.h"
#include "platform/locale.h"
#include "quarn/video/driver/IVideoDriver.h"

int GS_Logo::LanguageFromLocale(const char* language) {
    char code[3] = {0, 0, 0};
    if (language) {
        code[0] = language[0];
        // The second character is read only when the first is not the terminator, so an empty
        // string is not overrun; "pt_BR" gives "pt".
        if (code[0])
            code[1] = language[1];
    }
    const int index = Application::LanguageFromCode(code);
    return index < 0 ? 0 : index;
}

void GS_Logo::Update() {
    Application* app = Application::GetInstance();
    switch (m_phase) {
    case 0:
        m_countdown = kHoldMs;
        m_phase = 1;
        return;
    case 1:
        app->InitFromLogo();
        m_phase = 2;
        return;
    case 2:
    case 3:
        ++m_phase;
        return;
    default:
        break;
    }
    m_countdown -= app->GetFrameTime();
    // Zero still waits: from 10, a 10 ms frame leaves 0 and stays, a 16 ms frame leaves -6 and
    // goes on.
    if (m_countdown >= 0)
        return;
    if (app->GetLanguage() < 0) {
        // Next frame the language is set and the intro follows.
        chooseLanguage();
        return;
    }
    gxGameState* intro = app->GetServices()->CreateIntroState();
    if (!intro) {
        // Logged once: the logo stays until an intro state exists.
        if (m_phase == 4)
            std::printf("no intro state: the start-up stops at the logo\n");
        // Phase 5 also lands in the default branch, so later frames ask for the intro again
        // without printing.
        m_phase = 5;
        return;
    }
    app->ChangeState(intro, true);
}

void GS_Logo::chooseLanguage() {
    Application* app = Application::GetInstance();
    char* language = nullptr;
    char* country = nullptr;
    locale_get(&language, &country);
    const int index = LanguageFromLocale(language);
    // The lookup copied the two characters it needs, so both strings can go now.
    bps_free(language);
    bps_free(country);

    app->SetLanguage(index);
    if (CGameSettings* settings = app->GetSettings())
        settings->Save();
    if (index == CSpriteManager::LANGUAGE_JAPANESE || index == CSpriteManager::LANGUAGE_KOREAN) {
        if (CSpriteManager* sprites = CSpriteManager::Singleton)
            sprites->UnloadSprite("menu_font_blue.bsprite");
    }
    app->LoadIngameFonts();
    app->ChangeMenuLanguagePack();
}

void GS_Logo::Render() {
    Application* app = Application::GetInstance();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    app->FillRectangle(quarn::video::SColor(0, 0, 0, 255), quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    driver->endScene2D();
}
