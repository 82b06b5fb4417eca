#pragma once

class CLevel;
class CLevelHud;
class CMatchLevelServices;

// What the HUD's own match buttons do, pressed or by their key flag (a key
// counts only while its button is enabled, and is cleared when it acts):
// the skip button ends the cinematic under way (its sounds cut, the level
// then runs its remaining ticks long), the next-event button jumps the view
// to the next alert of the history, select-on-screen selects what the
// screen shows and deselect empties the selection. Once per interface
// update, after the buttons have updated, unless the achievement toast
// holds the screen. Main thread.
class CMatchHudButtons {
public:
    // The frames the alert jump is held for the level.
    enum { ALERT_JUMP_FRAMES = 5 };

    CMatchHudButtons(CMatchLevelServices& services, CLevelHud& hud, CLevel& level)
        : m_services(services), m_hud(hud), m_level(level) {}
    void Update(bool paused);
    // The pause button or the menu key; the objectives (or replay view)
    // button, or its key while the button is enabled. Keys are cleared.
    bool TakeMenuRequest();
    bool TakeObjectivesRequest();
    // The application's key flag, cleared once read.
    static bool TakeKey(int flag);

private:
    void skip();
    void nextEvent();
    void selectOnScreen();
    void deselect();
    void selectionSounds();

    CMatchLevelServices& m_services;
    CLevelHud& m_hud;
    CLevel& m_level;
};
