#pragma once

#include "quarn/core/quarnTypes.h"

#include <string>
#include <vector>

class CButtonSpr;
class CSprite;

// What the screens that close a match share: the in-game menu sheet they
// draw with, their texts, the reset of a slowed game speed, the way back to
// the menus (the match's recording is kept first) and the panel that shows
// the achievements a match earned one tap at a time. Main thread.
namespace matchscreen {

constexpr const char* MENU_SHEET = "rts_menu_in_game.bsprite";
constexpr const char* MENU_TEXTURE = "rts_menu_in_game.tga";
constexpr const char* INTERFACE_SHEET = "rts_interface.bsprite";
constexpr const char* INTERFACE_TEXTURE = "rts_interface.tga";
constexpr quarn::u32 TITLE_FONT = 0x0AFFFFFF;
constexpr quarn::u32 TEXT_FONT = 0x097BF3FF;
constexpr quarn::u32 NAME_FONT = 0x09FEF15C;
constexpr quarn::u32 SMALL_FONT = 0;
// The heading over an achievement and the blinking "tap" under it.
enum { ACHIEVEMENT_HEADING = 3074, TAP_TEXT = 3072, PANEL_FRAME = 99, BACKDROP_FRAME = 40 };

// The sheet, loaded with its texture when it is not; null (logged as
// "Cannot load <name>") when it cannot be.
CSprite* LoadSheet(const char* name, const char* texture);
CSprite* Sheet(const char* name);
// "" for a missing text.
const char* Text(int id);
void DrawText(const char* text, quarn::u32 fontCode, int x, int y, quarn::u32 flags);
// The text cut to lines of at most width pixels in the font of the code
// (unchanged without the font).
std::string Wrap(const char* text, quarn::u32 fontCode, int width);
// Outside multiplayer a match slowed below normal speed plays on at normal
// speed under the screen.
void ResetGameSpeed();
// Keeps the match's recording, clears the stack (the level goes with it)
// and pushes the menu load.
void LeaveToMenus();
// The y offset of the frame's last frame-module (where a title stands),
// or the fallback for a frame without one.
int LastFModuleY(const CSprite& sheet, int frame, int fallback);
int LastFModuleX(const CSprite& sheet, int frame, int fallback);
// The frame time of this frame, ms.
int FrameMs();

// The achievement's icon sheet, by the name the achievements manager gives
// it, loaded when it is not; null when there is none. Every sheet loaded
// here goes with ReleaseAchievementIcons, and the pointers with it.
CSprite* AchievementIcon(int id);
void ReleaseAchievementIcons();
// The achievement's name and description (with its progress once the
// manager prepared it), "" without the manager.
const char* AchievementText(int id);

// The achievements earned in the match, shown one per tap on a panel of
// the menu sheet. Enabled while some remain.
class CAchievementPanel {
public:
    CAchievementPanel() = default;
    ~CAchievementPanel();
    CAchievementPanel(const CAchievementPanel&) = delete;
    CAchievementPanel& operator=(const CAchievementPanel&) = delete;

    // The list of the match (the achievements manager's newly unlocked).
    void Create(const std::vector<int>& earned);
    // True while an earned achievement is still to be seen; a tap steps on.
    bool Update();
    bool IsShowing() const { return m_index < m_earned.size(); }
    size_t GetIndex() const { return m_index; }
    CButtonSpr* GetButton() { return m_button; }
    // The darkened screen, the panel, its heading, the achievement's name
    // and description, and the blinking tap text.
    void Render(int blinkTimer) const;

private:
    std::vector<int> m_earned;
    size_t m_index = 0;
    CButtonSpr* m_button = nullptr;
};

} // namespace matchscreen
