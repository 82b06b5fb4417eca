// The server configuration: the game id from "oconf.bar", the fetch from
// the test web service, the checks a configuration passes before it is
// taken, the "serverConfig.sav" cache written, read back when the endpoint
// is down, and refused when stale or tampered with.
#include "Online/KestrelApi.h"
#include "Online/KestrelSereverConfig.h"

#include "FakeClock.h"
#include "LoopbackServer.h"
#include "WebObserver.h"
#include "WebTestFolder.h"
#include "support/ServerProcess.h"
#include "writers/ServerConfigCacheWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using kvtest::ScriptedHttpServer;
using kvtest::WebReportLog;

// Data and save folder in one temporary directory, and a clean
// process-wide configuration for each test.
class ServerConfigTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.ok()); }
    void write(const char* name, const std::string& text) { m_folder.write(name, text); }
    std::string read(const char* name) { return m_folder.read(name); }
    void unlinkFile(const char* name) { m_folder.remove(name); }
    // Sends the request and updates until the outcome is known (5 s at most).
    std::vector<std::string> fetch(KestrelSereverConfig& config, int expectedStatus = 0) {
        WebReportLog observer;
        config.RegisterObserver(&observer);
        // 99 is none of the values expected in these tests (-1, 0 and 1), so a status that was
        // never set is noticed.
        int status = 99;
        config.SendGetServerConfig(status);
        EXPECT_EQ(expectedStatus, status);
        for (int i = 0; i < 5000 && config.IsInProgress(); ++i) {
            config.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The observer is a local object, so it is taken off again before it goes out of scope and
        // the configuration is left with a dangling pointer.
        config.RegisterObserver(nullptr);
        return observer.reports;
    }
    kvtest::WebTestFolder m_folder;
};

std::string configReply(const std::string& body) {
    // The length is computed from the body, so the client sees a complete reply whatever the case
    // puts in.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(ServerConfigTest, TheGameIdComesFromOconf) {
    const struct {
        const char* file;
        int qti;
    } kCases[] = {
        {"QTI: 7\nKestrelMPURL: socket://x:1\n", 7},
        {"  QTI:  1234\r\n", 1234},
        {"\nQTI: 7\n", 0},          // reading stops at the empty first line
        {"KestrelMPURL: a\n", 0},   // no QTI
        {"QTI: seven\n", 0},
        {nullptr, 0},               // no file
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // The id is static and would otherwise survive from the previous case, hiding a file that
        // gives none.
        KestrelSereverConfig::Reset();
        unlinkFile("oconf.bar");
        if (c.file)
            write("oconf.bar", c.file);
        KestrelSereverConfig config("1.0");
        // The constructor has already read the file, before any request is made.
        EXPECT_EQ(c.qti, KestrelSereverConfig::GetQti());
        int status = 99;
        // With an id the call returns 1 and sets status 0; without one it returns 0 and sets -1,
        // and no request is started.
        EXPECT_EQ(c.qti ? 1 : 0, config.SendGetServerConfig(status));
        EXPECT_EQ(c.qti ? 0 : -1, status);
        // Dropped before any Update, so the request that was just accepted does not run on into
        // the next case.
        config.Cancel();
    }
    // No game version: refused as well.
    KestrelSereverConfig::Reset();
    write("oconf.bar", "QTI: 7\n");
    // The id is present this time, so the empty version alone causes the refusal.
    KestrelSereverConfig config("");
    int status = 99;
    EXPECT_EQ(0, config.SendGetServerConfig(status));
    EXPECT_EQ(-1, status);
}

TEST_F(ServerConfigTest, FetchedFromTheServiceCachedAndUsedWhenTheEndpointIsDown) {
    kvtest::ServerProcess server({KV_PYTHON, std::string(KV_TEST_SERVERS_DIR) + "/webserver.py", "--qti", "7",
                                  "--script-version", "5", "--latest-version", "2.0"});
    ASSERT_TRUE(server.running());
    const int port = server.readPort("web-server");
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    KestrelSereverConfig::SetEndpoint((base + "/ope/ServerConfig.php").c_str());
    write("oconf.bar", "QTI: 7\n");
    {
        KestrelSereverConfig config("1.0");
        // The trailing empty text marks a configuration taken from the service. One taken from the
        // cache reports "(null)" in the same place, which is how these tests tell the two apart.
        EXPECT_EQ((std::vector<std::string>{"success 1 "}), fetch(config));
        EXPECT_TRUE(KestrelSereverConfig::IsLoaded());
        EXPECT_EQ(base + "/ope/Kestrel.php", KestrelSereverConfig::GetKestrelURL());
        EXPECT_STREQ("5", KestrelSereverConfig::GetPhpVer());
        EXPECT_STREQ("2.0", KestrelSereverConfig::GetGameLatestVersion());
        // The reply's "configured" pair is not kept as a value, and the check on the cache text
        // shows that it is not written either.
        EXPECT_STREQ("", KestrelSereverConfig::GetValue("configured"));
        // Configured once: nothing is sent again.
        EXPECT_TRUE(fetch(config, 1).empty());
        EXPECT_FALSE(config.IsInProgress());
    }
    const std::string cache = read("serverConfig.sav");
    // A result of 0 means the file begins with this text. Version, game id and date come first,
    // ahead of the pairs from the service.
    EXPECT_EQ(0u, cache.find("GameVer: 1.0\r\nQTI: 7\r\nDate: ")) << cache;
    EXPECT_NE(std::string::npos, cache.find("\r\nKSPHPVerNo: 5\r\n"));
    EXPECT_NE(std::string::npos, cache.find("\r\nKestrelURL: " + base + "/ope/Kestrel.php\r\n"));
    EXPECT_EQ(std::string::npos, cache.find("configured"));

    // A later run with the endpoint down takes the cache.
    KestrelSereverConfig::Reset();
    ASSERT_EQ("ok", server.command("fault down"));
    // The reset emptied the values in memory, so whatever this object reports must come from the
    // file that the first run wrote.
    KestrelSereverConfig config("1.0");
    EXPECT_EQ((std::vector<std::string>{"success 1 (null)"}), fetch(config));
    EXPECT_EQ(base + "/ope/Kestrel.php", KestrelSereverConfig::GetKestrelURL());
    EXPECT_STREQ("5", KestrelSereverConfig::GetPhpVer());

    // Without a usable cache the failure is reported.
    KestrelSereverConfig::Reset();
    // The cache file has to go as well as the values in memory, or the fallback would succeed once
    // more.
    unlinkFile("serverConfig.sav");
    KestrelSereverConfig again("1.0");
    EXPECT_EQ((std::vector<std::string>{"network"}), fetch(again));
    EXPECT_FALSE(KestrelSereverConfig::IsLoaded());
}

TEST_F(ServerConfigTest, ARepliedConfigurationIsCheckedBeforeItIsTaken) {
    // The smallest configuration that is accepted: a service address, a type and a script version.
    // The pairs follow "f|1|r|s|", where "s" marks success; "e" and a code mark an error.
    const std::string good = "KestrelURL|http://127.0.0.1:9/ope/Kestrel.php|type|1|KSPHPVerNo|5|";
    const struct {
        const char* name;
        std::string body;
        const char* report;
        bool loaded;
    } kCases[] = {
        {"complete", "f|1|r|s|configured|1|" + good, "success 1 ", true},
        {"no version", "f|1|r|s|KestrelURL|http://127.0.0.1:9/k|type|1|", "failure 1 40", false},
        {"empty version", "f|1|r|s|KSPHPVerNo||KestrelURL|http://127.0.0.1:9/k|type|1|", "failure 1 40", false},
        {"version over 26", "f|1|r|s|KestrelURL|http://127.0.0.1:9/k|type|1|KSPHPVerNo|" + std::string(27, '9') + "|",
         "failure 1 40", false},
        {"foreign host", "f|1|r|s|KestrelURL|https://elsewhere.example/k|type|1|KSPHPVerNo|5|", "failure 1 40", false},
        {"plain http off loopback", "f|1|r|s|KestrelURL|http://10.1.2.3/k|type|1|KSPHPVerNo|5|", "failure 1 40",
         false},
        {"long key dropped", "f|1|r|s|" + std::string(32, 'k') + "|v|" + good, "success 1 ", true},
        {"old game", "f|1|r|e|101|min|2.0|latest|2.1|", "failure 1 101", false},
        {"other code", "f|1|r|e|4|", "failure 1 4", false},
    };
    for (const auto& c : kCases) {
        // Replies that lack a needed value or break a rule are reported with code 40, while an
        // error reply passes on its own code, such as 101 or 4. The complete case names port 9
        // while the endpoint listens elsewhere, so the host is compared and the port is not.
        SCOPED_TRACE(c.name);
        KestrelSereverConfig::Reset();
        // A cache left by an accepted case would spoil the check that a refused reply writes no
        // file.
        unlinkFile("serverConfig.sav");
        write("oconf.bar", "QTI: 7\n");
        ScriptedHttpServer server({{{configReply(c.body)}}});
        KestrelSereverConfig::SetEndpoint(("http://127.0.0.1:" + std::to_string(server.port()) + "/ope/ServerConfig.php").c_str());
        KestrelSereverConfig config("1.0");
        // Comparing the whole list also proves that the outcome is reported exactly once.
        EXPECT_EQ(std::vector<std::string>{c.report}, fetch(config));
        EXPECT_EQ(c.loaded, KestrelSereverConfig::IsLoaded());
        EXPECT_EQ(c.loaded, !read("serverConfig.sav").empty());
    }
    // The first of two values is kept; the old game's reply leaves its pairs readable.
    KestrelSereverConfig::Reset();
    ScriptedHttpServer twice({{{configReply("f|1|r|s|type|1|type|2|" + good)}}, {{configReply("f|1|r|e|101|min|2.0|")}}});
    KestrelSereverConfig::SetEndpoint(("http://127.0.0.1:" + std::to_string(twice.port()) + "/ope/ServerConfig.php").c_str());
    {
        KestrelSereverConfig config("1.0");
        fetch(config);
        EXPECT_STREQ("1", KestrelSereverConfig::GetwebURLType());
    }
    // Without the reset the client would count as configured and would not send the second
    // request.
    KestrelSereverConfig::Reset();
    KestrelSereverConfig config("1.0");
    fetch(config);
    // The error reply carries the minimum version so that the player's game can be compared with
    // it. The value is readable although nothing counts as loaded, and the cache from the first
    // fetch does not take the place of such an answer.
    EXPECT_STREQ("2.0", KestrelSereverConfig::GetGameMinVersion());
    EXPECT_FALSE(KestrelSereverConfig::IsLoaded());
}

TEST_F(ServerConfigTest, TheCacheIsRefusedWhenStaleOrPointingElsewhere) {
    // Nothing is sent in this test. The endpoint matters because the host of a cached address is
    // compared with it.
    KestrelSereverConfig::SetEndpoint("http://127.0.0.1:9/ope/ServerConfig.php");
    write("oconf.bar", "QTI: 7\n");
    const struct {
        const char* name;
        kvwriters::SCacheDate date; // {0, 0}: no date line
        int today; // day of year 126
        std::string url;
        bool used;
    } kCases[] = {
        {"fresh", {126, 10}, 12, "http://127.0.0.1:9/k", true},
        {"last year, within the age", {125, 360}, 12, "http://127.0.0.1:9/k", true},
        {"31 days old", {126, 10}, 41, "http://127.0.0.1:9/k", false},
        {"undated", {0, 0}, 12, "http://127.0.0.1:9/k", false},
        {"elsewhere", {126, 10}, 12, "https://elsewhere.example/k", false},
        {"incomplete", {126, 10}, 12, "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KestrelSereverConfig::Reset();
        kvwriters::SServerConfigCache cache;
        cache.pairs = {{"type", "1"}, {"KSPHPVerNo", "5"}};
        // An empty address leaves the pair out altogether, which makes the cache incomplete.
        if (!c.url.empty())
            cache.pairs["KestrelURL"] = c.url;
        cache.date = c.date;
        std::string text;
        ASSERT_EQ(kvwriters::ECS_OK, kvwriters::writeServerConfigCache(cache, text));
        const std::string noDate = "Date: 0-0\r\n";
        if (c.date.year == 0) // a file the client never writes: its date line gone
            text.erase(text.find(noDate), noDate.size());
        write("serverConfig.sav", text);
        KestrelSereverConfig config("1.0");
        // Fixes today's date before the load, so the age does not depend on the day the test runs.
        config.SetCurrentDate({126, c.today});
        EXPECT_EQ(c.used ? 1 : 0, config.loadConfigFromLocal());
        EXPECT_EQ(c.used, KestrelSereverConfig::IsLoaded());
        // A refused cache must leave no values behind: the script version, present in all of these
        // files, reads as an empty string.
        EXPECT_EQ(c.used, *KestrelSereverConfig::GetPhpVer() != '\0');
    }
}

TEST_F(ServerConfigTest, ASilentEndpointTimesOutIntoTheCache) {
    write("oconf.bar", "QTI: 7\n");
    // A reply without content on a connection that stays open: the client can connect but gets
    // neither data nor an end.
    ScriptedHttpServer::SReply silent;
    silent.keepOpen = true;
    ScriptedHttpServer server({silent}, 3000);
    KestrelSereverConfig::SetEndpoint(("http://127.0.0.1:" + std::to_string(server.port()) + "/ope/ServerConfig.php").c_str());
    {
        KestrelSereverConfig config("1.0");
        // The same day as the cache below, so its age is 0 and cannot be the reason for a refusal.
        config.SetCurrentDate({126, 5});
        kvwriters::SServerConfigCache cache;
        cache.date = {126, 5};
        cache.pairs = {{"KestrelURL", "http://127.0.0.1:9/k"}, {"type", "1"}, {"KSPHPVerNo", "5"}};
        std::string text;
        ASSERT_EQ(kvwriters::ECS_OK, kvwriters::writeServerConfigCache(cache, text));
        write("serverConfig.sav", text);
        // Installed before the request is sent, so that its start is measured on the fake clock.
        kvtest::FakeOnlineClock clock(0);
        WebReportLog observer;
        config.RegisterObserver(&observer);
        int status = 99;
        config.SendGetServerConfig(status);
        config.Update();
        // One jump of the clock replaces the real wait. The next Update finds the time used up
        // and, within that same call, loads the cache and reports success.
        clock.set(18001);
        config.Update();
        EXPECT_EQ(std::vector<std::string>{"success 1 (null)"}, observer.reports);
        EXPECT_STREQ("http://127.0.0.1:9/k", KestrelSereverConfig::GetKestrelURL());
    }
}

} // namespace
