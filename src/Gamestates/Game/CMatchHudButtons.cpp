/*
 * Turns presses of the HUD's match buttons, and the key flags that stand for them, into actions on
 * the sound, the level, the camera and the selection. Update runs the handlers in a fixed order.
 * Each one first checks that its button exists and is enabled and only then looks at the press or
 * the key, so a flag set while the button is disabled is left standing. The object holds nothing
 * but references, which must outlive it.
 */
#include "Gamestates/Game/CMatchHudButtons.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/ICommandButtonsManager.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gamestates/Game/CMatchLevelServices.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/CPlayerController.h"
#include "Interface/Hud/CLevelHud.h"
#include "Interface/Widgets/CButton.h"
#include "Sound/CorvaSoundManager.h"

namespace {

bool enabled(const CButton* button) { return button && button->IsEnabled(); }

// Looks at the flag without clearing it, for the handlers that must check the cursor's mode before
// they may use the key up.
bool keyDown(int flag) {
    const Application* app = Application::GetInstance();
    return app && app->GetKeyFlag(flag);
}

bool takeKey(int flag) { return CMatchHudButtons::TakeKey(flag); }

} // namespace

bool CMatchHudButtons::TakeKey(int flag) {
    Application* app = Application::GetInstance();
    if (!app || !app->GetKeyFlag(flag))
        return false;
    app->SetKeyFlag(flag, false);
    return true;
}

bool CMatchHudButtons::TakeMenuRequest() { return m_hud.IsMenuPressed() || TakeKey(Application::KEY_MENU); }

bool CMatchHudButtons::TakeObjectivesRequest() {
    return m_hud.IsObjectivesPressed() ||
           (enabled(m_hud.GetControl().GetObjectivesButton()) && TakeKey(Application::KEY_OBJECTIVES));
}

void CMatchHudButtons::Update(bool paused) {
    if (!paused)
        skip();
    // These run in a paused match too. deselect comes last: when it and selectOnScreen are both
    // triggered in one update, the selection ends up empty.
    nextEvent();
    selectOnScreen();
    deselect();
}

void CMatchHudButtons::skip() {
    CButton* button = m_hud.GetControl().GetSkipButton();
    const CPlayerController* controller = m_services.Cameras().GetController();
    if (!enabled(button) || !controller || !controller->IsInCinematic())
        return;
    if (!button->Pressed() && !takeKey(Application::KEY_SKIP))
        return;
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->StopSounds(CorvaSoundManager::CINEMATIC_GROUPS);
    m_level.SetSkippingCinematic(true);
}

void CMatchHudButtons::nextEvent() {
    CButton* button = m_hud.GetControl().GetNextEventButton();
    Game* game = Game::s_game;
    if (!enabled(button) || !game)
        return;
    if (!button->Pressed() && !takeKey(Application::KEY_NEXT_EVENT))
        return;
    const Game::AlertEvent event = game->ToggleNextEvent();
    // Without an alert to go to, the countdown, the camera's mode and the controller stay as they
    // were.
    if (event.type == ALERT_NONE)
        return;
    m_level.SetAlertJumpCountdown(ALERT_JUMP_FRAMES);
    if (CGameCamera* camera = m_services.Cameras().GetCamera())
        camera->m_movementMode = CGameCamera::EM_ALERT_JUMP;
    CPlayerController* controller = m_services.Cameras().GetController();
    if (!controller)
        return;
    // An alert tied to an entity leads to where that entity is now, any other to the recorded
    // position. Only X and Y are taken; the controller keeps its own height.
    const quarn::core::vector3df at = event.entity ? event.entity->m_position : event.position;
    controller->SetPosition(quarn::core::vector3df(at.X, at.Y, controller->GetPosition().Z));
}

void CMatchHudButtons::selectOnScreen() {
    CButton* button = m_hud.GetControl().GetSelectButton();
    if (!enabled(button))
        return;
    const bool key = keyDown(Application::KEY_SELECT_ON_SCREEN) && m_services.IsCursorInDefaultMode();
    if (!button->Pressed() && !key)
        return;
    // Cleared only once the selection goes ahead, so a key pressed in another cursor mode is not
    // lost. A press of the button clears it too.
    takeKey(Application::KEY_SELECT_ON_SCREEN);
    m_services.Selection().FocusNodeForSelection(quarn::core::rect<int>(0, 0, SCR_W, SCR_H), -1);
    selectionSounds();
}

void CMatchHudButtons::deselect() {
    CButton* button = m_hud.GetControl().GetDeselectButton();
    Game* game = Game::s_game;
    if (!enabled(button) || !game || !game->m_selection)
        return;
    const bool key = keyDown(Application::KEY_DESELECT) && m_services.IsCursorInDefaultMode();
    if (!button->Pressed() && !key)
        return;
    takeKey(Application::KEY_DESELECT);
    // The live list is emptied in place and the command buttons are refreshed after it, so that
    // they see the empty selection.
    if (EntityList* live = game->m_selection->GetCurrentSelection())
        live->Clear();
    if (game->m_commandButtons)
        game->m_commandButtons->Refresh(false);
    selectionSounds();
}

void CMatchHudButtons::selectionSounds() {
    if (CorvaSoundManager* sound = CorvaSoundManager::GetInstance())
        sound->Play("sfx_generic_select", CorvaSoundManager::LOOP_FROM_PACK, 0);
    if (CPlayerController* controller = m_services.Cameras().GetController())
        controller->PlayCommandSound("Selection", ManagedPtr<Entity>());
}
