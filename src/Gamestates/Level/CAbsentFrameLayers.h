/*
 * Implements the level frame's layer interface with placeholders, so the frame code can call its
 * layers without testing for them. Each override hands its own layer value to absent, which logs
 * the first call for that layer and ignores later ones.
 */
#pragma once

#include "Gamestates/Level/ILevelFrameLayers.h"

// The layers while the interface that fills them is not built: each draws
// nothing and says so in the log the first time it is asked.
class CAbsentFrameLayers : public ILevelFrameLayers {
public:
    static const char* const LayerNames[EL_COUNT];

    void UpdateCursorButtons() override { absent(EL_CURSOR_BUTTONS); }
    void DrawObjectiveArrows() override { absent(EL_OBJECTIVE_ARROWS); }
    void DrawUnitBars() override { absent(EL_UNIT_BARS); }
    void DrawSelectionMarkers() override { absent(EL_SELECTION_MARKERS); }
    void DrawScriptTimer() override { absent(EL_SCRIPT_TIMER); }
    // The argument is ignored, as in DrawInterface, because nothing is drawn.
    void DrawEventString(bool) override { absent(EL_EVENT_STRING); }
    void DrawInterface(int) override { absent(EL_INTERFACE); }
    void DrawLevelMessage() override { absent(EL_LEVEL_MESSAGE); }
    void DrawMessageQueue() override { absent(EL_MESSAGE_QUEUE); }
    void DrawAchievementNotice() override { absent(EL_ACHIEVEMENT_NOTICE); }
    void DrawAchievementToast() override { absent(EL_ACHIEVEMENT_TOAST); }
    void DrawScriptFrames() override { absent(EL_SCRIPT_FRAMES); }
    void DrawScriptAnimation() override { absent(EL_SCRIPT_ANIMATION); }
    void DrawScriptMessageBox() override { absent(EL_SCRIPT_MESSAGE_BOX); }
    void DrawMinimapPings() override { absent(EL_MINIMAP_PINGS); }
    void DrawMultiplayerMessages() override { absent(EL_MULTIPLAYER_MESSAGES); }

private:
    // The layer must be below EL_COUNT, as it indexes the arrays unchecked.
    void absent(E_LAYER layer);

    // Starts all false and belongs to the object, so a new object reports each layer once more.
    bool m_reported[EL_COUNT] = {};
};
