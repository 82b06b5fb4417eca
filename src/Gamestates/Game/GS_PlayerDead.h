#pragma once

#include "Application/gxGameState.h"

#include <string>

class CButtonSpr;

// The defeat screen of a campaign level, over the frozen level: after one
// second it offers retry (not in multiplayer), the level's checkpoint
// (when its file is valid) and the main menu. Pushed by the running state
// when the local player's match ends without a victory.
class GS_PlayerDead : public gxGameState {
public:
    enum { KIND = 27, ENABLE_DELAY_MS = 1000 };
    enum { TITLE_TEXT = 1359, DEFEAT_TEXT = 1135, RETRY_TEXT = 1134, CHECKPOINT_TEXT = 1340, MAIN_MENU_TEXT = 1029 };
    enum { BUTTON_FRAME = 81, PRESSED_FRAME = 82, TITLE_FRAME = 80 };

    GS_PlayerDead() = default;
    ~GS_PlayerDead() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override {}

    // The checkpoint file of the level, in the save folder.
    static std::string CheckpointFile(int levelId);

    CButtonSpr* GetRetryButton() { return m_retry; }
    CButtonSpr* GetCheckpointButton() { return m_checkpoint; }
    CButtonSpr* GetMainMenuButton() { return m_mainMenu; }
    // The mission's defeat text when its script gave one, else the
    // default one.
    std::string ResultText() const;

private:
    void retry();

    CButtonSpr* m_retry = nullptr;
    CButtonSpr* m_checkpoint = nullptr;
    CButtonSpr* m_mainMenu = nullptr;
    float m_enableDelay = ENABLE_DELAY_MS;
    int m_levelId = -1;
};
