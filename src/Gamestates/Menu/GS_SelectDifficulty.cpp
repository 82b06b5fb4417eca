/*
 * Shows the difficulty buttons, stores the pressed one's index in the shared GS_LoadingParam and
 * pushes the faction choice. Create builds the buttons from a table whose row number is the
 * difficulty itself, Update polls them and Render draws them. Create must come first, as the other
 * two use the buttons unchecked.
 */
#include "Gamestates/Menu/GS_SelectDifficulty.h"

#include "Gamestates/Menu/GS_MultiplayerMenuSelectFaction.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/Application.h"
#include "Interface/Widgets/CButtonSpr.h"
#include "quarn/video/driver/IVideoDriver.h"

namespace {

// Caption and frames of each difficulty, easiest first (the frames carry
// the buttons' places on the screen).
struct SDifficulty {
    int caption, frame, pressedFrame;
};
// The row number is the value that ends up in m_difficulty, so reordering the rows changes what is
// stored, not just the look.
const SDifficulty s_difficulties[GS_SelectDifficulty::DIFFICULTIES] = {
    {1338, 106, 107}, // 0
    {1335, 108, 109}, // 1
    {1336, 110, 111}, // 2
    {1337, 112, 113}, // 3
};

} // namespace

GS_SelectDifficulty::~GS_SelectDifficulty() { deleteOwn(); }

int GS_SelectDifficulty::Create() {
    GS_BaseMenu::Create();
    for (int i = 0; i < DIFFICULTIES; ++i) {
        const SDifficulty& d = s_difficulties[i];
        m_difficulties[i] = new CButtonSpr(0, 0, pNewButtonsSpr, d.frame, d.pressedFrame, d.caption, 1, 17, 0, 0);
        m_difficulties[i]->m_priority = BUTTON_PRIORITY;
        m_difficulties[i]->ChangeTextSprite(true);
    }
    m_backButton = new CButtonSpr(0, 0, pNewButtonsSpr, 67, 68, -1, 3, 17, 0, 0);
    m_backButton->m_priority = BUTTON_PRIORITY;
    return 1;
}

// Reached from both Release and the destructor, so a second run must find nothing left to free.
void GS_SelectDifficulty::deleteOwn() {
    deleteOwned(m_backButton);
    deleteOwned(m_difficulties);
}

void GS_SelectDifficulty::Release() {
    GS_BaseMenu::Release();
    deleteOwn();
}

void GS_SelectDifficulty::Update() {
    GS_BaseMenu::Update();
    m_backButton->Update();
    for (CButtonSpr* button : m_difficulties)
        button->Update();
    Application* app = Application::GetInstance();
    // Back is tested first: if it is pressed in the same frame as a difficulty, the menu closes
    // and m_difficulty stays as it was.
    if (m_backButton->Pressed()) {
        app->PopState();
        return;
    }
    for (int i = 0; i < DIFFICULTIES; ++i) {
        if (!m_difficulties[i]->Pressed())
            continue;
        // Stored before the push, so the parameters already hold the choice when the faction
        // screen is built. The button in row 2 stores 2.
        GS_LoadingParam::GetInstance()->m_difficulty = i;
        app->PushState(new GS_MultiplayerMenuSelectFaction(0, false));
        return;
    }
}

void GS_SelectDifficulty::Render() {
    GS_BaseMenu::Render();
    quarn::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    DrawMenuTitle(TITLE_TEXT);
    m_backButton->Draw(255);
    for (CButtonSpr* button : m_difficulties)
        button->Draw(255);
    driver->endScene2D();
}
