// The login and friend components: the friend list reply read into its
// records, and a whole session against the test web service, from the
// configuration through login, the lobby server and the friend list to
// the keep-alive, whose log holds neither password, user id nor request.
#include "Online/KestrelApi.h"
#include "Online/KestrelLeaderBoard.h"
#include "Online/KestrelLogin.h"
#include "Online/KestrelMessage.h"
#include "Online/KestrelSereverConfig.h"
#include "Online/KestrelUser.h"
#include "Online/KestrelUserFriend.h"
#include "Online/SSEncDec.h"

#include "FakeClock.h"
#include "WebObserver.h"
#include "WebTestFolder.h"
#include "support/CGameLogCapture.h"
#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using kvtest::WebReportLog;

// Exercises the login, friend, message, leaderboard and user components directly, without an
// account object around them. Some tests hand reply text or images straight to the static parsers.
// The session tests start a web service, fetch the configuration, log in, and pass the user id
// from the login to each further component before it sends. A component sends one request and is
// then updated until it is idle. Where an observer is registered, it gathers one line per outcome,
// with function number and reply or error number, and the whole list is compared, so it is cleared
// between phases.
TEST(KestrelUserFriendList, RecordsAreReadByPositionAndBounded) {
    // Records end with a bar and their fields are split by ^, with the reputation field split
    // again by commas: 4.5,1,7 is the value, the bad count and the good count. Eve's record stops
    // after her name, so her other fields keep their defaults.
    const std::string two = "c|3|l|1001^bob^FR^4.5,1,7^12^2^chess^3^ENG^key1^t1|1002^eve|";
    auto list = KestrelUserFriend::ParseFriendsList(two.data(), two.size());
    // Three announced, two present: only what the reply holds.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("1001", list[0].userNumber);
    EXPECT_EQ("bob", list[0].name);
    EXPECT_EQ("FR", list[0].country);
    EXPECT_DOUBLE_EQ(4.5, list[0].reputation);
    EXPECT_EQ(1, list[0].badReputationCount);
    EXPECT_EQ(7, list[0].goodReputationCount);
    EXPECT_EQ(12, list[0].totalTrophyScore);
    EXPECT_EQ(2, list[0].state);
    EXPECT_EQ("chess", list[0].currentGame);
    EXPECT_EQ(3, list[0].trophy);
    EXPECT_EQ("EN", list[0].language); // two characters kept
    EXPECT_EQ("key1", list[0].avatarKey);
    EXPECT_EQ("t1", list[0].avatarLastUpdate);
    EXPECT_EQ("eve", list[1].name);
    EXPECT_EQ("", list[1].country);
    EXPECT_EQ(0, list[1].state);

    // The announced count is only an upper bound, and 1000 records is the limit above it.
    // 2147483647 announced with two present gives 2, while 0, x and -4 give none even though a
    // record follows. The last record counts without its closing bar.
    const struct {
        const char* name;
        std::string text;
        size_t count;
    } kCases[] = {
        {"count 0", "c|0|l|1^a|", 0},
        {"count not a number", "c|x|l|1^a|", 0},
        {"negative count", "c|-4|l|1^a|", 0},
        {"no records", "c|5|l|", 0},
        {"empty", "", 0},
        {"a huge count", "c|2147483647|l|1^a|2^b", 2},
        {"more than the limit present", "c|1200|l|" + [] {
             std::string records;
             for (int i = 0; i < 1200; ++i)
                 records += std::to_string(i) + "^n|";
             return records;
         }(), 1000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.count, KestrelUserFriend::ParseFriendsList(c.text.data(), c.text.size()).size());
    }

    const std::string longOne = "c|1|l|" + std::string(600, 'n') + "^x";
    list = KestrelUserFriend::ParseFriendsList(longOne.data(), longOne.size());
    ASSERT_EQ(1u, list.size());
    // An overlong field is cut to 127 characters; the record itself is kept.
    EXPECT_EQ(127u, list[0].userNumber.size());
}

// Data and save folder for the session, the configuration endpoint of the
// test service, and a clean process-wide configuration.
class AccountSession : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.ok());
        // The 7 agrees with the --qti argument each session test gives its service, and comes back
        // as i=7 in the logged requests.
        m_folder.write("oconf.bar", "QTI: 7\n");
    }
    // Fetches the configuration from the test service on the port.
    std::vector<std::string> configure(int port) {
        KestrelSereverConfig::SetEndpoint(("http://127.0.0.1:" + std::to_string(port) + "/ope/ServerConfig.php").c_str());
        WebReportLog observer;
        KestrelSereverConfig config("1.0");
        config.RegisterObserver(&observer);
        int status = 99;
        config.SendGetServerConfig(status);
        finish(config);
        return observer.reports;
    }
    // Gives up quietly after 5000 rounds, so the checks that follow must notice an unfinished
    // request. The rounds use real sleeps, which keeps the wait bounded while a fake clock stands
    // still.
    template <class Component>
    static void finish(Component& component) {
        for (int i = 0; i < 5000 && component.IsInProgress(); ++i) {
            component.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    kvtest::WebTestFolder m_folder;
};

TEST_F(AccountSession, LoginLobbyServerFriendsAndKeepAliveWithoutSecretsInTheLog) {
    kvtest::ServerProcess server({KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/webserver.py", "--qti", "7",
                                  "--lobby", "127.0.0.1:5999"});
    ASSERT_TRUE(server.running());
    const int port = server.readPort("web-server");
    ASSERT_GT(port, 0);
    ASSERT_EQ("ok", server.command("account alice s3cret-Pass"));
    ASSERT_EQ("ok", server.command("account bob other-Pass"));
    // Time moves only through clock.set from here on, which lets the keep-alive be checked to the
    // millisecond.
    kvtest::FakeOnlineClock clock(5000);

    CGameLogCapture log;
    ASSERT_EQ(std::vector<std::string>{"success 1 "}, configure(port));
    WebReportLog observer;

    KestrelLogin login;
    KestrelUserFriend friends;
    login.RegisterObserver(&observer);
    friends.RegisterObserver(&observer);

    // Refused before sending, then a wrong password, then the right one.
    EXPECT_EQ(0, login.SendLogin("alice", "", nullptr, 1, nullptr, "EN", 1));
    EXPECT_EQ(0, login.SendLogin("", "x", nullptr, 1, nullptr, "EN", 1));
    ASSERT_EQ(1, login.SendLogin("alice", "wrong-Pass", nullptr, 1, nullptr, "EN", 1));
    finish(login);
    EXPECT_FALSE(login.IsLoggedIn());
    ASSERT_EQ(1, login.SendLogin("alice", "s3cret-Pass", nullptr, 1, nullptr, "EN", 1));
    EXPECT_TRUE(login.IsRequestByPost()); // the password never goes into a query
    finish(login);
    ASSERT_TRUE(login.IsLoggedIn());
    ASSERT_NE(nullptr, login.GetUID());
    const std::string userId = login.GetUID();
    // Four attempts, four reports. The two refused locally return 0 but still report: 47 for the
    // empty password, 46 for the empty name. 12 is the service's own refusal of the wrong
    // password.
    EXPECT_EQ((std::vector<std::string>{"failure 15 47", "failure 15 46", "failure 15 12", "success 15 n|alice|"}),
              observer.reports);
    EXPECT_STREQ("1001", login.GetUserNumber());
    EXPECT_EQ(1, login.GetTNumber());
    EXPECT_EQ("request 15 i=7 u=alice p=*** o=1 un=1 n=1 l=EN velune=1 ver=1.0", server.command("last"));
    observer.reports.clear();

    login.SendGetLobbyServer();
    finish(login);
    friends.SetUID(login.GetUID());
    // The friend has to be added before the list is fetched, or the reply below would hold no
    // record.
    friends.sendAddUserFriend("bob", nullptr, false);
    finish(friends);
    friends.sendGetUserFriends(0, 0);
    finish(friends);
    EXPECT_EQ((std::vector<std::string>{"success 107 127.0.0.1:5999|", "success 59 ",
                                        "success 61 c|1|l|1002^bob^FR^0,0,0^0^0^^0^EN^^|"}),
              observer.reports);
    ASSERT_EQ(1, friends.GetFriendsCount());
    EXPECT_STREQ("bob", friends.GetName(0));
    EXPECT_STREQ("1002", friends.GetUserNumber(0));
    // With one friend, index 1 is out of range: text getters answer null and the state getter -1.
    EXPECT_EQ(nullptr, friends.GetName(1));
    EXPECT_EQ(-1, friends.GetState(1));
    observer.reports.clear();

    // An invitation to bob, by name and by number; refused forms send nothing.
    KestrelMessage messages;
    messages.RegisterObserver(&observer);
    messages.SetUID(login.GetUID());
    // Refused are a missing recipient, type 1, type 2 with an empty body, and a name with a bar in
    // it. Each returns 0 and reports -100.
    EXPECT_EQ(0, messages.SendOnlineMessage(nullptr, 8, "", "", false));
    EXPECT_EQ(0, messages.SendOnlineMessage("bob", 1, "title", "body", false));
    EXPECT_EQ(0, messages.SendOnlineMessage("bob", 2, "title", "", false));
    EXPECT_EQ(0, messages.SendOnlineMessage("bob|x", 8, nullptr, nullptr, false));
    ASSERT_EQ(1, messages.SendOnlineMessage("bob", 8, "Invite to play game", "alice invites you", false));
    finish(messages);
    // For type 8 the title and text passed in stay out of the request, so l= and o= are empty;
    // type 2 below sends both. The last argument picks the address form: false sends the name as
    // n=, true the number as un=.
    EXPECT_EQ("request 77 i=7 u=*** t=8 l= o= n=bob", server.command("last"));
    ASSERT_EQ(1, messages.SendOnlineMessage("1002", 2, "hello", "a game?", true));
    finish(messages);
    EXPECT_EQ("request 77 i=7 u=*** t=2 l=hello o=a game? un=1002", server.command("last"));
    EXPECT_EQ((std::vector<std::string>{"failure 77 -100", "failure 77 -100", "failure 77 -100", "failure 77 -100",
                                        "success 77 ", "success 77 "}),
              observer.reports);
    observer.reports.clear();

    // The keep-alive: 90 s after the lobby-server request, not before.
    const int last = login.GetLastRequestTime();
    EXPECT_NE(0, last);
    // The limit has to be passed, not just reached: with a last request at 5000, an update at
    // 95000 sends nothing and one at 95001 starts request 16.
    clock.set(last + 90000);
    login.Update();
    EXPECT_FALSE(login.IsInProgress());
    clock.set(last + 90001);
    login.Update();
    EXPECT_TRUE(login.IsInProgress());
    finish(login);
    EXPECT_EQ(std::vector<std::string>{"success 16 "}, observer.reports);
    EXPECT_EQ(2, login.GetTNumber());

    // Capturing began before the configuration was fetched, so the search spans the whole session,
    // the refused password included.
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(std::string::npos, entry.text.find("s3cret-Pass")) << entry.text;
        EXPECT_EQ(std::string::npos, entry.text.find("wrong-Pass")) << entry.text;
        EXPECT_EQ(std::string::npos, entry.text.find(userId)) << entry.text;
        EXPECT_EQ(std::string::npos, entry.text.find("b=")) << entry.text;
    }
}

TEST(KestrelLeaderBoardRanking, OwnBlockAndEntriesAreReadFromTheTokens) {
    using LB = KestrelLeaderBoard;
    // A top reply opens with y or n for the own block. After y come nine own tokens, or a single n
    // when the values are unknown; then entries of six tokens: position, name, country, score,
    // matches, wins. In the first case the own block runs from 12 to the 1 after 1580|2, and ann
    // and bob follow. A negative position makes it unknown, but its nine tokens are still
    // consumed, so the entry after them is read correctly. Other replies have no own block and
    // start with the entries.
    const struct {
        const char* name;
        std::string rest;
        bool top;
        int entries;
        int ownPosition;
    } kCases[] = {
        {"own block", "y|12|x|FR|1620|30|18|1580|2|1|1|ann|FR|1700|40|30|2|bob|DE|1650|35|20|", true, 2, 12},
        {"no own block", "n|1|a|FR|1|1|1|2|b|FR|1|1|1|3|c|FR|1|1|1|", true, 3, LB::UNKNOWN},
        {"own values unknown", "y|n|1|a|FR|1|1|1|", true, 1, LB::UNKNOWN},
        {"negative position", "y|-1|x|FR|1620|30|18|1580|2|1|1|a|FR|1|1|1|", true, 1, LB::UNKNOWN},
        {"no closing bar", "n|1|a|FR|1|1|1|2|b|FR|1|1|1", true, 2, LB::UNKNOWN},
        {"unknown first token", "q|1|a|FR|1|1|1|", true, 0, LB::UNKNOWN},
        {"around", "5|eve|FR|1400|3|1|", false, 1, LB::UNKNOWN},
        {"empty", "", true, 0, LB::UNKNOWN},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LB::SOwn own;
        std::vector<LB::SEntry> entries;
        LB::ParseRanking(c.rest.data(), c.rest.size(), c.top, own, entries);
        EXPECT_EQ(static_cast<size_t>(c.entries), entries.size());
        EXPECT_EQ(c.ownPosition, own.position);
    }
    LB::SOwn own;
    std::vector<LB::SEntry> entries;
    const std::string block = "y|12|x|FR|1620|30|18|1580|2|1|1|ann|FR|1700|40|30|";
    LB::ParseRanking(block.data(), block.size(), true, own, entries);
    EXPECT_EQ((std::vector<int>{1620, 30, 18, 1580, 2, 1}),
              (std::vector<int>{own.score, own.matches, own.wins, own.playingRating, own.playingRace, own.playingMode}));
    EXPECT_EQ("FR", own.country);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("ann", entries[0].name);
    EXPECT_EQ(1700, entries[0].score);
    const std::string around = "5|eve|FR|1400|3|1|";
    LB::ParseRanking(around.data(), around.size(), false, own, entries);
    // The vector still held ann at position 1 from the call before, so reading 5 here shows that a
    // new reply replaces the old entries.
    EXPECT_EQ(5, entries[0].position);
    // A huge reply of empty entries stays bounded.
    const std::string many = "n|" + std::string(6 * 5000, '|');
    // The 30000 bars make 5000 entries of six empty tokens; reading stops at the limit.
    LB::ParseRanking(many.data(), many.size(), true, own, entries);
    EXPECT_EQ(static_cast<size_t>(LB::ENTRY_LIMIT), entries.size());
}

TEST_F(AccountSession, ScoresAndRankingsThroughTheLeaderboard) {
    kvtest::ServerProcess server({KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/webserver.py", "--qti", "7"});
    ASSERT_TRUE(server.running());
    const int port = server.readPort("web-server");
    ASSERT_GT(port, 0);
    ASSERT_EQ("ok", server.command("account alice s3cret-Pass"));
    ASSERT_EQ(std::vector<std::string>{"success 1 "}, configure(port));
    KestrelLogin login;
    login.SendLogin("alice", "s3cret-Pass", nullptr, 1, nullptr, "EN", 1);
    finish(login);
    ASSERT_TRUE(login.IsLoggedIn());

    KestrelLeaderBoard board;
    board.SetUID(login.GetUID());
    EXPECT_EQ(-1, board.getLeaderboardSize());
    EXPECT_EQ(1500, board.getCurrentPlayerLeaderboardScore());
    int score = 0, matches = 0, wins = 0;
    EXPECT_FALSE(board.getCurrentPlayerLeaderboardStats(score, matches, wins));
    // Mode and race start at 9, so the zeros below prove that the getter writes its outputs even
    // when nothing has been received.
    int rating = 0, mode = 9, race = 9;
    board.getCurrentPlayerPlayingRating(rating, mode, race);
    EXPECT_EQ((std::vector<int>{-1, 0, 0}), (std::vector<int>{rating, mode, race}));

    board.UploadScore(4, 2, 1500, 1);
    EXPECT_FALSE(board.IsRequestByPost());
    finish(board);
    EXPECT_EQ(KestrelLeaderBoard::LB_SCORE_SENT, board.getLeaderboardState());
    board.SendUpdatePlayingRating(1516, 1, 1);
    finish(board);
    EXPECT_EQ(KestrelLeaderBoard::LB_RATING_SENT, board.getLeaderboardState());
    board.SendGetRankingTop(1, 4, 2, 0);
    EXPECT_EQ(KestrelLeaderBoard::LB_SUB2_REQUESTED, board.getLeaderboardState());
    EXPECT_TRUE(board.IsRequestByPost());
    finish(board);
    EXPECT_EQ(KestrelLeaderBoard::LB_SUB2_RECEIVED, board.getLeaderboardState());
    // 1516 differs from the 1500 given when no ranking is known, so this value must come from the
    // reply.
    EXPECT_EQ(1516, board.getCurrentPlayerLeaderboardScore());
    EXPECT_EQ(1, board.getCurrentPlayerLeaderboardPosition());
    ASSERT_EQ(1, board.getLeaderboardSize());
    EXPECT_STREQ("alice", board.getLeaderboardEntryPlayerName(0));
    std::string name;
    int position = 0;
    EXPECT_FALSE(board.getLeaderboardEntry(1, name, position, score, matches, wins));
    board.getCurrentPlayerPlayingRating(rating, mode, race);
    EXPECT_EQ((std::vector<int>{1516, 1, 1}), (std::vector<int>{rating, mode, race}));

    board.SendGetRankingTop(20, 4, -5, 0); // a board nobody played is an empty list
    finish(board);
    EXPECT_EQ(KestrelLeaderBoard::LB_RECEIVED, board.getLeaderboardState());
    // An empty list gives -1, the same as before the first request, and the score falls back to
    // 1500. The state is what tells a received empty list from none at all.
    EXPECT_EQ(-1, board.getLeaderboardSize());
    EXPECT_EQ(1500, board.getCurrentPlayerLeaderboardScore());
}

// A PNG's signature and header chunk for the given size (the avatar check
// reads no further), as base64 text.
std::string pngAvatar(uint32_t width, uint32_t height, size_t padTo = 0, const char* signature = "\x89PNG\r\n\x1a\n") {
    // Exactly eight bytes are taken from the pointer, so a replacement signature must be at least
    // that long.
    std::string bytes(signature, 8);
    // The chunk length 0x0d is 13: two sides of four bytes each, high byte first, and the five
    // bytes added after them. Explicit lengths keep the zero bytes, which would otherwise end the
    // text.
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (const uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((side >> shift) & 0xFF));
    // The last four zeros stand where the chunk's checksum belongs and are not computed, which is
    // enough only while the decoder does not verify it.
    bytes += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
    if (bytes.size() < padTo)
        bytes.resize(padTo, '\0');
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes become one 24-bit group and four digits of six bits. The first group, 89 50 4E,
    // gives 34, 21, 1 and 14, so the text starts with iVBO. Missing bytes at the end become =;
    // 65536 bytes leave one over and end in two of them.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

TEST(KestrelUserAvatar, OnlySmallPngImagesAreKept) {
    // Sides from 1 to 256 pass. The size limit counts decoded bytes, not base64 characters: 65536
    // is kept and 65537 is not. QU*D holds a character outside the alphabet, while QUJD decodes
    // properly but to only three bytes.
    const struct {
        const char* name;
        std::string text;
        bool kept;
    } kCases[] = {
        {"16 by 16", pngAvatar(16, 16), true},
        {"256 by 256", pngAvatar(256, 256), true},
        {"257 wide", pngAvatar(257, 16), false},
        {"no height", pngAvatar(16, 0), false},
        {"64 KiB", pngAvatar(16, 16, 64 * 1024), true},
        {"over 64 KiB", pngAvatar(16, 16, 64 * 1024 + 1), false},
        {"not a PNG", pngAvatar(16, 16, 0, "\xff\xd8\xff\xe0JFIF"), false},
        {"not base64", "QU*D", false},
        {"too short", "QUJD", false},
        {"empty", "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string png;
        EXPECT_EQ(c.kept, KestrelUser::DecodeAvatar(c.text, png));
        // A refused image must also leave the output empty, so callers can go by either sign.
        EXPECT_EQ(c.kept, !png.empty());
    }
}

TEST_F(AccountSession, UserStateAndAvatarsOfThePlayerAndOthers) {
    kvtest::ServerProcess server({KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/webserver.py", "--qti", "7"});
    ASSERT_TRUE(server.running());
    const int port = server.readPort("web-server");
    ASSERT_GT(port, 0);
    for (const char* line : {"account alice s3cret-Pass", "account bob b", "account carol c"})
        ASSERT_EQ("ok", server.command(line));
    ASSERT_EQ("ok", server.command("avatar bob k7 t2 " + pngAvatar(32, 32)));
    // At 300 by 300 this picture is over the side limit. Its key and date are still delivered;
    // only the download further down comes to nothing.
    ASSERT_EQ("ok", server.command("avatar alice own t1 " + pngAvatar(300, 300)));
    ASSERT_EQ(std::vector<std::string>{"success 1 "}, configure(port));
    KestrelLogin login;
    login.SendLogin("alice", "s3cret-Pass", nullptr, 1, nullptr, "EN", 1);
    finish(login);
    ASSERT_TRUE(login.IsLoggedIn());

    KestrelUser user;
    WebReportLog observer;
    user.RegisterObserver(&observer);
    user.SetUID(login.GetUID());
    // States 1 and 4 are refused before sending and reported as -100; 2 goes through.
    EXPECT_EQ(0, user.sendSetUserState(1));
    EXPECT_EQ(0, user.sendSetUserState(4));
    user.sendSetUserState(2);
    finish(user);
    EXPECT_EQ((std::vector<std::string>{"failure 97 -100", "failure 97 -100", "success 97 "}), observer.reports);

    // A null name asks for the player's own avatar and fills the own key and date; a given name
    // fills the other-user fields.
    user.sendGetUserAvatar(nullptr, false);
    finish(user);
    EXPECT_EQ("own", user.getUserAvatarKey());
    EXPECT_EQ("t1", user.getUserAvatarLastUpdate());
    user.sendGetUserAvatar("bob", false);
    finish(user);
    EXPECT_EQ("bob", user.getOtherUserName());
    EXPECT_EQ("k7", user.getOtherUserAvatarKey());
    // Carol has no avatar: bob's key does not pass for hers.
    user.sendGetUserAvatar("carol", false);
    finish(user);
    EXPECT_EQ("carol", user.getOtherUserName());
    EXPECT_EQ("", user.getOtherUserAvatarKey());
    EXPECT_EQ("", user.getOtherUserAvatarLastUpdate());

    user.sendDownloadUserAvatar("k7");
    finish(user);
    ASSERT_NE(nullptr, user.getOtherUserAvatarData());
    // The key k7 is not the player's own, so the picture lands in the other-user slot, even though
    // carol's lookup had just emptied the key there.
    EXPECT_EQ(nullptr, user.getUserAvatarData());
    std::string png;
    // The getter holds decoded bytes, so the expected picture is decoded as well before the two
    // are compared.
    ASSERT_TRUE(KestrelUser::DecodeAvatar(pngAvatar(32, 32), png));
    EXPECT_EQ(png, *user.getOtherUserAvatarData());
    // The player's own avatar is too large a picture: not kept.
    user.sendDownloadUserAvatar("own");
    finish(user);
    EXPECT_EQ(nullptr, user.getUserAvatarData());
}

} // namespace
