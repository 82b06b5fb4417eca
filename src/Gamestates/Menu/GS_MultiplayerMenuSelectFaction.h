#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/MenuCarousel.h"

#include "corva/Handle.h"

#include <functional>

class CButtonSprIcon;
class CButtonSweep;

// The choice of a race (three, or random) and, against the computer, a
// colour. In a skirmish the first pick is the player's and a second
// instance, pushed on it, the opponent's; its OK starts the match. The
// arrows wrap; the swipe selector follows its own default. In a
// multiplayer mode (a flag of 14) there are no colours and OK goes on to
// the local host room (flag 16) or the host search while the local road is
// open, else to ranked matchmaking.
class GS_MultiplayerMenuSelectFaction : public GS_BaseMenu {
public:
    enum {
        KIND = 70,
        RACES = 3,
        RANDOM = 3,
        COLOURS = 5,
        MULTIPLAYER_MODES = 14,
        LOCAL_HOST_MODE = 16,
        RACE_TEXT = 1063,
        FIRST_PICK_TEXT = 1333,
        SECOND_PICK_TEXT = 1334,
        SKIRMISH_TITLE = 1055,
        MULTIPLAYER_TITLE = 1025,
        COLOUR_FRAME = 54,
        DISABLED_COLOUR_FRAME = 160
    };

    // The ranked search that follows an online pick, installed by the
    // program with the online layer.
    static std::function<gxGameState*()> s_rankedSearch;

    GS_MultiplayerMenuSelectFaction(int modeFlags, bool secondPick);
    ~GS_MultiplayerMenuSelectFaction() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    int GetRace() const { return m_race; }
    int GetColour() const { return m_colour; }
    bool IsSecondPick() const { return m_secondPick; }
    CButtonSprIcon* GetOkButton() { return m_okButton; }
    CButtonSpr* GetColourButton(int colour) { return m_colourButtons[colour]; }
    CButtonSpr* GetLeftArrow() { return m_leftArrow; }
    CButtonSpr* GetRightArrow() { return m_rightArrow; }
    CMenuScene& GetCarousel() { return m_carousel.GetDisplay(); }
    // The frame colour button k shows.
    static int ColourFrame(int colour, bool chosen, bool disabled);
    // The colour a pick starts with for a draw (0..32767): in the second
    // pick never the player's.
    static int StartColour(int draw, bool secondPick, int playerColour);

private:
    bool isSkirmish() const { return (m_modeFlags & MULTIPLAYER_MODES) == 0; }
    void confirm();
    void playVoice();
    void deleteOwn();
    void openCarousel();

    bool m_secondPick;
    int m_race = RANDOM;
    int m_colour = 0;
    int m_modeFlags;
    CButtonSprIcon* m_okButton = nullptr;
    CButtonSprIcon* m_backButton = nullptr;
    CButtonSpr* m_colourButtons[COLOURS] = {};
    CButtonSpr* m_leftArrow = nullptr;
    CButtonSpr* m_rightArrow = nullptr;
    CButtonSweep* m_selector = nullptr;
    corva::EmitterHandle m_voice;
    CMenuCarousel m_carousel{CMenuCarousel::FACTION_DISPLAY};
};
