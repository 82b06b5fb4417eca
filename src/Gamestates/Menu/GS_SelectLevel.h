#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <functional>
#include <string>
#include <vector>

class CButtonSprIcon;
class CButtonSweep;
class CSprite;

// The choice of a level in a carousel of preview pictures: the levels of
// one campaign (mode 0) or the skirmish levels (mode 1), in catalogue
// order, with the lock on levels not yet unlocked and the completion mark
// on finished ones. A campaign level starts at once; a skirmish goes on to
// the difficulty. Only levels whose preview sheet is loaded are listed.
// In the multiplayer mode (the map choice of a host) the multiplayer maps
// are listed, a locked map is chosen like any other, and the choice goes
// to the room of the road that opened it.
class GS_SelectLevel : public GS_BaseMenu {
public:
    enum {
        KIND = 15,
        MODE_CAMPAIGN = 0,
        MODE_SKIRMISH = 1,
        MODE_MULTIPLAYER = 2,
        MAP_CHOICE_KIND = 31,
        // The game type the map decides (a room makes it 4 or 5).
        GAME_TYPE_BY_MAP = 6,
        LOCK_ICON_FRAME = 51,
        LOCK_FRAME = 104,
        COMPLETED_FRAME = 117,
        SKIRMISH_TITLE = 1173,
        CAMPAIGN_TITLE = 1127
    };
    // The carousel's slots, 0 the centre.
    enum E_IMAGE_POS { POS_LEFT_2 = -2, POS_LEFT_1 = -1, POS_CENTRE = 0, POS_RIGHT_1 = 1, POS_RIGHT_2 = 2 };

    // The online rooms' road of the map choice, installed by the program with
    // the online layer: the state below the map choice and the chosen level.
    static std::function<bool(gxGameState* below, int level)> s_onlineMapChosen;

    GS_SelectLevel(int mode, const std::string& campaignName);
    ~GS_SelectLevel() override;

    bool isKindOf(int kind) override { return kind == (m_mode == MODE_MULTIPLAYER ? int(MAP_CHOICE_KIND) : int(KIND)); }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override {}

    // Scale and alpha of a slot's picture with the finger's offset a
    // (offset / touch width, positive to the right).
    static void SlotLook(int slot, float a, float& scale, int& alpha);
    // Whether a catalogue level is unlocked (the settings' bit, else the
    // catalogue's start state) or completed.
    static bool IsUnlocked(int levelId);
    static bool IsCompleted(int levelId);

    int GetSelectedLevel() const { return m_selectedLevel; }
    const std::vector<int>& GetLevelList() const { return m_levelList; }
    CButtonSprIcon* GetPlayButton() { return m_playButton; }
    CButtonSpr* GetPreviousArrow() { return m_prevArrow; }
    CButtonSpr* GetNextArrow() { return m_nextArrow; }
    CButtonSweep* GetSelector() { return m_selector; }

private:
    bool matches(int levelId) const;
    void deleteOwn();
    void updateLock();
    void start();
    void DrawLevelImage(int listPosition, E_IMAGE_POS slot);

    int m_selectedLevel = -1;
    CButtonSprIcon* m_playButton = nullptr;
    CButtonSprIcon* m_backButton = nullptr;
    CButtonSpr* m_prevArrow = nullptr;
    CButtonSpr* m_nextArrow = nullptr;
    std::vector<int> m_levelList;
    std::vector<CButtonSpr*> m_previews;
    // The previews' sheets, parallel to m_previews (not owned).
    std::vector<CSprite*> m_previewSprites;
    CButtonSweep* m_selector = nullptr;
    std::string m_campaignName;
    int m_firstIndex = -1;
    int m_lastIndex = -1;
    int m_mode;
    int m_previewWidth = 0;
    int m_previewHeight = 0;
};
