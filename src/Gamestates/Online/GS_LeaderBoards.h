#pragma once
// The leaderboard screen: one of seven boards, twenty entries from the top
// or around the player, each row with rank, avatar, name, country flag,
// score, badge, and wins out of matches. The avatars are fetched one after
// another through the account and become textures of the texture manager,
// which this screen owns: they are removed from the manager whenever a new
// answer is asked for and when the screen goes, so repeated visits and
// board changes leave none behind.
#include "Gamestates/Menu/GS_BaseMenu.h"

#include <boost/intrusive_ptr.hpp>

#include <map>

class CButtonSpr;
class CSprite;
class CTable;

namespace quarn {
namespace video {
class ITexture;
}
} // namespace quarn

class GS_LeaderBoards : public GS_BaseMenu {
public:
    enum {
        BOARD_COUNT = 7,
        ENTRY_COUNT = 20,
        AROUND_TEXT = 1190,
        TOP_TEXT = 1189,
        NO_AVATAR_FRAME = 229,
        COUNTRY_COUNT = 85,
        // The player's own avatar, fetched once per visit.
        OWN_AVATAR = -1
    };
    static constexpr const char* FLAG_SHEET = "flag.bsprite";
    struct SBoard {
        int leaderboard;
        int subBoard;
        int titleText;
    };
    static const SBoard s_boards[BOARD_COUNT];

    GS_LeaderBoards();
    ~GS_LeaderBoards() override;

    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;

    // The flag frame of a two-letter country code, from 1; 1 for an absent
    // or unknown code.
    static int CountryToIndex(const char* code);
    // The badge frame of the menu button sheet for a score.
    static int BadgeFrame(int score);

    int GetBoard() const { return m_board; }
    bool IsAroundMode() const { return m_aroundMode; }
    bool AvatarsDone() const { return m_avatarsDone; }
    int GetAvatarIndex() const { return m_avatarIndex; }
    // The avatar texture of an entry (OWN_AVATAR: the player's), or null.
    quarn::video::ITexture* GetAvatar(int entry) const;
    size_t GetAvatarCount() const { return m_avatars.size(); }
    CTable* GetList() { return m_list; }
    CButtonSpr* GetPreviousButton() { return m_previous; }
    CButtonSpr* GetNextButton() { return m_next; }
    CButtonSpr* GetAroundButton() { return m_around; }
    CButtonSpr* GetTopButton() { return m_top; }
    CButtonSpr* GetBackButton() { return m_back; }

private:
    void AskAgain();
    void StepAvatars();
    void TakeAvatar(int entry);
    void DeleteAvatars();
    void BuildList(int entries);
    void DeleteList();
    void DrawList();
    void PaintAvatar(int entry, int x, int y);
    void ReleaseWidgets();

    CButtonSpr* m_back = nullptr;
    CButtonSpr* m_previous = nullptr;
    CButtonSpr* m_next = nullptr;
    CSprite* m_flags = nullptr;
    CSprite* m_menuSprite = nullptr;
    CButtonSpr* m_around = nullptr;
    CButtonSpr* m_top = nullptr;
    CTable* m_list = nullptr;
    int m_listTop = 0;
    int m_listOffsetX = 0;
    int m_listHeight = 0;
    int m_scroll = 0;
    bool m_aroundMode = false;
    int m_columnWidth = 0;
    bool m_avatarsDone = false;
    int m_avatarIndex = OWN_AVATAR;
    int m_board = 0;
    std::map<int, boost::intrusive_ptr<quarn::video::ITexture>> m_avatars;
};
