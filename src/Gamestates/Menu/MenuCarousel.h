#pragma once

#include "Gamestates/Level/CMenuScene.h"

class CButtonSweep;

// A menu screen's model carousel over the menu level's models: the campaign
// choice shows it in display 0, the faction choice in display 1 of the game
// scene manager. Opened in the screen's Create and again in its Resume (a
// screen above it may have shown the same models), closed in its Release.
// Main thread.
class CMenuCarousel {
public:
    enum { CAMPAIGN_DISPLAY = 0, FACTION_DISPLAY = 1 };

    explicit CMenuCarousel(int slot);
    ~CMenuCarousel();
    CMenuCarousel(const CMenuCarousel&) = delete;
    CMenuCarousel& operator=(const CMenuCarousel&) = delete;

    // Fills the display with a centre of its own and the menu level's
    // models of the given indexes (missing ones left out), puts it in its
    // slot and selects the model.
    void Open(const int* models, int count, int selected);
    // The selected model and the swipe's share of its area this frame.
    void Follow(int selected, float dragFraction);
    // Draws the carousel over the 2D backdrop (between 2D scenes).
    void Draw();
    // The models in a team colour: player 1 of the menu level's match takes
    // the colour and the models are recoloured as that player's.
    void UpdateColor(int colour);
    // Empties the display and takes it out of its slot when it is there.
    void Close();

    CMenuScene& GetDisplay() { return m_display; }
    // The swipe's offset over its touch area's width (0 for an empty area).
    static float DragFraction(const CButtonSweep& selector);

private:
    int m_slot;
    CMenuScene m_display;
};
