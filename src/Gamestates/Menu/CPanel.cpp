/*
 * Runs a modal panel as a small state machine in which m_openCounter drives both the timing and
 * the picture. SetActive has to come before the first Update, since an inactive panel pops itself
 * there. The touch handlers merely store the last position and a flag, and Update tests them
 * against the areas once the panel is waiting. Render draws the parent first, then takes the zoom
 * and the darkening from the same counter. Create and Release pair the registration for touch
 * events.
 */
#include "Gamestates/Menu/CPanel.h"

#include "Gamestates/Menu/GS_BaseMenu.h"
#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace {

const int AREA_FRAMES[3] = {110, 111, 112};

// Floor division by two, as a shift rounds.
int halfDown(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

} // namespace

// Starts from a fresh entry, so x and hit fall back to 0 and false; a caller that needs x must set
// it after this call, as ResumeMe does.
void RectEntry::Init(int pictureFrame, float l, float t, float r, float b) {
    *this = RectEntry();
    frame = pictureFrame;
    left = l;
    top = t;
    right = r;
    bottom = b;
}

CPanel::CPanel() : TouchScreenBase(PRIORITY) {}

void CPanel::SetActive(int kind, int textId, int* result) {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    m_sprite = sprites ? sprites->GetSprite(GS_BaseMenu::MENU_SHEET) : nullptr;
    m_kind = kind;
    m_phase = PHASE_OPENING;
    m_openCounter = 0;
    // The pointer is kept and written again when the panel starts to close, so the caller's
    // variable has to live at least that long.
    m_result = result;
    if (m_result)
        *m_result = 0;
    m_textId = textId;
    // Bounds of 0 to -1 contain no point, so these areas stay dead until ResumeMe opens the ones
    // that m_kind uses.
    for (int i = 0; i < 3; ++i)
        m_areas[i].Init(AREA_FRAMES[i], 0, 0, -1, -1);
    std::memset(m_viewport, 0, sizeof(m_viewport));
    m_active = true;
    ResumeMe();
}

void CPanel::SetReturnValue(int value) {
    if (m_result)
        *m_result = value;
}

void CPanel::ResumeMe() {
    m_viewport[0] = 0;
    m_viewport[1] = 0;
    m_viewport[2] = SCR_W;
    m_viewport[3] = SCR_H;
    const int w = m_sprite ? m_sprite->GetFrameWidth(PANEL_FRAME) : 0;
    const int h = m_sprite ? m_sprite->GetFrameHeight(PANEL_FRAME) : 0;
    // Centres the panel: a width of 300 on a screen 800 wide gives 250. A panel wider than the
    // screen gives a negative sum, which is rounded down, so -3 becomes -2.
    m_panelX = halfDown(m_viewport[0] + m_viewport[2] - w);
    m_panelY = halfDown(m_viewport[1] + m_viewport[3] - h);
    const int x = m_panelX, y = m_panelY;
    switch (m_kind) {
    case 0:
    case 1:
    case 4:
        m_areas[0].Init(AREA_FRAMES[0], 0, 0, float(SCR_W), float(SCR_H));
        break;
    case 2:
        m_areas[1].Init(AREA_FRAMES[1], float(x + 30), float(y + h - 45), float(x + 30 + w), float(y + 2 * h - 45));
        m_areas[1].x = x + 30;
        m_areas[2].Init(AREA_FRAMES[2], float(x - 30), float(y + h - 45), float(x - 30 + w), float(y + 2 * h - 45));
        m_areas[2].x = x - 30;
        break;
    case 3:
        m_areas[3].Init(0, 0, 0, 0, 0);
        break;
    default:
        break;
    }
}

int CPanel::Create() {
    gxGameState::Create();
    RegisterForEvents(this);
    return 1;
}

void CPanel::Release() { UnRegisterForEvents(this); }

void CPanel::Resume() {
    if (!m_active)
        return;
    Application* app = Application::GetInstance();
    gxGameState* top = app->CurrentState();
    // When the panel itself is on top, the parent is resumed instead; calling Resume on the top
    // state would come straight back here without end.
    if (top == this)
        top = GetParent();
    if (top)
        top->Resume();
    ResumeMe();
}

void CPanel::touchBegan(const quarn::core::position2d<short>& point, quarn::s32) {
    m_touchX = point.X;
    m_touchY = point.Y;
    m_touched = true;
}

void CPanel::touchEnded(const quarn::core::position2d<short>& point, quarn::s32) {
    m_touchX = point.X;
    m_touchY = point.Y;
    m_touched = true;
}

void CPanel::Update() {
    Application* app = Application::GetInstance();
    if (!m_active) {
        app->PopState();
        return;
    }
    if (app->IsStateActive(menu::KIND_MAIN_MENU))
        if (CLevel* level = app->GetMenuLevel())
            level->Update();
    for (int i = 1; i < 4; ++i)
        m_areas[i].hit = false;
    if (m_phase == PHASE_OPENING) {
        // The tenth call ends the opening and leaves the counter at 10, the value from which
        // closing counts down.
        if (++m_openCounter >= OPEN_FRAMES) {
            m_touched = false;
            m_phase = PHASE_WAITING;
        }
        return;
    }
    if (m_phase == PHASE_WAITING) {
        if (!m_touched)
            return;
        for (int i = 1; i < 4; ++i)
            m_areas[i].hit = m_areas[i].Contains(m_touchX, m_touchY);
        int answer = 0;
        // The first matching area decides, so this order matters wherever areas overlap. For kinds
        // 0, 1 and 4 area 0 spans the screen and a touch there answers 1. A touch outside the
        // areas leaves the answer at 0 and the panel waiting.
        if (m_areas[0].Contains(m_touchX, m_touchY))
            answer = 1;
        else if (m_areas[3].Contains(m_touchX, m_touchY))
            answer = 4;
        else if (m_areas[1].Contains(m_touchX, m_touchY))
            answer = 2;
        else if (m_areas[2].Contains(m_touchX, m_touchY))
            answer = 3;
        if (answer != 0) {
            m_phase = PHASE_CLOSING;
            SetReturnValue(answer);
        }
        return;
    }
    if (--m_openCounter <= 0) {
        m_active = false;
        app->PopState();
    }
}

void CPanel::Render() {
    if (!m_active)
        return;
    Application* app = Application::GetInstance();
    if (gxGameState* parent = GetParent())
        parent->Render();
    quarn::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    const int w = m_sprite ? m_sprite->GetFrameWidth(PANEL_FRAME) : 0;
    const int h = m_sprite ? m_sprite->GetFrameHeight(PANEL_FRAME) : 0;
    m_rect = quarn::core::rect<short>(short(m_panelX), short(m_panelY), short(m_panelX + w), short(m_panelY + h));
    // The darkening follows the zoom: alpha is 50 at counter 5 and 100 once fully open.
    app->FillRectangle(quarn::video::SColor(0, 0, 0, quarn::u32(10 * m_openCounter)),
                       quarn::core::rect<quarn::s32>(0, 0, SCR_W, SCR_H));
    float s = float(m_openCounter) / float(OPEN_FRAMES);
    int textHeight = h;
    if (m_kind == 1 || m_kind == 4) {
        m_panelX = halfDown(m_viewport[0] + m_viewport[2] - int(float(w) * 1.2f));
        textHeight = int(float(h) * 1.2f);
        s *= 1.2f;
    }
    // The counter is still 0 before the first Update, and the division by s below needs a positive
    // value.
    if (m_sprite && s > 0.f) {
        // The sheet is shared with other menu drawing, so its scale is put back after painting.
        const float scale = m_sprite->GetScale();
        m_sprite->SetScale(s);
        m_sprite->PaintFrame(PANEL_FRAME, m_panelX + w - int(float(w) / s), m_panelY, 0, 0, 0, 255);
        m_sprite->SetScale(scale);
    }
    if (m_phase == PHASE_WAITING && m_kind != 2 && m_kind != 3) {
        if (CFont* font = menu::Font(0)) {
            const char* text = menu::Text(m_textId);
            // The buffer has room for the text and its terminator only, so the split must not make
            // the text longer.
            std::vector<char> wrapped(std::strlen(text) + 1);
            font->SplitText(text, wrapped.data(), w - 50, ' ');
            font->DrawString(wrapped.data(), m_panelX + w / 2, m_panelY + textHeight / 2 + 7, 17, 255);
        }
    }
    driver->endScene2D();
}
