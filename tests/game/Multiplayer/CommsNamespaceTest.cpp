// A local network of its own: network namespaces for a host and two
// clients on one bridge, and one namespace with nothing but loopback. Each
// device runs on a thread that has entered its namespace, on the real
// ports, and the clients find the host through the limited broadcast
// 255.255.255.255. Needs root; the namespaces are removed afterwards, also
// when the test fails. Every loop is bounded in frames and time.
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/MpManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace commsnamespacetest {

// Runs ip with these arguments, its output dropped; true when it succeeded.
bool runIp(const std::string& arguments) {
    const std::string command = "ip " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // system() gives a wait status and not the exit code. It is -1 when no child could be made,
    // and a shell ended by a signal has no exit code to read.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The namespaces and the bridge, removed with the object.
class CTestNetwork {
public:
    // The process id in the names keeps two runs at the same time apart. The first failed command
    // clears m_ok and the rest are skipped, but the object is still complete, so its destructor
    // removes whatever was made.
    explicit CTestNetwork(int endpoints) {
        const std::string tag = "kvmp" + std::to_string(getpid());
        m_bridge = tag + "br";
        // Names are noted before their namespaces are made, so a half-finished step is cleaned up
        // too. The bridge has to come first, because endpoint() counts from the entry after it.
        m_names.push_back(m_bridge);
        m_ok = runIp("netns add " + m_bridge) && runIp("-n " + m_bridge + " link add br0 type bridge") &&
               runIp("-n " + m_bridge + " link set br0 up");
        for (int i = 0; m_ok && i < endpoints; ++i) {
            const std::string name = tag + "e" + std::to_string(i);
            // Linux allows 15 characters for an interface name, so only the last five digits of
            // the process id are used. Process 1234567 gives kvv34567e0 for the first endpoint,
            // which is 10 characters.
            const std::string inside = "kvv" + std::to_string(getpid() % 100000) + "e" + std::to_string(i);
            const std::string outside = "kvp" + std::to_string(getpid() % 100000) + "e" + std::to_string(i);
            m_names.push_back(name);
            m_ok = runIp("netns add " + name) && runIp("link add " + inside + " type veth peer name " + outside);
            m_links.push_back(inside);
            // One end of the pair goes into the endpoint's namespace and the other onto the
            // bridge. Moving an interface takes it down and drops its addresses, so address and
            // state are set after the move. The limited broadcast lies outside the /24 network,
            // and the default route gives it a way out.
            m_ok = m_ok && runIp("link set " + inside + " netns " + name) &&
                   runIp("link set " + outside + " netns " + m_bridge) &&
                   runIp("-n " + m_bridge + " link set " + outside + " master br0 up") &&
                   runIp("-n " + name + " addr add 10.198.77." + std::to_string(i + 1) + "/24 dev " + inside) &&
                   runIp("-n " + name + " link set " + inside + " up") && runIp("-n " + name + " link set lo up") &&
                   runIp("-n " + name + " route add default dev " + inside);
        }
        m_lonely = tag + "lo";
        m_names.push_back(m_lonely);
        m_ok = m_ok && runIp("netns add " + m_lonely) && runIp("-n " + m_lonely + " link set lo up");
    }
    // Results are ignored, since names that were never made and links that have moved away simply
    // fail to be deleted.
    ~CTestNetwork() {
        // A veth pair left in this namespace by a failed move goes too.
        for (const std::string& link : m_links)
            runIp("link del " + link);
        for (const std::string& name : m_names)
            runIp("netns del " + name);
    }
    bool ok() const { return m_ok; }
    // Entry 0 is the bridge, so endpoint 0 is entry 1. The index is valid only when ok() is true,
    // because a failed build stops adding names.
    const std::string& endpoint(int i) const { return m_names[static_cast<size_t>(i) + 1]; }
    const std::string& lonely() const { return m_lonely; }

private:
    std::vector<std::string> m_names;
    std::vector<std::string> m_links;
    std::string m_bridge;
    std::string m_lonely;
    bool m_ok = false;
};

// Moves the calling thread into the namespace; its sockets then live there.
bool enterNamespace(const std::string& name) {
    const std::string path = "/var/run/netns/" + name;
    // Close-on-exec keeps the descriptor out of programs started by system().
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // setns changes the calling thread alone, so the main thread of the test stays where it was.
    // The thread also stays in the namespace after the descriptor is closed.
    const bool entered = setns(descriptor, CLONE_NEWNET) == 0;
    close(descriptor);
    return entered;
}

// Filled in by one thread and checked by the main thread after the join. A thread that gives up
// early leaves the defaults, and these fail the checks.
struct SResult {
    bool entered = false;
    bool wirelessUp = false;
    bool foundHost = false;
    bool joined = false;
    int connected = 0;
    char hostName[32] = {};
};

// 5000 frames with a sleep of 2 ms take at least 10 seconds. The deadline covers the case where
// the frames themselves are slow.
constexpr auto DEADLINE = std::chrono::seconds(15);
constexpr int MAX_FRAMES = 5000;

TEST(CommsNamespaceTest, ClientsOnABridgeFindTheHostByTheLimitedBroadcast) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make network namespaces";
    // Printing the version changes nothing, so this only asks whether ip can be run.
    if (!runIp("-V"))
        GTEST_SKIP() << "needs iproute2 (ip) to make network namespaces";
    constexpr int CLIENTS = 2;
    // Endpoint 0 is the host, endpoints 1 and 2 are the clients.
    CTestNetwork network(1 + CLIENTS);
    ASSERT_TRUE(network.ok()) << "could not build the test network";

    std::atomic<int> clientsDone{0};
    SResult host;
    SResult clients[CLIENTS];
    SResult lonely;
    const auto start = std::chrono::steady_clock::now();
    const auto inTime = [&] { return std::chrono::steady_clock::now() - start < DEADLINE; };

    std::thread hostThread([&] {
        // The namespace is entered before the manager exists, since a socket belongs to the
        // namespace its thread is in when it is made.
        host.entered = enterNamespace(network.endpoint(0));
        if (!host.entered) {
            clientsDone = CLIENTS;
            return;
        }
        host.wirelessUp = MpManager::MP_IsWLanEnabled();
        CMonotonicClock clock;
        MpManager manager(clock);
        manager.MP_StartServer(true);
        manager.GetComms()->SetLocalDeviceName("bridge-host");
        // The host goes on answering until both clients have finished, so the count below is taken
        // after their attempts to join.
        for (int f = 0; f < MAX_FRAMES && inTime() && clientsDone < CLIENTS; ++f) {
            manager.GetComms()->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        host.connected = manager.GetComms()->GetConnectedDevicesNo();
        manager.MP_EndCommunication();
    });
    std::vector<std::thread> clientThreads;
    for (int i = 0; i < CLIENTS; ++i) {
        // i is captured by value because the loop changes it while the threads run. Everything
        // else is captured by reference and outlives the threads, which are joined in this
        // function.
        clientThreads.emplace_back([&, i] {
            SResult& result = clients[i];
            result.entered = enterNamespace(network.endpoint(1 + i));
            if (result.entered) {
                result.wirelessUp = MpManager::MP_IsWLanEnabled();
                CMonotonicClock clock;
                MpManager manager(clock);
                manager.MP_StartClient(true);
                Comms& comms = *manager.GetComms();
                int joinedFrames = 0;
                // After joining, a client runs 100 more frames, at least 200 ms, so that the
                // transport can finish what the join started.
                for (int f = 0; f < MAX_FRAMES && inTime() && joinedFrames < 100; ++f) {
                    comms.update();
                    // Only device 0 is looked at. foundHost is set once, so there is a single
                    // attempt to connect, and if that fails the loop runs to its limits. Until the
                    // host is found, the search starts again every 200 frames.
                    if (!result.foundHost && comms.GetDevicesNo() > 0 &&
                        std::string(comms.GetDeviceDetails(0)->name) == "bridge-host") {
                        result.foundHost = true;
                        std::snprintf(result.hostName, sizeof result.hostName, "%s", comms.GetDeviceDetails(0)->name);
                        result.joined = comms.ConnectToServer_LocalWiFi(0);
                    } else if (!result.foundHost && f % 200 == 199) {
                        // The host may have started after this search.
                        comms.ResetDiscover();
                    }
                    if (result.joined)
                        ++joinedFrames;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                manager.MP_EndCommunication();
            }
            // Counted also when the namespace could not be entered, otherwise the host would wait
            // for its full time.
            ++clientsDone;
        });
    }
    std::thread lonelyThread([&] {
        lonely.entered = enterNamespace(network.lonely());
        lonely.wirelessUp = lonely.entered && MpManager::MP_IsWLanEnabled();
    });
    // All threads are joined before the first ASSERT, because an ASSERT returns from the test and
    // destroying a thread that is still joinable ends the process.
    hostThread.join();
    for (std::thread& thread : clientThreads)
        thread.join();
    lonelyThread.join();

    ASSERT_TRUE(host.entered);
    EXPECT_TRUE(host.wirelessUp) << "a namespace with a link up has a network";
    for (int i = 0; i < CLIENTS; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(clients[i].entered);
        EXPECT_TRUE(clients[i].wirelessUp);
        EXPECT_TRUE(clients[i].foundHost);
        EXPECT_STREQ("bridge-host", clients[i].hostName);
        EXPECT_TRUE(clients[i].joined);
    }
    EXPECT_EQ(CLIENTS, host.connected);
    // A thread that never entered also reports no network, so entering is required before the
    // answer counts.
    ASSERT_TRUE(lonely.entered);
    EXPECT_FALSE(lonely.wirelessUp) << "loopback alone is no network";
}

} // namespace commsnamespacetest
