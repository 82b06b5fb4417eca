#pragma once

// The two-dimensional layers of a match frame that belong to the interface
// around the level (objective arrows, unit bars, the heads-up display,
// messages, the achievement toast, script overlays, minimap pings, the
// multiplayer wait screens), in the order the level's render frame calls
// them, between the driver's beginScene2D and endScene2D. The frame draws
// the cinematic bands and the screen fade itself, between them. Each layer
// draws into the current 2D scene and answers nothing. Main thread.
class ILevelFrameLayers {
public:
    enum E_LAYER {
        EL_CURSOR_BUTTONS = 0,
        EL_OBJECTIVE_ARROWS,
        EL_UNIT_BARS,
        EL_SELECTION_MARKERS,
        EL_SCRIPT_TIMER,
        EL_EVENT_STRING,
        EL_INTERFACE,
        EL_LEVEL_MESSAGE,
        EL_MESSAGE_QUEUE,
        EL_ACHIEVEMENT_NOTICE,
        EL_ACHIEVEMENT_TOAST,
        EL_SCRIPT_FRAMES,
        EL_SCRIPT_ANIMATION,
        EL_SCRIPT_MESSAGE_BOX,
        EL_MINIMAP_PINGS,
        EL_MULTIPLAYER_MESSAGES,
        EL_COUNT
    };

    virtual ~ILevelFrameLayers() {}

    // The command cursor refreshes its buttons, before 2D drawing begins.
    virtual void UpdateCursorButtons() = 0;
    virtual void DrawObjectiveArrows() = 0;
    virtual void DrawUnitBars() = 0;
    virtual void DrawSelectionMarkers() = 0;
    virtual void DrawScriptTimer() = 0;
    // gameEnded: the mission script's "bGameEnded".
    virtual void DrawEventString(bool gameEnded) = 0;
    // The heads-up display widgets with the cinematic alpha (0-255).
    virtual void DrawInterface(int alpha) = 0;
    virtual void DrawLevelMessage() = 0;
    virtual void DrawMessageQueue() = 0;
    virtual void DrawAchievementNotice() = 0;
    virtual void DrawAchievementToast() = 0;
    virtual void DrawScriptFrames() = 0;
    virtual void DrawScriptAnimation() = 0;
    virtual void DrawScriptMessageBox() = 0;
    virtual void DrawMinimapPings() = 0;
    // Only in a multiplayer match.
    virtual void DrawMultiplayerMessages() = 0;
};
