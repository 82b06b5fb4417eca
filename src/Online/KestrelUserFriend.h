#pragma once
// The player's friends at the online service: the whole list (function
// 61), kept as one record per friend that the game reads by index, and a
// friend request to another user (59).
//
// A list reply "x|<count>|x|<record>|<record>|..." holds records of
// '^'-separated fields. The list holds min(announced count, records
// present, FRIEND_LIMIT) friends; each text is cut to its field's size.
#include "Online/KestrelWebComponent.h"

#include <string>
#include <vector>

class KestrelUserFriend : public KestrelWebComponent {
public:
    static constexpr int FRIEND_LIMIT = 1000;
    static constexpr size_t RECORD_LIMIT = 511;
    static constexpr size_t TEXT_LIMIT = 127;
    static constexpr size_t LANGUAGE_LIMIT = 2;
    static constexpr size_t AVATAR_LIMIT = 31;
    static constexpr size_t MESSAGE_LIMIT = 251;

    struct SFriend {
        std::string userNumber;
        std::string name;
        std::string country;
        double reputation = 0.0;
        int badReputationCount = 0;
        int goodReputationCount = 0;
        int totalTrophyScore = 0;
        int state = 0;
        std::string currentGame;
        int trophy = 0;
        std::string language;
        std::string avatarKey;
        std::string avatarLastUpdate;
    };

    // Built after the server configuration is loaded.
    KestrelUserFriend();

    // Function 61 with "a" and "c".
    int sendGetUserFriends(int a, int c);
    // Function 59, the user by number ("un") or by name ("n"), with an
    // optional message of at most MESSAGE_LIMIT characters. A missing user,
    // or a user or message holding '|', is refused with -100.
    int sendAddUserFriend(const char* user, const char* message, bool byNumber);

    int GetFriendsCount() const { return static_cast<int>(m_friends.size()); }
    const char* GetUserNumber(int i) const { return Valid(i) ? m_friends[i].userNumber.c_str() : nullptr; }
    const char* GetName(int i) const { return Valid(i) ? m_friends[i].name.c_str() : nullptr; }
    const char* GetCountry(int i) const { return Valid(i) ? m_friends[i].country.c_str() : nullptr; }
    double GetReputation(int i) const { return Valid(i) ? m_friends[i].reputation : -1.0; }
    int GetBadReputationCount(int i) const { return Valid(i) ? m_friends[i].badReputationCount : -1; }
    int GetGoodReputationCount(int i) const { return Valid(i) ? m_friends[i].goodReputationCount : -1; }
    int GetState(int i) const { return Valid(i) ? m_friends[i].state : -1; }
    const char* GetCurrentGame(int i) const { return Valid(i) ? m_friends[i].currentGame.c_str() : nullptr; }
    int GetTrophy(int i) const { return Valid(i) ? m_friends[i].trophy : -1; }
    int GetTotalTrophyScore(int i) const { return Valid(i) ? m_friends[i].totalTrophyScore : -1; }
    const char* GetLanguage(int i) const { return Valid(i) ? m_friends[i].language.c_str() : nullptr; }
    const char* GetAvatarKey(int i) const { return Valid(i) ? m_friends[i].avatarKey.c_str() : nullptr; }
    const char* GetAvatarLastUpdate(int i) const { return Valid(i) ? m_friends[i].avatarLastUpdate.c_str() : nullptr; }
    void clearFriendsList() { m_friends.clear(); }

    // Reads the rest of a list reply (not terminated; length bytes).
    static std::vector<SFriend> ParseFriendsList(const char* rest, size_t length);

protected:
    int OnUpdateSuccess(int functionId) override;

private:
    bool Valid(int i) const { return i >= 0 && i < GetFriendsCount(); }
    std::vector<SFriend> m_friends;
};
