#pragma once

#include "Application/Input/TouchScreenBase.h"
#include "Application/gxGameState.h"

class CSprite;

// One touch area of a panel (inclusive bounds) with its picture frame.
struct RectEntry {
    float left = 0, top = 0, right = -1, bottom = -1;
    int x = 0;
    int frame = 0;
    bool hit = false;

    RectEntry() = default;
    RectEntry(int pictureFrame, float l, float t, float r, float b) { Init(pictureFrame, l, t, r, b); }
    void Init(int pictureFrame, float l, float t, float r, float b);
    bool Contains(int px, int py) const { return px >= left && px <= right && py >= top && py <= bottom; }
};

// A modal panel over its parent state: it zooms open over 10 frames
// (touches meanwhile are dropped), waits for a touch in one of its areas,
// writes the answer (1 to 4) into the caller's variable as it starts to
// close, zooms closed over 10 frames and pops itself.
class CPanel : public gxGameState, public TouchScreenBase {
public:
    enum { KIND = 10, PRIORITY = 2, OPEN_FRAMES = 10, PANEL_FRAME = 167 };
    enum E_PHASE { PHASE_OPENING = 0, PHASE_WAITING = 1, PHASE_CLOSING = 2 };

    CPanel();

    // Opens the panel: kind 0 to 4, its message and the answer variable
    // (null: none; 0 is written into it now).
    void SetActive(int kind, int textId, int* result);
    void SetReturnValue(int value);
    // The panel's place and areas for the screen.
    void ResumeMe();

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    void touchBegan(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;
    void touchEnded(const quarn::core::position2d<short>& point, quarn::s32 touchId) override;

    bool IsActive() const { return m_active; }
    int GetPhase() const { return m_phase; }
    int GetOpenCounter() const { return m_openCounter; }
    int GetPanelX() const { return m_panelX; }
    int GetPanelY() const { return m_panelY; }
    const RectEntry& GetArea(int i) const { return m_areas[i]; }

protected:
    int m_kind = 0;
    int m_phase = PHASE_OPENING;
    int m_openCounter = 0;
    int m_textId = -1;
    int* m_result = nullptr;
    int m_viewport[4] = {0, 0, 0, 0};
    int m_panelX = 0, m_panelY = 0;
    RectEntry m_areas[4];
    bool m_touched = false;
    int m_touchX = 0, m_touchY = 0;
    CSprite* m_sprite = nullptr;
    bool m_active = false;
};
