/*
 * Puts a row of the menu level's models into one of the scene manager's display slots and keeps
 * its selection and swipe up to date. Open fills m_display and hands its address to the scene,
 * Follow and Draw work on it per frame, and Close takes the address back. The scene manager is
 * looked up at each use and may be null.
 */
#include "Gamestates/Menu/MenuCarousel.h"

#include "Gamestates/Level/CLevelRenderFrame.h"

#include "Application/Application.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Interface/Widgets/CButtonSweep.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"

#include <vector>

namespace {

CHaldenSceneManager* programScene() { return CLevelRenderFrame::FromProgram().scene; }

} // namespace

CMenuCarousel::CMenuCarousel(int slot) : m_slot(slot), m_display(programScene()) {}

// The scene holds a plain pointer to m_display, so it must leave the slot before the member is
// destroyed.
CMenuCarousel::~CMenuCarousel() { Close(); }

void CMenuCarousel::Open(const int* models, int count, int selected) {
    CHaldenSceneManager* scene = programScene();
    const CLevel* level = Application::GetInstance() ? Application::GetInstance()->GetMenuLevel() : nullptr;
    // Entry 0 is a null that stands for the display's own centre, so the models start at entry 1:
    // indexes {4, -1, 6} in a level with 7 models give {null, model 4, model 6}.
    std::vector<CGameObject*> objects(1, nullptr);
    if (level) {
        const auto& menuModels = level->GetLayout().menuModels;
        for (int k = 0; k < count; ++k)
            if (models[k] >= 0 && size_t(models[k]) < menuModels.size())
                objects.push_back(menuModels[size_t(models[k])].get());
    }
    m_display.Init(objects.data(), int(objects.size()), CMenuScene::MENU_CENTRE, CMenuScene::MENU_RADIUS);
    m_display.SetSelectedModel(selected);
    m_display.SetDragFraction(0.f);
    if (scene)
        scene->SetMenuDisplay(m_slot, &m_display);
}

void CMenuCarousel::Follow(int selected, float dragFraction) {
    m_display.SetSelectedModel(selected);
    m_display.SetDragFraction(dragFraction);
}

void CMenuCarousel::Draw() {
    CHaldenSceneManager* scene = programScene();
    // Another carousel may have taken the slot since Open; then this one draws nothing.
    if (!scene || !m_display.IsActive() || scene->GetMenuDisplay(m_slot) != &m_display)
        return;
    m_display.SetPosition(CMenuScene::MENU_CENTRE);
    scene->DrawMenuScene();
}

void CMenuCarousel::UpdateColor(int colour) {
    GamePlayer* player = Game::s_game ? Game::s_game->GetPlayerById(1, true) : nullptr;
    if (!player || colour < 0 || colour >= GamePlayer::player_colors_num)
        return;
    // Set first, since ChangeColor is given the player's number and not the colour.
    player->colour = colour;
    m_display.ChangeColor(1);
}

void CMenuCarousel::Close() {
    m_display.Clear();
    CHaldenSceneManager* scene = programScene();
    if (scene && scene->GetMenuDisplay(m_slot) == &m_display)
        scene->SetMenuDisplay(m_slot, nullptr);
}

float CMenuCarousel::DragFraction(const CButtonSweep& selector) {
    const quarn::core::rect<short>& area = selector.GetRect();
    const int width = area.LowerRightCorner.X - area.UpperLeftCorner.X;
    // An offset of 60 on an area from x 100 to 340 gives 60 / 240 = 0.25.
    return width > 0 ? float(selector.GetOffset()) / float(width) : 0.f;
}
