#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

// The skirmish's four difficulties, easiest first; the choice goes to the
// loading parameters and the faction choice follows.
class GS_SelectDifficulty : public GS_BaseMenu {
public:
    enum { KIND = 35, TITLE_TEXT = 1418, DIFFICULTIES = 4 };

    GS_SelectDifficulty() : GS_BaseMenu(false) {}
    ~GS_SelectDifficulty() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    CButtonSpr* GetDifficultyButton(int difficulty) { return m_difficulties[difficulty]; }

private:
    void deleteOwn();

    CButtonSpr* m_backButton = nullptr;
    CButtonSpr* m_difficulties[DIFFICULTIES] = {};
};
