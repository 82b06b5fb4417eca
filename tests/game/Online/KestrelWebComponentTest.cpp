// The web components' common request and reply handling against scripted
// loopback replies: the envelope, the function id check, the time limit on
// GET and POST under a fake clock, the one-deep queue and the masked trace.
#include "Online/KestrelApi.h"
#include "Online/KestrelHttp.h"
#include "Online/KestrelWebComponent.h"
#include "Online/SSEncDec.h"

#include "FakeClock.h"
#include "LoopbackServer.h"
#include "WebObserver.h"
#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvtest::WebReportLog;
using kvtest::ScriptedHttpServer;

// Ready to send as soon as it is built: the endpoint, the script version and the HTTP object are
// all set up in the constructor, so a test needs only the port of its loopback server.
class WebTestComponent : public KestrelWebComponent {
public:
    WebTestComponent(int port, const char* version = "1") {
        SetEndpoint("http://127.0.0.1:" + std::to_string(port) + "/ope/Kestrel.php");
        m_scriptVersion = version;
        CreateHttp(version);
    }
};

// Content-Length is worked out from the body, so an empty body gives a complete reply of length 0
// rather than a broken one. Connection: close fits tests where every request has its own scripted
// reply.
ScriptedHttpServer::SReply webReply(const std::string& body) {
    return {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
             body}};
}

// Updates until the component is idle (at most 5 s of real time).
void finishWeb(KestrelWebComponent& component) {
    // Running out of turns is not reported here. A caller that depends on completion has to check
    // IsInProgress() or the observer's reports itself.
    for (int i = 0; i < 5000 && component.IsInProgress(); ++i) {
        component.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Each row pairs a request with a raw reply. After "r|s|" the rest is passed on untouched, and a
// "g" id is reported with 500 added, so g|101 becomes 601. After "r|e" only the code is reported:
// "101|min|2" gives 101, and a missing code gives 0. A reply whose envelope or id does not match
// becomes "network".
TEST(KestrelWebComponent, ReplyEnvelopesReachTheObserver) {
    const struct {
        const char* request;
        const char* body;
        const char* report; // null: no report at all
    } kCases[] = {
        {"f|15|i|7|u||", "f|15|r|s", "success 15 "},
        {"f|15|i|7|u||", "f|15|r|s|u|abc|t|9|", "success 15 u|abc|t|9|"},
        {"g|101|i|7|u||", "g|101|r|s|x", "success 601 x"},
        {"f|1|i|7|v|1|", "f|1|r|e|101|min|2", "failure 1 101"},
        {"f|1|i|7|v|1|", "f|1|r|e", "failure 1 0"},
        {"f|15|i|7|u||", "f|15|r|x|", nullptr},
        {"f|15|i|7|u||", "h|15|r|s", "network"},
        {"f|15|i|7|u||", "f|15|q|s", "network"},
        {"f|15|i|7|u||", "f||r|s", "network"},
        // A reply naming another function is not this request's answer.
        {"f|15|i|7|u||", "f|16|r|s", "network"},
        {"g|101|i|7|u||", "f|101|r|s", "network"},
        {"f|15|i|7|u||", "", "network"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.body);
        ScriptedHttpServer server({webReply(c.body)});
        WebTestComponent component(server.port());
        WebReportLog observer;
        component.RegisterObserver(&observer);
        ASSERT_EQ(1, component.SendByGet(c.request));
        finishWeb(component);
        // Checked before the reports, because a row that expects none would otherwise also pass
        // with a request that is still running.
        ASSERT_FALSE(component.IsInProgress());
        if (c.report) {
            // The count matters as much as the text: a reply reported twice would fail here.
            ASSERT_EQ(1u, observer.reports.size());
            EXPECT_EQ(c.report, observer.reports[0]);
        } else {
            EXPECT_TRUE(observer.reports.empty());
        }
    }
}

// The same request is sent both ways. GET carries the blob and version in the query string, POST
// carries the same pair in the body.
TEST(KestrelWebComponent, TheRequestTravelsEncodedWithTheScriptVersion) {
    ScriptedHttpServer server({webReply("f|61|r|s|"), webReply("f|61|r|s|")});
    WebTestComponent component(server.port(), "3");
    WebReportLog observer;
    component.RegisterObserver(&observer);
    const char* text = "f|61|i|7|u|abc|a|0|c|0|";
    component.SendByGet(text);
    finishWeb(component);
    component.SendByPost(text);
    finishWeb(component);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(2u, requests.size());
    // The expected blob comes from the same encoder the component is meant to use, so this test
    // fixes where the blob travels, not how it is encoded.
    const std::string blob = "b=" + SSEncDec_String2Blob(text);
    // A find result of 0 means the request starts with this line, not merely that it contains it.
    EXPECT_EQ(0u, requests[0].find("GET /ope/Kestrel.php?" + blob + "&v=3 HTTP/1.1"));
    EXPECT_EQ(0u, requests[1].find("POST /ope/Kestrel.php"));
    EXPECT_NE(std::string::npos, requests[1].find("\r\n\r\n" + blob + "&v=3"));
    EXPECT_EQ(2u, observer.reports.size());
}

// The limit is strict. With a start at 1000, the request is still alive at 19000 and times out at
// 19001, for GET and POST alike.
TEST(KestrelWebComponent, GetAndPostTimeOutAfterMoreThan18Seconds) {
    const struct {
        bool post;
        const char* request;
        const char* report;
    } kCases[] = {
        {false, "f|15|i|7|u||", "timeout 15"},
        {true, "g|112|i|7|u||", "timeout 112"},
        // The time-out names the number the request carried, not 601.
        {false, "g|101|i|7|u||", "timeout 101"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        // No reply text and an open connection leave the request unanswered, so that only the
        // clock can end it.
        ScriptedHttpServer::SReply silent;
        silent.keepOpen = true;
        ScriptedHttpServer server({silent}, 3000);
        // Set before the send, so that the request's start time is read as 1000.
        kvtest::FakeOnlineClock clock(1000);
        WebTestComponent component(server.port());
        WebReportLog observer;
        component.RegisterObserver(&observer);
        ASSERT_EQ(1, c.post ? component.SendByPost(c.request) : component.SendByGet(c.request));
        // Gives the loopback connection about 100 ms of real time to carry the request while the
        // fake clock stands still.
        for (int i = 0; i < 50; ++i) {
            component.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        clock.set(1000 + 18000);
        component.Update();
        EXPECT_TRUE(component.IsInProgress());
        EXPECT_TRUE(observer.reports.empty());
        clock.set(1000 + 18001);
        component.Update();
        EXPECT_FALSE(component.IsInProgress());
        ASSERT_EQ(1u, observer.reports.size());
        EXPECT_EQ(c.report, observer.reports[0]);
    }
}

// The start lies 1000 ms below the largest int, so the deadline falls on the negative side. A
// plain comparison of now against start plus limit would go wrong here.
TEST(KestrelWebComponent, TheTimeLimitHoldsAcrossTheClockWrapping) {
    ScriptedHttpServer::SReply silent;
    silent.keepOpen = true;
    ScriptedHttpServer server({silent}, 3000);
    kvtest::FakeOnlineClock clock(2147483647 - 1000);
    WebTestComponent component(server.port());
    WebReportLog observer;
    component.RegisterObserver(&observer);
    component.SendByGet("f|16|i|7|u||");
    // 1000 ms reach the largest int, one more wraps to the smallest, and 16999 follow: 18000 in
    // all, which is still within the limit.
    clock.set(-2147483647 - 1 + 16999); // 18,000 ms later
    component.Update();
    EXPECT_TRUE(observer.reports.empty());
    clock.set(-2147483647 - 1 + 17000);
    component.Update();
    EXPECT_EQ(std::vector<std::string>{"timeout 16"}, observer.reports);
}

TEST(KestrelWebComponent, OneRequestWaitsBehindTheOneInFlightAndAThirdIsRefused) {
    ScriptedHttpServer server({webReply("f|97|r|s|"), webReply("f|61|r|s|list")});
    WebTestComponent component(server.port());
    WebReportLog observer;
    component.RegisterObserver(&observer);
    ASSERT_EQ(1, component.SendByGet("f|97|i|7|u|x|a|2|"));
    ASSERT_EQ(1, component.SendByGet("f|61|i|7|u|x|a|0|c|0|"));
    EXPECT_TRUE(component.HasQueuedRequest());
    // No update runs between the three sends, so the first is still in flight and the second still
    // waiting when this one is refused.
    EXPECT_EQ(0, component.SendByGet("f|59|i|7|u|x|n|bob|"));
    // The waiting request starts as the first one's reply is reported.
    finishWeb(component);
    EXPECT_FALSE(component.HasQueuedRequest());
    // Two requests at the server show that the refused one was dropped, not kept for later.
    EXPECT_EQ(2u, server.requests().size());
    EXPECT_EQ((std::vector<std::string>{"success 97 ", "success 61 list"}), observer.reports);
}

TEST(KestrelWebComponent, RefusedSendsStartNothing) {
    ScriptedHttpServer server({}, 100);
    WebTestComponent component(server.port(), "123456789012345678901234567"); // 27 characters
    EXPECT_EQ(0, component.SendByPost("f|612|i|7|u||"));
    EXPECT_EQ(0, component.SendByGet("x|15|"));
    EXPECT_EQ(0, component.SendByGet(nullptr));
    // Five characters of prefix and 4091 of filler make a request of 4096 characters.
    EXPECT_EQ(0, component.SendByGet(("f|15|" + std::string(4091, 'a')).c_str()));
    EXPECT_FALSE(component.IsInProgress());
    WebTestComponent shortVersion(server.port(), "12345678901234567890123456");
    // One character less in the version and the send is accepted. The 1 means only that the
    // request was taken on; its outcome is not awaited.
    EXPECT_EQ(1, shortVersion.SendByPost("g|112|i|7|u||"));
}

TEST(KestrelWebComponent, TracesMaskUserIdPasswordAndTokenAndNeverTheBlob) {
    // The mask has a fixed width, so it does not give away the length of the value. Keys are
    // matched whole: "un" keeps its value although it begins with "u".
    EXPECT_EQ("f|15|i|7|u|***|p|***|un|1|t|***|", KestrelWebComponent::Redact("f|15|i|7|u|bob|p|hunter2|un|1|t|55|"));
    EXPECT_EQ("f|1|i|7|v|1.0|", KestrelWebComponent::Redact("f|1|i|7|v|1.0|"));

    ScriptedHttpServer server({webReply("f|15|r|s|u|uid-77|t|123|")});
    WebTestComponent component(server.port());
    WebReportLog observer;
    component.RegisterObserver(&observer);
    const char* text = "f|15|i|7|u|bob|p|hunter2|";
    // Capturing starts before the send, so the traces of both the request and the reply are
    // covered.
    CGameLogCapture log;
    component.SendByGet(text);
    finishWeb(component);
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("uid-77"));
    // The blob is the same text in encoded form, password included, so it must stay out of the log
    // too.
    EXPECT_FALSE(log.contains(SSEncDec_String2Blob(text).c_str()));
    // Shows that traces were captured at all; with an empty log the three checks above would pass
    // without proving anything.
    EXPECT_TRUE(log.contains("query length"));
}

} // namespace
