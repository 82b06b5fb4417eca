// Web service replies from arbitrary bytes: the first byte picks the
// component that reads the rest as the reply to its request (server
// configuration, login, keep-alive, friend list, rankings, avatar record
// and avatar data).
#include "Online/KestrelApi.h"
#include "Online/KestrelLeaderBoard.h"
#include "Online/KestrelLogin.h"
#include "Online/KestrelSereverConfig.h"
#include "Online/KestrelUser.h"
#include "Online/KestrelUserFriend.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Hands the input to one web component's reply handler under a fixed request number, without
// making a request first. The components are built on first use and kept for the whole run, so
// what one reply leaves in them can meet the next; the configuration is reset before each of its
// replies. On success the sink reads every byte it is told about, so a length reaching past the
// reply shows up under a memory sanitizer. Seeds and inputs share one layout: a selector letter,
// then the reply text.
class Sink : public KestrelObserver {
public:
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int, char* rest, int length) override {
        // The rest must stay inside the reply.
        for (int i = 0; rest && i < length; ++i)
            sum += static_cast<unsigned char>(rest[i]);
    }
    void OnRequestFailure(int, int) override {}
    // Gives the byte reads a visible result; being unsigned, it may wrap without harm to the run.
    unsigned sum = 0;
};

struct SComponents {
    // Members are destroyed in reverse order, so the sink, declared first, goes after the
    // components.
    Sink sink;
    std::unique_ptr<KestrelSereverConfig> config;
    std::unique_ptr<KestrelLogin> login;
    std::unique_ptr<KestrelUserFriend> friends;
    std::unique_ptr<KestrelLeaderBoard> board;
    std::unique_ptr<KestrelUser> user;
};

SComponents& components() {
    static SComponents all = [] {
        SComponents made;
        // The configuration's cache goes to a folder of its own.
        static char folder[] = "/tmp/kv-fuzz-web-XXXXXX";
        // mkdtemp fills in the trailing letters of the array itself, which is why it must be
        // writable. The folders are set before the configuration is built, and only if the new
        // folder exists.
        if (mkdtemp(folder))
            KS_API_SetFolders(folder, folder);
        KestrelSereverConfig::SetEndpoint("http://127.0.0.1:9/ope/ServerConfig.php");
        made.config = std::make_unique<KestrelSereverConfig>("1.0");
        made.login = std::make_unique<KestrelLogin>();
        made.friends = std::make_unique<KestrelUserFriend>();
        made.board = std::make_unique<KestrelLeaderBoard>();
        made.user = std::make_unique<KestrelUser>();
        made.config->RegisterObserver(&made.sink);
        made.login->RegisterObserver(&made.sink);
        made.friends->RegisterObserver(&made.sink);
        return made;
    }();
    return all;
}

// Prepends the selector: 'k' with "f|16|" starts the seed as "kf|16|", and the handler then gets
// the text from the second byte on.
void seed(const char* name, char which, const std::string& reply) {
    const std::string data = which + reply;
    kvfuzz::writeSeed(name, data.data(), data.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    seed("config.txt", 'c', "f|1|r|s|configured|1|KestrelURL|http://127.0.0.1:9/k|type|1|KSPHPVerNo|5|");
    // The error form of a configuration reply, with e where the first seed has s.
    seed("config-old.txt", 'c', "f|1|r|e|101|min|2.0|latest|");
    seed("login.txt", 'l', "f|15|r|s|u|abc|t|3|un|1001|n|alice|");
    seed("keepalive.txt", 'k', "f|16|r|s|t|4|");
    seed("friends.txt", 'f', "f|61|r|s|c|3|l|1^bob^FR^4.5,1,7^0^2^^0^EN^k^t|2^eve|");
    // This text and the next carry 112 and 113, while the board's handler is called with 612 and
    // 613.
    seed("ranking.txt", 'r', "g|112|r|s|y|12|x|FR|1620|30|18|1580|2|1|1|ann|FR|1700|40|30|");
    seed("around.txt", 'a', "g|113|r|s|5|eve|FR|1400|3|1|");
    seed("avatar-record.txt", 'p', "f|70|r|s|n|bob|d|k7|t|2026|");
    seed("avatar-data.txt", 'd', "f|101|r|s|n|bob|iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAA|");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    SComponents& all = components();
    // Points into the fuzzer's buffer, which has no terminating zero, so the length must go with
    // it. An input of one byte gives an empty reply.
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    switch (data[0]) {
    case 'c':
        // Static state outlives an input; resetting it lets each configuration reply start afresh.
        KestrelSereverConfig::Reset();
        all.config->HandleReply(1, text, length);
        break;
    case 'l':
        all.login->HandleReply(15, text, length);
        break;
    case 'k':
        all.login->HandleReply(16, text, length);
        break;
    case 'r':
        all.board->HandleReply(612, text, length);
        break;
    case 'a':
        all.board->HandleReply(613, text, length);
        break;
    case 'p':
        all.user->HandleReply(70, text, length);
        break;
    case 'd':
        all.user->HandleReply(101, text, length);
        break;
    // Takes 'f' and every byte without a case of its own, so no selector is wasted. The same text
    // goes through the component and then directly through the static list parser.
    default:
        all.friends->HandleReply(61, text, length);
        KestrelUserFriend::ParseFriendsList(text, length);
        break;
    }
    return 0;
}
