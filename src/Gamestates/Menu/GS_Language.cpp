/*
 * Lets the player pick a language and switches the whole interface to it. Update only records the
 * pressed button in m_chosenLanguage and moves the mark; nothing outside the screen changes until
 * OK hands the number to Apply. Apply asks FontSwapFor which sheets have to change, carries that
 * out, reloads the texts and then replaces the state stack. It is static and is the last call in
 * Update, because this state does not outlive it.
 */
#include "Gamestates/Menu/GS_Language.h"

#include "Gamestates/Menu/GS_MainMenu.h"
#include "Gamestates/Menu/GS_Options.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Log/CGameLog.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "Interface/Widgets/CButtonSprIcon.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace {

// Each row pairs a sheet with its texture. The swap lists carry sheet names only, so Apply comes
// back here for the texture.
const char* const JAPANESE_SHEETS[3][2] = {{"font_jp_large.bsprite", "font_jp_large.pvr"},
                                           {"font_jp_medium.bsprite", "font_jp_medium.pvr"},
                                           {"jap_font.bsprite", "jap_font.pvr"}};

} // namespace

// Works out the swap without touching any sprite. From 0 to 5 it unloads five sheets and loads
// three; from 5 to 0 it unloads those three and asks for a font reload. A change such as 0 to 2
// takes that second branch too, and an unchanged language gives an empty swap.
GS_Language::SFontSwap GS_Language::FontSwapFor(int from, int to) {
    SFontSwap swap;
    if (to == JAPANESE && from != JAPANESE) {
        swap.unload = {"menu_font_blue.bsprite", "font_kr_large.bsprite", "font_kr_medium.bsprite",
                       "font_ch_large.bsprite", "font_ch_medium.bsprite"};
        for (const auto& sheet : JAPANESE_SHEETS)
            swap.load.push_back(sheet[0]);
    } else if (to != from) {
        for (const auto& sheet : JAPANESE_SHEETS)
            swap.unload.push_back(sheet[0]);
        swap.reloadFonts = true;
    }
    return swap;
}

// Starting from the current language means that OK without a choice applies that same language
// again.
GS_Language::GS_Language() : GS_BaseMenu(false) { m_chosenLanguage = Application::GetInstance()->GetLanguage(); }

GS_Language::~GS_Language() { deleteWidgets(); }

int GS_Language::Create() {
    GS_BaseMenu::Create();
    for (int k = 0; k < LANGUAGES; ++k) {
        m_langButtons[k] =
            new CButtonSpr(0, 0, pNewButtonsSpr, FIRST_FRAME + 2 * k, FIRST_FRAME + 1 + 2 * k, -1, 1, 17, 0, 0);
        m_langButtons[k]->m_priority = BUTTON_PRIORITY;
    }
    m_okButton = GS_Options::MakeOkButton();
    m_backButton = GS_Options::MakeBackButton();
    return 1;
}

void GS_Language::deleteWidgets() {
    deleteOwned(m_langButtons);
    deleteOwned(m_backButton, m_okButton);
}

void GS_Language::Release() {
    GS_BaseMenu::Release();
    deleteWidgets();
}

void GS_Language::ChangeLangButtonFrame(int language, int on) {
    if (language < 0 || language >= LANGUAGES || !m_langButtons[language])
        return;
    // Each language has two neighbouring frames, plain then marked: language 3 uses 78 and 79.
    m_langButtons[language]->SetFrame(FIRST_FRAME + 2 * language + (on ? 1 : 0), -1);
}

void GS_Language::Apply(int language) {
    Application* app = Application::GetInstance();
    // Read before SetLanguage replaces it, since both the swap and the log line need the old
    // language.
    const int current = app->GetLanguage();
    const SFontSwap swap = FontSwapFor(current, language);
    app->SetLanguage(language);
    if (CGameSettings* settings = CGameSettings::instance())
        settings->Save();
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        for (const std::string& name : swap.unload)
            sprites->UnloadSprite(name.c_str());
        // Finds each wanted sheet's texture by its name. A sheet already present is not loaded
        // twice, and a failed one is logged while the change of language goes on.
        for (const auto& sheet : JAPANESE_SHEETS)
            for (const std::string& name : swap.load)
                if (name == sheet[0] && !sprites->GetSprite(sheet[0]) &&
                    sprites->LoadSprite(sheet[0], std::vector<std::string>{sheet[1]}, true) !=
                        CSpriteManager::ER_LOADED)
                    CGameLog::error("language: the font sheet %s did not load", sheet[0]);
    }
    // The fonts are picked by the sprite manager's language from here on.
    CSpriteManager::SetLanguage(language);
    if (swap.reloadFonts && CSpriteManager::Singleton) {
        app->LoadIngameFonts();
        FontHelper::Load();
    }
    CGameLog::log("language: %d (was %d)", language, current);
    app->ChangeMenuLanguagePack();
    app->ChangeCampaignNames();
    // The texts are replaced before the new screens are pushed. The options menu goes on last and
    // so ends up on top.
    app->ClearStateStack();
    app->PushState(new GS_MainMenu());
    app->PushState(new GS_Options());
}

void GS_Language::Update() {
    GS_BaseMenu::Update();
    if (!m_okButton)
        return;
    for (CButtonSpr* button : m_langButtons)
        button->Update();
    m_okButton->Update();
    m_backButton->Update();
    const int previous = m_chosenLanguage;
    bool chosen = false;
    // No break here: if several buttons are pressed in one update, the highest number wins.
    for (int k = 0; k < LANGUAGES; ++k)
        if (m_langButtons[k]->Pressed()) {
            m_chosenLanguage = k;
            chosen = true;
        }
    if (chosen) {
        // Unmark first, then mark: pressing the language already chosen would otherwise leave its
        // button unmarked.
        ChangeLangButtonFrame(previous, 0);
        ChangeLangButtonFrame(m_chosenLanguage, 1);
    }
    // Back drops the choice, and wins over OK in the same update.
    if (m_backButton->Pressed()) {
        Application::GetInstance()->PopState();
        return;
    }
    if (m_okButton->Pressed())
        Apply(m_chosenLanguage);
}

void GS_Language::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver || !m_okButton)
        return;
    driver->beginScene2D();
    DrawBackgroundEcran(TITLE_TEXT, true);
    for (CButtonSpr* button : m_langButtons)
        button->Draw(255);
    m_okButton->Draw(255);
    m_backButton->Draw(255);
    driver->endScene2D();
}
