/*
 * Builds the user requests as '|'-separated text and turns their replies into fields that the
 * getters expose. A refused argument is reported to the observer inside the call, before 0 is
 * returned and without sending anything. Replies arrive in OnUpdateSuccess, which has ReadRecord
 * or ReadData take the tokens in order and only then tells the observer, so the getters already
 * hold the new values when it is called.
 */
#include "Online/KestrelUser.h"

#include "Online/KestrelApi.h"

#include <cstdint>

namespace {

std::string cut(const std::string& text) {
    return text.size() > KestrelUser::FIELD_LIMIT ? text.substr(0, KestrelUser::FIELD_LIMIT) : text;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the higher
// bits. The caller makes sure that at + 3 is inside the text.
uint32_t bigEndian32(const std::string& bytes, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

} // namespace

KestrelUser::KestrelUser() {
    LoadConfig();
    CreateHttp(m_scriptVersion.c_str());
}

int KestrelUser::sendSetUserState(int state) {
    if (state != 2 && state != 3) {
        if (m_observer)
            m_observer->OnRequestFailure(97, E_BAD_ARGUMENT);
        return 0;
    }
    const std::string text =
        "f|97|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|a|" + std::to_string(state) + "|";
    KS_DEBUG_OUT("KestrelUser::sendSetUserState -> buffer = %s\n", Redact(text.c_str()).c_str());
    return SendByGet(text.c_str());
}

int KestrelUser::sendGetUserAvatar(const char* user, bool byNumber) {
    // A '|' inside the name would end its field early and shift the fields that follow.
    if (user && std::string(user).find('|') != std::string::npos) {
        if (m_observer)
            m_observer->OnRequestFailure(70, E_BAD_ARGUMENT);
        return 0;
    }
    std::string text = "f|70|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|";
    if (user)
        text += std::string(byNumber ? "un|" : "n|") + user + "|";
    KS_DEBUG_OUT("KestrelUser::sendGetUserAvatar before String2Blob -> buffer = %s\n", Redact(text.c_str()).c_str());
    return SendByGet(text.c_str());
}

int KestrelUser::sendDownloadUserAvatar(const char* avatarKey) {
    if (!avatarKey || std::string(avatarKey).find('|') != std::string::npos) {
        if (m_observer)
            m_observer->OnRequestFailure(101, E_BAD_ARGUMENT);
        return 0;
    }
    const std::string text = "f|101|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|d|" + avatarKey + "|";
    KS_DEBUG_OUT("KestrelUser::sendGetUserAvatar before String2Blob -> buffer = %s\n", Redact(text.c_str()).c_str());
    return SendByGet(text.c_str());
}

bool KestrelUser::DecodeAvatar(const std::string& text, std::string& png) {
    png.clear();
    // Base64 turns 3 bytes into 4 characters, so 65536 bytes need at most 21846 * 4 = 87384.
    // Longer text is refused before any decoding.
    if (text.size() > (AVATAR_BYTES_LIMIT + 2) / 3 * 4 || text.size() % 4 != 0)
        return false;
    uint32_t bits = 0;
    int held = 0;
    size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        if (value < 0 || padding > 0) {
            png.clear();
            return false;
        }
        // Six bits enter per character and a byte leaves once eight are held. For "iVBO" the
        // values are 34, 21, 1 and 14: after two characters bits is 2197 with 12 held, and 2197 >>
        // 4 gives 0x89; the next two give 'P' and 'N'. Older bits stay above and are masked off.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            png.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // Offsets follow the PNG layout: signature at 0, type of the first chunk at 12, width at 16
    // and height at 20. Both sizes are read below, so at least 24 bytes must be there.
    const bool ok = padding <= 2 && png.size() <= AVATAR_BYTES_LIMIT && png.size() >= 24 &&
                    png.compare(0, 8, kSignature, 8) == 0 && png.compare(12, 4, "IHDR") == 0;
    if (ok) {
        const uint32_t width = bigEndian32(png, 16);
        const uint32_t height = bigEndian32(png, 20);
        if (width >= 1 && height >= 1 && width <= static_cast<uint32_t>(AVATAR_SIDE_LIMIT) &&
            height <= static_cast<uint32_t>(AVATAR_SIDE_LIMIT))
            return true;
    }
    png.clear();
    return false;
}

void KestrelUser::ReadRecord() {
    const std::string first = GetNextResponseToken();
    std::string* key = &m_avatarKey;
    std::string* time = &m_avatarLastUpdate;
    std::string marker = first;
    // A leading "n" and a name mean another user, and the pointers then send the rest to that
    // user's fields. What follows is "d" with a key, then "t" with a time. Either may be absent:
    // if "t" comes first, the key stays empty.
    if (first == "n") {
        m_otherName = cut(GetNextResponseToken());
        key = &m_otherAvatarKey;
        time = &m_otherAvatarLastUpdate;
        marker = GetNextResponseToken();
    }
    key->clear();
    time->clear();
    if (marker == "d") {
        *key = cut(GetNextResponseToken());
        marker = GetNextResponseToken();
    }
    if (marker == "t")
        *time = cut(GetNextResponseToken());
}

void KestrelUser::ReadData() {
    m_hasAvatarData = false;
    m_avatarData.clear();
    if (AtResponseEnd())
        return;
    const std::string first = GetNextResponseToken();
    std::string text = first;
    std::string* target = &m_avatarData;
    bool* has = &m_hasAvatarData;
    // A lone "n" cannot be mistaken for image text, whose length is a multiple of four. It is
    // followed by the name and then the image.
    if (first == "n") {
        m_otherName = cut(GetNextResponseToken());
        text = GetNextResponseToken();
        target = &m_otherAvatarData;
        has = &m_hasOtherAvatarData;
        m_hasOtherAvatarData = false;
        m_otherAvatarData.clear();
    }
    *has = DecodeAvatar(text, *target);
    if (!*has)
        KS_DEBUG_OUT("KestrelUser: an avatar of %d characters is not a PNG within the limits\n",
                     static_cast<int>(text.size()));
}

int KestrelUser::OnUpdateSuccess(int functionId) {
    // The report gets the whole rest, taken before the fields move the cursor.
    char* rest = ResponseCursor();
    const int length = ResponseRestLength();
    if (functionId == 70)
        ReadRecord();
    else if (functionId == 101)
        ReadData();
    else
        return KestrelWebComponent::OnUpdateSuccess(functionId);
    if (m_observer)
        m_observer->OnRequestSuccess(functionId, rest, length);
    return 1;
}
