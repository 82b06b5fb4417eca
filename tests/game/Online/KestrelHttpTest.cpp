/*
 * Drives the HTTP client against a scripted loopback server and checks what it sends, when it
 * regards a reply as complete and what it leaves behind after an error or a cancel. A send call
 * queues the request, and the transfer then advances through repeated UpdateRequest calls, so the
 * tests step the client themselves. State, response pointer and length are read once the request
 * has ended, or between steps where progress is the subject. The client's second argument ends up
 * as the "v" parameter of the request.
 */
#include "Online/KestrelHttp.h"

#include "LoopbackServer.h"
#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kvtest::ScriptedHttpServer;

std::string urlOf(const ScriptedHttpServer& server, const char* path) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// Steps the request once a millisecond until it ends (at most 5 s).
void finish(KestrelHttp& http) {
    // Running out of steps is not reported here. A request that is still in progress shows in the
    // state or error check that follows the call.
    for (int i = 0; i < 5000 && http.IsInProgress(); ++i) {
        http.UpdateRequest();
        std::this_thread::sleep_for(1ms);
    }
}

// The header block is left open on purpose: each reply adds its own length or chunk header and the
// blank line that ends the block.
const std::string kHeader = "HTTP/1.1 200 OK\r\nServer: t\r\n";

// A delivered reply must be complete by its own account, either by the announced length or by the
// zero chunk. The HTTP status plays no part in this: a 500 page with a full body ends as done, and
// the caller has to judge its content.
TEST(KestrelHttpTest, RepliesEndByLengthOrLastChunkAndCutRepliesAreErrors) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        bool keepOpen;
        bool delivered;
        const char* body;
    } kCases[] = {
        // Finished by the length, while the server still holds the connection.
        {"length last header", {kHeader + "Content-Length: 5\r\n\r\n", "hello"}, true, true, "hello"},
        {"length in lower case", {kHeader + "content-length: 3\r\n\r\nabc"}, true, true, "abc"},
        {"empty body", {kHeader + "Content-Length: 0\r\n\r\n"}, true, true, ""},
        {"chunks 4+5+0", {kHeader + "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n", "5\r\nEFGHI\r\n0\r\n\r\n"}, false, true,
         "abcdEFGHI"},
        {"error page is a body", {"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail"}, false, true, "fail"},
        // Cut short: never a partial success.
        {"missing last chunk", {kHeader + "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n5\r\nEFGHI\r\n"}, false, false, ""},
        {"early close", {kHeader + "Content-Length: 10\r\n\r\nabcd"}, false, false, ""},
        {"negative length", {kHeader + "Content-Length: -5\r\n\r\nabcd"}, false, false, ""},
        {"length over the cap", {kHeader + "Content-Length: 2000000\r\n\r\nabcd"}, false, false, ""},
    };
    for (const auto& c : kCases) {
        // A new server and client for each case, so that no response or connection carries over.
        ScriptedHttpServer server({{c.pieces, c.keepOpen}});
        KestrelHttp http("127.0.0.1", "7", nullptr);
        ASSERT_EQ(http.sendByGet(urlOf(server, "/k.php").c_str(), "b=x"), 1);
        finish(http);
        if (c.delivered) {
            EXPECT_EQ(http.GetState(), KestrelHttp::E_STATE_DONE) << c.name;
            ASSERT_NE(http.GetResponse(), nullptr) << c.name;
            // Built from pointer and length, so a body that is too long or too short shows. The
            // empty body has a non-null response of length 0, which sets it apart from an error.
            EXPECT_EQ(std::string(http.GetResponse(), static_cast<size_t>(http.GetResponseLen())), c.body) << c.name;
            // The terminator lies outside the reported length and lets callers treat the body as a
            // C string.
            EXPECT_EQ(http.GetResponse()[http.GetResponseLen()], '\0') << c.name;
        } else {
            EXPECT_TRUE(http.IsErrorOccurred()) << c.name;
            // Bytes received before the failure are not exposed: after "abcd" of 10 announced
            // bytes the pointer is null and the length 0.
            EXPECT_EQ(http.GetResponse(), nullptr) << c.name;
            EXPECT_EQ(http.GetResponseLen(), 0) << c.name;
        }
    }
}

TEST(KestrelHttpTest, ABodyGrowingPastTheCapIsRefused) {
    std::vector<std::string> pieces = {kHeader + "Transfer-Encoding: chunked\r\n\r\n"};
    // 256 * 1024 is 0x40000, the chunk size written below. Four chunks make exactly 1048576 bytes,
    // the cap, and the fifth passes it. No total is announced, so the refusal has to come from
    // counting what arrives.
    const std::string chunk(256 * 1024, 'z');
    for (int i = 0; i < 5; ++i)
        pieces.push_back("40000\r\n" + chunk + "\r\n");
    pieces.push_back("0\r\n\r\n");
    ScriptedHttpServer server({{pieces, false}});
    KestrelHttp http("127.0.0.1", "7", nullptr);
    CGameLogCapture log;
    http.sendByGet(urlOf(server, "/big").c_str(), "b=x");
    finish(http);
    EXPECT_TRUE(http.IsErrorOccurred());
    EXPECT_TRUE(log.contains("the reply passes 1048576 bytes"));
}

TEST(KestrelHttpTest, GetSendsTheWholeUrlAndExactlyTheHostPart) {
    ScriptedHttpServer server({{{kHeader + "Content-Length: 2\r\n\r\nok"}, false}});
    KestrelHttp http("127.0.0.1", "1.2", nullptr);
    http.sendByGet(urlOf(server, "/svc/k.php").c_str(), "b=Zq3");
    finish(http);
    ASSERT_EQ(http.GetState(), KestrelHttp::E_STATE_DONE);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 matches only at the start, so this fixes the whole request line: the
    // query joined with "?", then "&v=" and the version.
    EXPECT_EQ(requests[0].rfind("GET /svc/k.php?b=Zq3&v=1.2 HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The line breaks on both sides make the match exact: a path or scheme left in the host value
    // would fail it.
    const std::string host = "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    EXPECT_NE(requests[0].find(host), std::string::npos) << requests[0];
    EXPECT_FALSE(http.IsSendByPost());
}

TEST(KestrelHttpTest, PlainHttpNeverLeavesTheMachineThroughAProxy) {
    // A proxy named by the environment would carry the clear text away.
    ScriptedHttpServer server({{{kHeader + "Content-Length: 2\r\n\r\nok"}, false}});
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
    KestrelHttp http("127.0.0.1", "1", nullptr);
    http.sendByGet(urlOf(server, "/a").c_str(), "b=x");
    finish(http);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    // The variables are already removed at this point. A failing ASSERT leaves the test at once
    // and would otherwise carry them into later tests.
    ASSERT_EQ(http.GetState(), KestrelHttp::E_STATE_DONE);
    EXPECT_STREQ(http.GetResponse(), "ok");
}

TEST(KestrelHttpTest, PostGoesOutInSlicesOfTwoKilobytesOnePerStep) {
    ScriptedHttpServer server({{{kHeader + "Content-Length: 1\r\n\r\n1"}, false}});
    KestrelHttp http("127.0.0.1", "9", nullptr);
    // 4996 bytes and "&v=9": a body of 5000.
    const std::string body = "b=" + std::string(4994, 'q');
    ASSERT_EQ(http.sendByPost(urlOf(server, "/p.php").c_str(), body.c_str()), 1);
    EXPECT_TRUE(http.IsSendByPost());
    std::vector<int> percentages;
    // Stepped here instead of through finish() because the percentage has to be compared around
    // each step.
    for (int i = 0; i < 5000 && http.IsInProgress(); ++i) {
        const int before = http.GetSendPercentage();
        http.UpdateRequest();
        if (http.GetSendPercentage() != before)
            percentages.push_back(http.GetSendPercentage());
        std::this_thread::sleep_for(1ms);
    }
    // The percentage is rounded down: 2048 of 5000 bytes is 40.96, 4096 is 81.92, and the last 904
    // bytes make it 100.
    EXPECT_EQ(percentages, (std::vector<int>{40, 81, 100}));
    ASSERT_EQ(http.GetState(), KestrelHttp::E_STATE_DONE);
    // The body (a login's carries the password) is not kept past its reply.
    EXPECT_FALSE(http.HoldsRequestBody());
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Content-Length: 5000\r\n"), std::string::npos);
    // The body is the last 5000 bytes of the request, with the version appended after the caller's
    // text.
    EXPECT_EQ(requests[0].substr(requests[0].size() - 5000), body + "&v=9");
}

TEST(KestrelHttpTest, ResponseLengthGrowsWhileALongReplyArrives) {
    const std::string body(6000, 'r');
    ScriptedHttpServer server(
        {{{kHeader + "Content-Length: 6000\r\n\r\n", body.substr(0, 2000), body.substr(2000, 2000), body.substr(4000)},
          false}});
    KestrelHttp http("127.0.0.1", "7", nullptr);
    http.sendByGet(urlOf(server, "/l").c_str(), "b=x");
    std::vector<int> lengths;
    for (int i = 0; i < 5000 && http.IsInProgress(); ++i) {
        http.UpdateRequest();
        // Sampled only while the request runs, since the length after the end is the full 6000 and
        // would prove no growth. Repeated values are skipped.
        if (http.IsInProgress() && http.GetResponseLen() > 0 &&
            (lengths.empty() || lengths.back() != http.GetResponseLen()))
            lengths.push_back(http.GetResponseLen());
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(http.GetResponseLen(), 6000);
    // How the pieces fall into steps depends on timing, so no exact lengths are expected, just two
    // or more different ones in rising order.
    ASSERT_GE(lengths.size(), 2u);
    for (size_t i = 1; i < lengths.size(); ++i)
        EXPECT_GT(lengths[i], lengths[i - 1]);
    EXPECT_LT(lengths.front(), 6000);
}

TEST(KestrelHttpTest, RefusedRequestsAndCancel) {
    KestrelHttp http("127.0.0.1", "7", nullptr);
    CGameLogCapture log;
    EXPECT_EQ(http.sendByGet(nullptr, "b=x"), 0);
    EXPECT_EQ(http.sendByPost("http://127.0.0.1/", nullptr), 0);
    // A null argument is turned down before the state is touched, so the client stays idle and no
    // error is raised.
    EXPECT_EQ(http.GetState(), KestrelHttp::E_STATE_IDLE) << "nothing changes";
    EXPECT_TRUE(log.contains("KestrelHttp::sendByGet() invalid parameters"));
    log.clear();

    // Ends at once, before any connection: too long, plain http to another
    // machine, another scheme.
    const std::string longQuery = "b=" + std::string(1000, 'a');
    // The two kv.example names that contain 127 are ordinary host names. A loopback test that
    // looked just at the beginning of the text would let them through.
    for (const std::string& url : {std::string("http://127.0.0.1:1/x"), std::string("http://kv.example/x"),
                                   std::string("http://127.kv.example/x"), std::string("http://127.0.0.1.kv.example/x"),
                                   std::string("ftp://127.0.0.1/x"), std::string("not a url")}) {
        http.sendByGet(url.c_str(), url == "http://127.0.0.1:1/x" ? longQuery.c_str() : "b=x");
        // No UpdateRequest was made, so the refusal has to happen inside the send call.
        EXPECT_TRUE(http.IsErrorOccurred()) << url;
    }
    EXPECT_TRUE(log.contains("the request is too long"));
    EXPECT_TRUE(log.contains("the address is refused"));

    // Cancel during a request, then a new request on the same client.
    ScriptedHttpServer server({{{kHeader + "Content-Length: 9\r\n\r\nslow"}, true},
                               {{kHeader + "Content-Length: 2\r\n\r\nok"}, false}});
    http.sendByGet(urlOf(server, "/a").c_str(), "b=x");
    // The first reply announces 9 bytes, sends 4 and keeps the connection open, so no number of
    // steps can complete it and the cancel meets a running request.
    for (int i = 0; i < 100; ++i) {
        http.UpdateRequest();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(http.IsInProgress());
    http.Cancel();
    EXPECT_EQ(http.GetState(), KestrelHttp::E_STATE_CANCELLED);
    EXPECT_EQ(http.GetResponse(), nullptr);
    http.sendByGet(urlOf(server, "/b").c_str(), "b=x");
    finish(http);
    ASSERT_EQ(http.GetState(), KestrelHttp::E_STATE_DONE);
    // Nothing of the cancelled "slow" may show up in the second response.
    EXPECT_STREQ(http.GetResponse(), "ok");
}

} // namespace
