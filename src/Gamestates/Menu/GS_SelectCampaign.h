#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/MenuCarousel.h"

#include "corva/Handle.h"

class CButtonSprIcon;
class CButtonSweep;

// The choice of a campaign among the catalogue's campaign names, stepped
// with two arrows (wrapping at the ends) or swiped; a tap on the swipe area
// answers with the campaign's sound. Play opens the level choice of the
// campaign.
class GS_SelectCampaign : public GS_BaseMenu {
public:
    enum { KIND = 71, TITLE_TEXT = 1054, CAROUSEL_COLOUR = 7 };

    GS_SelectCampaign();
    ~GS_SelectCampaign() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    // The sound a tap on campaign c answers with; coin is the random draw's
    // low bit ("selection" when set, else "spawn").
    static std::string TapSound(int campaign, bool coin);

    int GetSelectedCampaign() const { return m_selectedCampaign; }
    int GetLastIndex() const { return m_lastIndex; }
    CButtonSprIcon* GetPlayButton() { return m_playButton; }
    CButtonSpr* GetPreviousArrow() { return m_prevArrow; }
    CButtonSpr* GetNextArrow() { return m_nextArrow; }
    CMenuScene& GetCarousel() { return m_carousel.GetDisplay(); }

private:
    void deleteOwn();
    void openCarousel();

    int m_selectedCampaign = 0;
    CButtonSprIcon* m_playButton = nullptr;
    CButtonSprIcon* m_backButton = nullptr;
    CButtonSpr* m_prevArrow = nullptr;
    CButtonSpr* m_nextArrow = nullptr;
    CButtonSweep* m_selector = nullptr;
    int m_firstIndex = 0;
    int m_lastIndex = 0;
    corva::EmitterHandle m_raceSound;
    CMenuCarousel m_carousel{CMenuCarousel::CAMPAIGN_DISPLAY};
};
