// The writers of the online client's small files, and their tool: what
// they write loads in the client's own readers with the values written,
// the configuration cache is the bytes the client itself writes, and what
// a file cannot hold is refused by name. The tool writes the same files,
// refuses the same things with a failure status and never takes, writes
// or repeats a password.
#include "Online/CLobbyParameterAndQuery.h"
#include "Online/KestrelMPLobby.h"
#include "Online/KestrelProfile.h"
#include "Online/KestrelSereverConfig.h"
#include "Online/OnlineConfigLines.h"

#include "writers/FileOutput.h"
#include "writers/OnlineConfigWriter.h"
#include "writers/OnlineProfileWriter.h"
#include "writers/ServerConfigCacheWriter.h"

#include "LoopbackServer.h"
#include "MemoryCredentialStore.h"
#include "WebObserver.h"
#include "WebTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace kvwriters;

namespace {

// Checks the writers by round trip: a test fills in a description, has a writer turn it into text
// or bytes, puts that in a temporary folder and lets the client's own classes load it. Refusals
// are tables of one broken rule per row, checked for the status and for an emptied output. The
// tool goes through the same readers, run as a separate process inside the folder.
// KestrelSereverConfig shares its endpoint and loaded values statically between objects, so a test
// calls Reset before a load that must be proved to come from the file.
const std::string TOOL = KV_ONLINEFILES_PROGRAM;
// Neither address is contacted through SendGetServerConfig: the one call to it comes after the
// endpoint has been switched to the scripted server's port. SERVICE_URL only travels as a value
// that must come back unchanged.
const char* const ENDPOINT = "http://127.0.0.1:9/ope/ServerConfig.php";
const char* const SERVICE_URL = "http://127.0.0.1:9/ope/Kestrel.php";

// gtest builds a new fixture object for each test, so one test's m_folder is never the object
// another test used.
class OnlineFileWriters : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to write files
    // without its folder.
    void SetUp() override { ASSERT_TRUE(m_folder.ok()); }
    void write(const char* name, const std::string& text) { m_folder.write(name, text); }
    // Profiles are bytes with zero padding. Building the string from the iterator range keeps the
    // zeros, where building it from a char pointer would stop at the first one.
    void write(const char* name, const std::vector<unsigned char>& bytes) {
        m_folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::string read(const char* name) const { return m_folder.read(name); }
    // Runs the tool with the folder as its working directory: the exit
    // status, and all it printed in output.
    int runTool(const std::string& arguments, std::string& output) const {
        // The output goes through a file in the folder because std::system hands back only a
        // status.
        const std::string printed = m_folder.path("printed.txt");
        // The shell splits the arguments, so a caller must quote a value with blanks itself, as in
        // 'k= hunter2'. The tool starts after the cd, which lets the tests name its files without
        // a path; a relative TOOL with a slash in it would be looked up from the folder too.
        const std::string command =
            "cd '" + m_folder.path("") + "' && " + TOOL + " " + arguments + " >'" + printed + "' 2>&1";
        const int status = std::system(command.c_str());
        output = read("printed.txt");
        // Removed once read, so that the folder is left with the tool's own files and a later run
        // cannot be credited with this output.
        m_folder.remove("printed.txt");
        // std::system returns a wait status, not the exit code, so it has to be decoded. The -1
        // for a shell that did not exit normally matches none of the statuses 0, 1 and 2 that the
        // tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The client's readers are handed no path in these tests, so a file must lie here under the
    // exact name they look for, such as ONLINE_CONFIG_FILE.
    kvtest::WebTestFolder m_folder;
};

// For configurations that must be accepted. EXPECT is used since ASSERT cannot stand in a function
// that returns a value, so after a failure the caller carries on with whatever text there is. The
// second call to the writer, in the message, runs only when the check has failed.
std::string configText(const SOnlineConfig& config) {
    std::string text;
    EXPECT_EQ(ECS_OK, writeOnlineConfig(config, text)) << configStatusName(writeOnlineConfig(config, text));
    return text;
}

std::string cacheText(const SServerConfigCache& cache) {
    std::string text;
    EXPECT_EQ(ECS_OK, writeServerConfigCache(cache, text)) << configStatusName(writeServerConfigCache(cache, text));
    return text;
}

// Leaves the game version and game id at their defaults, which come out as 1.0 and 7 in the file.
// The order of the pairs here does not matter: KSPHPVerNo is written before KestrelURL, as 'S'
// sorts before 'e'.
SServerConfigCache completeCache(const SCacheDate& date) {
    SServerConfigCache cache;
    cache.date = date;
    cache.pairs = {{"KestrelURL", SERVICE_URL}, {"type", "1"}, {"KSPHPVerNo", "5"}, {"latest", "2.0"}};
    return cache;
}

// Content-Length counts the bytes of the body alone, and the header announces the close that
// ScriptedHttpServer performs once the pieces are sent.
std::string replyOf(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(OnlineFileWriters, TheConfigurationLoadsInEveryReaderOfIt) {
    SOnlineConfig config;
    config.qti = 1234;
    config.lobbyAddress = "socket://10.1.2.3:7100";
    config.roomParameterTypes = {1, 2, 255};
    config.pairs = {{"Motd", "hello: world  "}};
    for (const bool crLf : {false, true}) {
        SCOPED_TRACE(crLf ? "CR LF" : "LF");
        config.crLf = crLf;
        const std::string text = configText(config);
        // With crLf off, a single CR anywhere in the text fails the test.
        EXPECT_EQ(std::string::npos, text.find(crLf ? "\n\n" : "\r")) << text;
        write(ONLINE_CONFIG_FILE, text);

        // GetQti is static, so without the Reset the second pass could be answered by the 1234 of
        // the first and say nothing about the CR LF file. The constructor that follows is what
        // loads the file.
        KestrelSereverConfig::Reset();
        KestrelSereverConfig server("1.0");
        EXPECT_EQ(1234, KestrelSereverConfig::GetQti());

        KestrelMPLobby lobby(nullptr, "socket://127.0.0.1:7000");
        EXPECT_EQ(1234, lobby.GetGameId());
        EXPECT_EQ("10.1.2.3", lobby.GetServerHost());
        EXPECT_EQ(7100, lobby.GetServerPort());

        // 255 is the largest type a byte can hold; 256 is refused in the next test.
        CLobbyParameterAndQuery parameters;
        ASSERT_EQ(3, parameters.GetCount());
        EXPECT_EQ(1, parameters.GetType(0));
        EXPECT_EQ(2, parameters.GetType(1));
        EXPECT_EQ(255, parameters.GetType(2));

        std::map<std::string, std::string> lines;
        ASSERT_TRUE(OnlineConfigLines::Read([&](const std::string& k, const std::string& v) { lines[k] = v; }));
        EXPECT_EQ("hello: world  ", lines["Motd"]); // trailing blanks and later colons kept
        // The five are QTI, KestrelMPURL, GAME_PARAM_COUNT, GAME_PARAM_TYPE and Motd: three room
        // parameters share two lines, a count and a list.
        EXPECT_EQ(5u, lines.size());
    }
    // The sample content's file: the test service's game id alone.
    EXPECT_EQ("QTI: 7\n", configText(SOnlineConfig()));
}

TEST_F(OnlineFileWriters, WhatTheConfigurationCannotHoldIsRefusedByName) {
    // Starts from the default configuration, which is valid, so the pair is the only thing the
    // writer can object to.
    const auto withPair = [](const std::string& key, const std::string& value) {
        SOnlineConfig config;
        config.pairs = {{key, value}};
        return config;
    };
    SOnlineConfig negative;
    negative.qti = -1;
    SOnlineConfig elevenParameters;
    // One past the limit of ten, with a type that is valid in itself, so the count alone is at
    // fault.
    elevenParameters.roomParameterTypes.assign(11, 1);
    SOnlineConfig bigType;
    bigType.roomParameterTypes = {1, 256};
    SOnlineConfig twice = withPair("Motd", "a");
    twice.pairs.push_back({"Motd", "b"});
    // Each pair is within its own limits and only the sum is too long: the values alone make 300 *
    // 255 = 76500 bytes, against 65536 for 64 KiB.
    SOnlineConfig huge;
    for (int i = 0; i < 300; ++i)
        huge.pairs.push_back({"k" + std::to_string(i), std::string(255, 'v')});
    // A row must break a single rule, or the status would depend on the order of the writer's
    // checks. The line break row shows what is at stake: written out, "a\nQTI: 9" would give the
    // file a second game id line. The zero needs the explicit length 3, since a string made from
    // the bare literal would end at "a".
    const struct {
        const char* name;
        SOnlineConfig config;
        E_CONFIG_STATUS status;
    } cases[] = {
        {"negative game id", negative, ECS_BAD_GAME_ID},
        {"empty key", withPair("", "v"), ECS_EMPTY_KEY},
        {"key of 32", withPair(std::string(32, 'k'), "v"), ECS_KEY_TOO_LONG},
        {"value of 256", withPair("k", std::string(256, 'v')), ECS_VALUE_TOO_LONG},
        {"colon in key", withPair("a:b", "v"), ECS_COLON_IN_KEY},
        {"line break in value", withPair("k", "a\nQTI: 9"), ECS_LINE_BREAK_OR_ZERO},
        {"carriage return in key", withPair("k\r", "v"), ECS_LINE_BREAK_OR_ZERO},
        {"zero in value", withPair("k", std::string("a\0b", 3)), ECS_LINE_BREAK_OR_ZERO},
        {"blank before value", withPair("k", " v"), ECS_LEADING_BLANK},
        {"tab before key", withPair("\tk", "v"), ECS_LEADING_BLANK},
        {"named key among the pairs", withPair("QTI", "9"), ECS_RESERVED_KEY},
        {"key twice", twice, ECS_DUPLICATE_KEY},
        {"eleven room parameters", elevenParameters, ECS_TOO_MANY_ROOM_PARAMETERS},
        {"type past a byte", bigType, ECS_BAD_ROOM_PARAMETER_TYPE},
        {"over 64 KiB", huge, ECS_FILE_TOO_LONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "old" makes the empty check mean something: a refusing writer must clear
        // its output, so a caller cannot save stale text by mistake.
        std::string text = "old";
        EXPECT_EQ(c.status, writeOnlineConfig(c.config, text)) << configStatusName(writeOnlineConfig(c.config, text));
        EXPECT_TRUE(text.empty());
    }
    // In turn: no scheme, no host, no port, port 0, a port past 16 bits, letters after the port, a
    // path after it, and the wrong scheme. The last has 122 characters of host and 6 of ":65535",
    // which makes 128, one more than fits.
    const std::vector<std::string> addresses = {
        "10.1.2.3:7100",       "socket://:7100",          "socket://host",    "socket://host:0",
        "socket://host:65536", "socket://host:71x",       "socket://host:7100/more", "http://host:7100",
        "socket://" + std::string(122, 'h') + ":65535", // the host and port past the lobby's 127
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        SOnlineConfig config;
        config.lobbyAddress = address;
        std::string text;
        EXPECT_EQ(ECS_BAD_LOBBY_ADDRESS, writeOnlineConfig(config, text));
    }
    // The limits themselves still fit.
    SOnlineConfig widest = withPair(std::string(31, 'k'), std::string(255, 'v'));
    // Ten is the most that is accepted, and 0 is the low end of the range of types.
    widest.roomParameterTypes.assign(10, 0);
    // 121 characters of host and 6 of ":65535" make exactly 127.
    widest.lobbyAddress = "socket://" + std::string(121, 'h') + ":65535";
    write(ONLINE_CONFIG_FILE, configText(widest));
    EXPECT_EQ(10, CLobbyParameterAndQuery().GetCount());
    // The port stands at the end of the address, so reading 65535 shows that the longest address
    // was not cut short.
    EXPECT_EQ(65535, KestrelMPLobby(nullptr, nullptr).GetServerPort());
}

TEST_F(OnlineFileWriters, TheCacheIsTheClientsOwnBytesAndLoadsBack) {
    KestrelSereverConfig::SetEndpoint(ENDPOINT);
    // The client takes its game id from this file. The default of 7 is also the default of the
    // cache writer, which the byte comparison below needs.
    write(ONLINE_CONFIG_FILE, configText(SOnlineConfig()));
    // The client stamps its cache with the current day, so the expected text must carry today's
    // date as well.
    const SCacheDate today = cacheDateOf(std::time(nullptr));
    const std::string expected = cacheText(completeCache(today));
    // The year counts from 1900 and the day from 0, so 1 January 2026 is written as 126-0.
    EXPECT_EQ(0u, expected.find("GameVer: 1.0\r\nQTI: 7\r\nDate: " + std::to_string(today.year) + "-" +
                                std::to_string(today.day) + "\r\nKSPHPVerNo: 5\r\nKestrelURL: "))
        << expected;

    // The client caches a fetched configuration in the same bytes.
    kvtest::ScriptedHttpServer server(
        {{{replyOf(std::string("f|1|r|s|configured|1|type|1|latest|2.0|KSPHPVerNo|5|KestrelURL|") + SERVICE_URL + "|")}}});
    // The port is known as soon as the server is constructed, because its listener binds before
    // the serving thread starts. The kernel chooses it, so the endpoint cannot be set any earlier.
    KestrelSereverConfig::SetEndpoint(("http://127.0.0.1:" + std::to_string(server.port()) + "/ope/ServerConfig.php").c_str());
    {
        KestrelSereverConfig config("1.0");
        kvtest::WebReportLog observer;
        config.RegisterObserver(&observer);
        int status = 99;
        config.SendGetServerConfig(status);
        // Update moves the request along, so it has to be called until the request ends. The limit
        // of 5000 rounds of at least 1 ms turns a stuck request into a failed report check instead
        // of a hang.
        for (int i = 0; i < 5000 && config.IsInProgress(); ++i) {
            config.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The observer is declared after config and so destroyed before it; unregistering keeps
        // config from holding a pointer to a dead object.
        config.RegisterObserver(nullptr);
        // Exactly one report, a success for request 1 with nothing after the blank: the rest was
        // empty but not null, which would have read "(null)".
        ASSERT_EQ(std::vector<std::string>{"success 1 "}, observer.reports);
    }
    // The reply lists its pairs in another order and has a "configured" pair as well. The files
    // can only be equal if the client orders the pairs as the writer does and leaves that one out.
    EXPECT_EQ(expected, read(SERVER_CONFIG_CACHE_FILE));

    // A cache of a day 20 days back, across the year's end, stands in for the endpoint.
    KestrelSereverConfig::Reset();
    KestrelSereverConfig::SetEndpoint(ENDPOINT);
    write(SERVER_CONFIG_CACHE_FILE, cacheText(completeCache({125, 355})));
    KestrelSereverConfig config("1.0");
    // Fixes the client's idea of today, so the result does not depend on when the test runs. The
    // day numbers alone would give 9 - 355 = -346, so the age has to take the change of year into
    // account.
    config.SetCurrentDate({126, 9});
    ASSERT_EQ(1, config.loadConfigFromLocal());
    EXPECT_EQ(125, config.GetCachedDate().year);
    EXPECT_EQ(355, config.GetCachedDate().day);
    // These getters return C strings, so STREQ is needed to compare the text and not the pointers.
    EXPECT_STREQ(SERVICE_URL, KestrelSereverConfig::GetKestrelURL());
    EXPECT_STREQ("1", KestrelSereverConfig::GetwebURLType());
    EXPECT_STREQ("5", KestrelSereverConfig::GetPhpVer());
    EXPECT_STREQ("2.0", KestrelSereverConfig::GetGameLatestVersion());
}

TEST_F(OnlineFileWriters, WhatTheCacheCannotHoldIsRefusedByName) {
    // Makes one change to a cache that is otherwise valid; day 0 is the first of January and
    // allowed.
    const auto with = [](const std::function<void(SServerConfigCache&)>& change) {
        SServerConfigCache cache = completeCache({126, 0});
        change(cache);
        return cache;
    };
    // Days run from 0, so 365 is out of range in 2025 (year 125), whose last day is 364. The line
    // of 255 is "k: " with 3 characters, 250 of value and 2 for CR LF. The version and the type
    // with line breaks would each smuggle an extra line into the file if they were written.
    const struct {
        const char* name;
        SServerConfigCache cache;
        E_CONFIG_STATUS status;
    } cases[] = {
        {"no game version", with([](SServerConfigCache& c) { c.gameVersion.clear(); }), ECS_BAD_GAME_VERSION},
        {"version of 50", with([](SServerConfigCache& c) { c.gameVersion.assign(50, '1'); }), ECS_BAD_GAME_VERSION},
        {"version of two lines", with([](SServerConfigCache& c) { c.gameVersion = "1\r\nQTI: 9"; }), ECS_BAD_GAME_VERSION},
        {"no game id", with([](SServerConfigCache& c) { c.qti = 0; }), ECS_BAD_GAME_ID},
        {"day 365 of a common year", with([](SServerConfigCache& c) { c.date = {125, 365}; }), ECS_BAD_DATE},
        {"negative day", with([](SServerConfigCache& c) { c.date = {126, -1}; }), ECS_BAD_DATE},
        {"year before 1900", with([](SServerConfigCache& c) { c.date = {-1, 3}; }), ECS_BAD_DATE},
        {"configured", with([](SServerConfigCache& c) { c.pairs["configured"] = "1"; }), ECS_RESERVED_KEY},
        {"a head key", with([](SServerConfigCache& c) { c.pairs["Date"] = "99-1"; }), ECS_RESERVED_KEY},
        {"empty value", with([](SServerConfigCache& c) { c.pairs["min"] = ""; }), ECS_EMPTY_VALUE},
        {"key of 32", with([](SServerConfigCache& c) { c.pairs[std::string(32, 'k')] = "v"; }), ECS_KEY_TOO_LONG},
        {"line of 255", with([](SServerConfigCache& c) { c.pairs["k"] = std::string(250, 'v'); }), ECS_LINE_TOO_LONG},
        {"line break", with([](SServerConfigCache& c) { c.pairs["type"] = "1\r\nKestrelURL: x"; }), ECS_LINE_BREAK_OR_ZERO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "old";
        EXPECT_EQ(c.status, writeServerConfigCache(c.cache, text)) << configStatusName(writeServerConfigCache(c.cache, text));
        EXPECT_TRUE(text.empty());
    }
    // A line of exactly 254 with its CR LF, and the leap day, fit.
    EXPECT_FALSE(cacheText(with([](SServerConfigCache& c) { c.pairs["k"] = std::string(249, 'v'); })).empty());
    // Year 124 is 2024, a leap year, so day 365 exists and is 31 December.
    EXPECT_FALSE(cacheText(with([](SServerConfigCache& c) { c.date = {124, 365}; })).empty());
}

TEST_F(OnlineFileWriters, TheProfileLoadsWithThePasswordFromTheStoreOnly) {
    kvtest::MemoryCredentialStore store;
    store.entries["alice"] = "s3cret";
    // A name with a stored password, a name of the full 32 characters without one, and no name at
    // all.
    for (const std::string& name : {std::string("alice"), std::string(32, 'n'), std::string()}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes;
        ASSERT_EQ(EPS_OK, writeProfile(name, bytes));
        ASSERT_EQ(PROFILE_FILE_SIZE, bytes.size());
        write(PROFILE_FILE, bytes);
        // Both start as "old" so that Load is seen to overwrite them, even where the right result
        // is an empty string.
        std::string loaded = "old", password = "old";
        ASSERT_TRUE(KestrelProfile::Load(store, loaded, password));
        EXPECT_EQ(name, loaded);
        // Only alice is in the store; for the other names Fetch returns an empty string, and Load
        // still succeeds.
        EXPECT_EQ(name == "alice" ? "s3cret" : "", password);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), read(PROFILE_FILE)); // not rewritten
    }

    // An older client's file gives its password once and is scrubbed to the writer's own file.
    std::vector<unsigned char> legacy, clean;
    // 32 characters is the longest password the old form takes; 33 is refused below.
    ASSERT_EQ(EPS_OK, writeLegacyProfile("bob", std::string(32, 'p'), legacy));
    ASSERT_EQ(EPS_OK, writeProfile("bob", clean));
    write(PROFILE_FILE, legacy);
    std::string name, password;
    ASSERT_TRUE(KestrelProfile::Load(store, name, password));
    EXPECT_EQ("bob", name);
    EXPECT_EQ(std::string(32, 'p'), password);
    // The password has to reach the store, since the rewritten file no longer has it for the next
    // load.
    EXPECT_EQ(std::string(32, 'p'), store.entries["bob"]);
    EXPECT_EQ(std::string(clean.begin(), clean.end()), read(PROFILE_FILE));

    // The flag chooses the writer. Rows for writeProfile leave the password empty because that
    // function takes none.
    const struct {
        bool legacy;
        std::string name, password;
        E_PROFILE_STATUS status;
    } refused[] = {
        {false, std::string(33, 'n'), "", EPS_NAME_TOO_LONG},
        {false, std::string("a\0b", 3), "", EPS_ZERO_IN_NAME},
        {true, std::string(33, 'n'), "p", EPS_NAME_TOO_LONG},
        {true, "bob", "", EPS_BAD_LEGACY_PASSWORD},
        {true, "bob", std::string(33, 'p'), EPS_BAD_LEGACY_PASSWORD},
        {true, "bob", std::string("p\0q", 3), EPS_BAD_LEGACY_PASSWORD},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(profileStatusName(c.status));
        // One byte to begin with, so the empty check proves that a refusal clears the vector.
        std::vector<unsigned char> bytes(1);
        EXPECT_EQ(c.status, c.legacy ? writeLegacyProfile(c.name, c.password, bytes) : writeProfile(c.name, bytes));
        EXPECT_TRUE(bytes.empty());
    }
}

TEST_F(OnlineFileWriters, TheToolWritesWhatTheClientReads) {
    std::string output;
    // The quotes are for the shell. The tool splits at the first '=' only, so the key is Motd and
    // the value "a=b".
    ASSERT_EQ(0, runTool("oconf oconf.bar --qti 12 --lobby socket://10.1.2.3:7100 --room-parameters 1,1 "
                         "--set 'Motd=a=b' --crlf",
                         output))
        << output;
    EXPECT_EQ("", output);
    KestrelMPLobby lobby(nullptr, nullptr);
    EXPECT_EQ(12, lobby.GetGameId());
    EXPECT_EQ(7100, lobby.GetServerPort());
    EXPECT_EQ(2, CLobbyParameterAndQuery().GetCount());
    EXPECT_EQ("QTI: 12\r\nKestrelMPURL: socket://10.1.2.3:7100\r\nGAME_PARAM_COUNT: 2\r\nGAME_PARAM_TYPE: 1|1\r\n"
              "Motd: a=b\r\n",
              read(ONLINE_CONFIG_FILE));

    // The cache is dated today unless told otherwise.
    KestrelSereverConfig::SetEndpoint(ENDPOINT);
    // Version 1.0 matches the one given to the client below, and game id 12 the one in the
    // oconf.bar written above.
    ASSERT_EQ(0, runTool(std::string("server-config serverConfig.sav --game-version 1.0 --qti 12 --set KestrelURL=") +
                             SERVICE_URL + " --set type=1 --set KSPHPVerNo=5",
                         output))
        << output;
    {
        KestrelSereverConfig::Reset();
        KestrelSereverConfig config("1.0");
        EXPECT_EQ(12, KestrelSereverConfig::GetQti());
        ASSERT_EQ(1, config.loadConfigFromLocal());
        EXPECT_STREQ("5", KestrelSereverConfig::GetPhpVer());
        EXPECT_EQ(config.GetCurrentDate().day, config.GetCachedDate().day);
    }
    // Without --game-version and --qti the defaults 1.0 and 7 are written. The earlier file is
    // replaced whole: neither its game id 12 nor its other pairs survive.
    ASSERT_EQ(0, runTool("server-config serverConfig.sav --date 126-40 --set type=2", output)) << output;
    EXPECT_EQ("GameVer: 1.0\r\nQTI: 7\r\nDate: 126-40\r\ntype: 2\r\n", read(SERVER_CONFIG_CACHE_FILE));

    ASSERT_EQ(0, runTool("profile profile.sav --name carol", output)) << output;
    kvtest::MemoryCredentialStore store;
    std::string name, password;
    ASSERT_TRUE(KestrelProfile::Load(store, name, password));
    EXPECT_EQ("carol", name);
    EXPECT_EQ("", password);
    // 5 letters and 59 zeros fill the 64 bytes of the file, so no byte is left that could hold a
    // password.
    EXPECT_EQ(std::string("carol") + std::string(59, '\0'), read(PROFILE_FILE));
}

TEST_F(OnlineFileWriters, TheToolRefusesWithAFailureAndNeverRepeatsAValue) {
    // Status 2 means the command line itself could not be used, and 1 that it was understood but
    // the writer refused a value, in which case the message holds the writer's own status name.
    // The long name is "hunter2" five times, 35 characters against a limit of 32.
    const struct {
        const char* arguments;
        int status;
        const char* says;
    } cases[] = {
        {"profile profile.sav --name carol --password hunter2", 2, "never holds the password"},
        {"profile profile.sav --name carol --password=hunter2", 2, "never holds the password"},
        {"profile profile.sav hunter2", 2, "an unknown argument"},
        {"profile profile.sav --name", 2, "--name"},
        {"profile profile.sav", 2, "--name"},
        {"profile profile.sav --name hunter2hunter2hunter2hunter2hunter2", 1, profileStatusName(EPS_NAME_TOO_LONG)},
        {"oconf oconf.bar --qti -4", 2, "--qti"},
        {"oconf oconf.bar --lobby hunter2", 1, configStatusName(ECS_BAD_LOBBY_ADDRESS)},
        {"oconf oconf.bar --room-parameters 1,,2", 2, "--room-parameters"},
        {"oconf oconf.bar --set hunter2", 2, "--set"},
        {"oconf oconf.bar --set 'k= hunter2'", 1, configStatusName(ECS_LEADING_BLANK)},
        {"server-config serverConfig.sav --date 126", 2, "--date"},
        {"server-config serverConfig.sav --date 125-365", 1, configStatusName(ECS_BAD_DATE)},
        {"server-config serverConfig.sav --set type=1 --set type=2", 1, configStatusName(ECS_DUPLICATE_KEY)},
        {"server-config serverConfig.sav --set configured=hunter2", 1, configStatusName(ECS_RESERVED_KEY)},
        {"server-config serverConfig.sav --qti", 2, "--qti"},
        {"hunter2 file", 2, "usage"},
        {"oconf", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        EXPECT_EQ(c.status, runTool(c.arguments, output)) << output;
        EXPECT_NE(std::string::npos, output.find(c.says)) << output;
        // The word stands wherever a user might type a password by mistake: as an option's value,
        // a stray argument, a name, an address or even the command. An error message may name the
        // option but must not echo what was given.
        EXPECT_EQ(std::string::npos, output.find("hunter2")) << output;
        // The cases share one folder and none may write, so all three names are checked after each
        // command, whichever kind of file it asked for.
        for (const char* file : {ONLINE_CONFIG_FILE, SERVER_CONFIG_CACHE_FILE, PROFILE_FILE})
            EXPECT_EQ("", read(file)) << file << " written";
    }
}

} // namespace
