#pragma once
// The user at the online service: the online state (function 97, 2 or 3),
// the avatar record of the player or of another user (70: key and update
// time) and the avatar image under a key (101).
//
// Each reply replaces what it is about: a record without a key or a time
// leaves that field empty rather than another user's. Avatar data travels
// as base64 text; it is kept only when it decodes to a PNG of at most
// AVATAR_BYTES_LIMIT bytes whose header gives at most AVATAR_SIDE_LIMIT
// pixels a side (the image itself is decoded by the screen that shows it).
#include "Online/KestrelWebComponent.h"

#include <string>

class KestrelUser : public KestrelWebComponent {
public:
    static constexpr size_t AVATAR_BYTES_LIMIT = 64 * 1024;
    static constexpr int AVATAR_SIDE_LIMIT = 256;
    static constexpr size_t FIELD_LIMIT = 31;

    // Built after the server configuration is loaded.
    KestrelUser();

    // Only 2 and 3 are sent; anything else reports -100.
    int sendSetUserState(int state);
    // Without a user, the player's own record; a user text holding '|' is
    // refused with -100.
    int sendGetUserAvatar(const char* user, bool byNumber);
    int sendDownloadUserAvatar(const char* avatarKey);

    const std::string& getUserAvatarKey() const { return m_avatarKey; }
    const std::string& getUserAvatarLastUpdate() const { return m_avatarLastUpdate; }
    const std::string& getOtherUserName() const { return m_otherName; }
    const std::string& getOtherUserAvatarKey() const { return m_otherAvatarKey; }
    const std::string& getOtherUserAvatarLastUpdate() const { return m_otherAvatarLastUpdate; }
    // The PNG bytes of the last avatar reply about the player; null when none.
    const std::string* getUserAvatarData() const { return m_hasAvatarData ? &m_avatarData : nullptr; }
    const std::string* getOtherUserAvatarData() const { return m_hasOtherAvatarData ? &m_otherAvatarData : nullptr; }

    // The PNG bytes of base64 avatar text; false when it is not base64, is
    // too large, or is not a PNG within the limits.
    static bool DecodeAvatar(const std::string& text, std::string& png);

protected:
    int OnUpdateSuccess(int functionId) override;

private:
    void ReadRecord();
    void ReadData();

    std::string m_avatarKey;
    std::string m_avatarLastUpdate;
    std::string m_otherName;
    std::string m_otherAvatarKey;
    std::string m_otherAvatarLastUpdate;
    std::string m_avatarData;
    bool m_hasAvatarData = false;
    std::string m_otherAvatarData;
    bool m_hasOtherAvatarData = false;
};
