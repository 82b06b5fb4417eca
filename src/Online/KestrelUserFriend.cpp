/*
 * Sends the friend-list and friend-request texts through the base's SendByGet and turns a
 * successful function 61 reply into m_friends. The answer arrives later: the base's Update reads
 * the envelope, then calls OnUpdateSuccess here with the cursor on the first field after it. The
 * new list replaces the old one before the observer is told, so the observer can already read it
 * by index.
 */
#include "Online/KestrelUserFriend.h"

#include "Online/KestrelApi.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string cut(const std::string& text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }

// The whole text must be a number: "4.5" gives 4.5, "4.5x" gives 0. Only NaN differs from itself,
// so value != value turns a "nan" text into 0 as well.
double toDouble(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return text.empty() || *end != '\0' || value != value ? 0.0 : value;
}

} // namespace

KestrelUserFriend::KestrelUserFriend() {
    // LoadConfig comes first because CreateHttp builds the client from the host, path and script
    // version it fills in.
    LoadConfig();
    CreateHttp(m_scriptVersion.c_str());
}

int KestrelUserFriend::sendGetUserFriends(int a, int c) {
    const std::string text = "f|61|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|a|" + std::to_string(a) +
                             "|c|" + std::to_string(c) + "|";
    KS_DEBUG_OUT("KestrelUser::sendGetUserFriends before String2Blob -> buffer = %s\n", Redact(text.c_str()).c_str());
    return SendByGet(text.c_str());
}

int KestrelUserFriend::sendAddUserFriend(const char* user, const char* message, bool byNumber) {
    const std::string who = user ? user : "";
    const std::string note = message ? cut(message, MESSAGE_LIMIT) : "";
    // A '|' inside a value would read as a field boundary. The note is tested after the cut, so a
    // '|' past its first 251 characters is dropped, not refused.
    if (!user || who.find('|') != std::string::npos || note.find('|') != std::string::npos) {
        if (m_observer)
            m_observer->OnRequestFailure(59, E_BAD_ARGUMENT);
        return 0;
    }
    std::string text = "f|59|i|" + std::to_string(m_gameId) + "|u|" + m_userId + (byNumber ? "|un|" : "|n|") + who + "|";
    if (message)
        text += "m|" + note + "|";
    KS_DEBUG_OUT("KestrelUser::sendAddUserFriend before String2Blob -> buffer = %s\n", Redact(text.c_str()).c_str());
    return SendByGet(text.c_str());
}

std::vector<KestrelUserFriend::SFriend> KestrelUserFriend::ParseFriendsList(const char* rest, size_t length) {
    std::vector<SFriend> list;
    if (!rest || length == 0)
        return list;
    // Example: "x|2|x|r1|r2|" splits into six fields, the last one empty; without it five remain,
    // so 5 - 3 = 2 records are present, starting at field 3.
    std::vector<std::string> fields = KestrelSplit(std::string(rest, length), '|');
    if (fields.size() > 1 && fields.back().empty())
        fields.pop_back(); // the text's closing '|'
    if (fields.size() < 2)
        return list;
    const int announced = KestrelIntOf(fields[1]);
    const size_t present = fields.size() > 3 ? fields.size() - 3 : 0;
    // This must precede the cast below, where a negative count would become a huge size_t.
    if (announced <= 0)
        return list;
    size_t count = static_cast<size_t>(announced);
    if (count > present || count > static_cast<size_t>(FRIEND_LIMIT)) {
        KS_DEBUG_OUT("KestrelUserFriend: %d friends announced, %d present\n", announced, static_cast<int>(present));
        count = std::min(present, static_cast<size_t>(FRIEND_LIMIT));
    }
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<std::string> sub = KestrelSplit(cut(fields[3 + i], RECORD_LIMIT), '^');
        auto at = [&sub](size_t n) { return n < sub.size() ? sub[n] : std::string(); };
        SFriend entry;
        entry.userNumber = cut(at(0), TEXT_LIMIT);
        entry.name = cut(at(1), TEXT_LIMIT);
        entry.country = cut(at(2), TEXT_LIMIT);
        const std::vector<std::string> reputation = KestrelSplit(at(3), ',');
        // KestrelSplit gives at least one field even for an empty text, so index 0 exists when the
        // record has no fourth field.
        entry.reputation = toDouble(reputation[0]);
        entry.badReputationCount = reputation.size() > 1 ? KestrelIntOf(reputation[1]) : 0;
        entry.goodReputationCount = reputation.size() > 2 ? KestrelIntOf(reputation[2]) : 0;
        entry.totalTrophyScore = KestrelIntOf(at(4));
        entry.state = KestrelIntOf(at(5));
        entry.currentGame = cut(at(6), TEXT_LIMIT);
        entry.trophy = KestrelIntOf(at(7));
        entry.language = cut(at(8), LANGUAGE_LIMIT);
        entry.avatarKey = cut(at(9), AVATAR_LIMIT);
        entry.avatarLastUpdate = cut(at(10), AVATAR_LIMIT);
        list.push_back(std::move(entry));
    }
    return list;
}

int KestrelUserFriend::OnUpdateSuccess(int functionId) {
    if (functionId == 61) {
        // Parsing does not move the cursor, so the base call below passes the observer the same
        // rest of the reply.
        m_friends = ParseFriendsList(ResponseCursor(), static_cast<size_t>(ResponseRestLength()));
        KS_DEBUG_OUT("KestrelUserFriend: %d friends\n", GetFriendsCount());
    }
    return KestrelWebComponent::OnUpdateSuccess(functionId);
}
