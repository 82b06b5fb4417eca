// The lockstep: the turn window and the turn delay as tables, then whole
// sessions of a host and up to three clients on the in-process network
// (seeded loss, duplication, reordering, delay, one fake clock), each device
// with a small match of its own that runs its commands by their execution
// time and folds them into its state, driven tick by tick the way the
// match's multiplayer tick drives the manager.
#include "CommsTestSupport.h"

#include "Multiplayer/CTurnWindow.h"
#include "Multiplayer/RTSMpManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace lockstep {

using namespace mptest;
using quarn::s32;
using quarn::u32;
using quarn::u64;
using quarn::u8;

constexpr int TICK = RTSMpManager::TICK_MS;
constexpr int TURN = RTSMpManager::TURN_MS;
// Device i of a session gets HOST_ADDRESS + i, which is how open finds the peer that belongs to a
// device slot.
constexpr quarn::u32 HOST_ADDRESS = 0x0A000101u;

// --- Tables ---------------------------------------------------------------------

TEST(LockstepTurnWindowTest, BaseFollowsTheUnbrokenRunOfAcknowledgedTurns) {
    struct SCase {
        const char* what;
        std::vector<s32> turns;
        s32 base;
        s32 highest;
        std::vector<s32> held;    // acknowledged
        std::vector<s32> missing; // not acknowledged
        CTurnWindow::E_ACK last;
    };
    // The window holds 256 entries from the base on, so with base 0 turn 255 can still be marked
    // and 256 cannot, though the highest turn moves in both cases. Filling a gap carries the base
    // over the whole run behind it: after 0, 1, 3 it stands at 1, and turn 2 takes it to 3 in one
    // step.
    const SCase cases[] = {
        {"nothing yet", {}, 0, 0, {}, {0, 1}, CTurnWindow::ACK_NEW},
        {"turn 0 marks entry 0, the base stays", {0}, 0, 0, {0}, {1}, CTurnWindow::ACK_NEW},
        {"0..2 shift the base to 2", {0, 1, 2}, 2, 2, {0, 1, 2}, {3}, CTurnWindow::ACK_NEW},
        {"a gap holds the base", {0, 1, 3}, 1, 3, {0, 1, 3}, {2, 4}, CTurnWindow::ACK_NEW},
        {"the gap filled", {0, 1, 3, 2}, 3, 3, {2, 3}, {4}, CTurnWindow::ACK_NEW},
        {"out of order, then whole", {4, 2, 0, 3, 1}, 4, 4, {0, 4}, {5}, CTurnWindow::ACK_NEW},
        {"twice", {0, 1, 1}, 1, 1, {1}, {2}, CTurnWindow::ACK_TWICE},
        {"below the base changes nothing", {0, 1, 2, 0}, 2, 2, {2}, {3}, CTurnWindow::ACK_BELOW_BASE},
        {"255 beyond the base is the last entry", {0, 255}, 0, 255, {255}, {254}, CTurnWindow::ACK_NEW},
        {"256 beyond the base is ignored", {0, 256}, 0, 256, {0}, {256}, CTurnWindow::ACK_BEYOND_WINDOW},
        {"far beyond is ignored", {0x7FFFFFF0}, 0, 0x7FFFFFF0, {}, {0x7FFFFFF0}, CTurnWindow::ACK_BEYOND_WINDOW},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTurnWindow window;
        CTurnWindow::E_ACK last = CTurnWindow::ACK_NEW;
        // Only the result of the last turn is compared; a row without turns keeps the ACK_NEW set
        // above.
        for (s32 turn : c.turns)
            last = window.Acknowledge(turn, true);
        EXPECT_EQ(c.base, window.GetBase());
        EXPECT_EQ(c.highest, window.GetHighest());
        EXPECT_EQ(c.last, last);
        for (s32 turn : c.held)
            EXPECT_TRUE(window.IsAcknowledged(turn)) << turn;
        for (s32 turn : c.missing)
            EXPECT_FALSE(window.IsAcknowledged(turn)) << turn;
    }
    // The window slides: 600 turns in order keep the base on the last.
    CTurnWindow window;
    // 600 turns are more than twice the 256 entries, so the check of turn 600 would catch an entry
    // still marked by an older turn.
    for (s32 turn = 0; turn < 600; ++turn)
        window.Acknowledge(turn, true);
    EXPECT_EQ(599, window.GetBase());
    EXPECT_FALSE(window.IsAcknowledged(600));
    // A host's record keeps only the highest turn.
    CTurnWindow host;
    host.Acknowledge(7, false);
    host.Acknowledge(3, false);
    EXPECT_EQ(7, host.GetHighest());
    EXPECT_EQ(0, host.GetBase());
    EXPECT_FALSE(host.IsAcknowledged(0));
}

TEST(LockstepTurnDelayTest, DelayFollowsHalfTheRoundTrip) {
    struct SCase {
        s32 roundTrip;
        bool local;
        int delay;
    };
    // The rows fit half the round trip counted in turns of 264 ms. Local games round down and add
    // 2: 1056 ms is 528 one way, 2 turns, so 4. Online games round to the nearest and add 1: 792
    // ms is 396 one way, 1.5 turns, rounded to 2, so 3. A negative round trip gives the same delay
    // as zero.
    const SCase cases[] = {
        {0, true, 2},      {527, true, 2},    {528, true, 3},   {1055, true, 3},  {1056, true, 4},
        {0, false, 1},     {263, false, 1},   {264, false, 2},  {791, false, 2},  {792, false, 3},
        {-5, false, 1},    {40000, true, 77},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.delay, RTSMpManager::TurnDelayFor(c.roundTrip, c.local))
            << c.roundTrip << (c.local ? " local" : " online");
}

// --- A small match --------------------------------------------------------------

// A command record of the small match: player, execution time, value.
Bytes record(int player, u32 time, u32 value) {
    // Nine bytes in all: the player in one, then time and value with the high byte first.
    // ReceiveCommand refuses other lengths and reads the numbers at offsets 1 and 5.
    Bytes bytes{static_cast<u8>(player)};
    for (u32 v : {time, value})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<u8>(v >> shift));
    return bytes;
}

// Each byte is widened to u32 before it is shifted; as a plain int, a byte of 0x80 or more shifted
// by 24 would not fit.
u32 readU32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }

// A match reduced to what lockstep needs. The manager calls the ILockstepMatch methods, while the
// session calls simulate and moves tick. Commands enter pending through give or ReceiveCommand and
// leave it in simulate once their time has come. The state folds in commands and ticks, so a
// device that ran something else, or ran it at another tick, shows a different hash. mp must be
// set before commands are given.
class CToyMatch : public ILockstepMatch {
public:
    struct SCommand {
        u32 time;
        int player;
        u64 sequence;
        u32 value;
    };
    struct SRun {
        int tick;
        int player;
        u32 value;
        bool operator==(const SRun& o) const { return tick == o.tick && player == o.player && value == o.value; }
    };

    int GetTickCount() const override { return tick; }
    // Only notes the request. The session clears held before each attempt, and when it is set
    // neither simulates nor counts the tick, so the same tick is tried again in the next attempt.
    void TakeBackTick() override { held = true; }
    bool ReceiveCommand(const u8* bytes, int length, int senderPlayerId, u32 stamp, Bytes& relay,
                        SReceived& received) override {
        if (length != 9)
            return false;
        const int player = bytes[0];
        u32 time = readU32(bytes + 1);
        const u32 value = readU32(bytes + 5);
        received.playerId = player;
        received.name = "toy";
        // Noted before the ownership check, so a refused command still leaves its sender here. The
        // test of forged commands relies on that.
        senders.push_back(senderPlayerId);
        // A sender below 0 skips this check. Otherwise the player in the record must be the
        // sender: player 2 cannot give a command for player 1. Returning here leaves relay and
        // pending untouched.
        if (senderPlayerId >= 0 && player != senderPlayerId)
            return false;
        // A stamp above 0 replaces the record's own time, and relay gets the record rebuilt with
        // it, so whoever receives the relayed bytes queues the same time as this device. With
        // stamp 0 the time in the record counts and relay is left as it was.
        if (stamp > 0) {
            time = stamp;
            relay = record(player, time, value);
        }
        queue(player, time, value, false);
        return true;
    }
    s32 GetSeed() const override { return seed; }
    void SetSeed(s32 value) override { seed = value; }
    void PlayerQuit(int playerId) override { quit.push_back(playerId); }
    u64 StateHash() const override { return state; }
    std::string StateDump() const override { return "state " + std::to_string(state) + "\n"; }

    // What the commander does with a command from the network: a late one is flagged.
    void queue(int player, u32 time, u32 value, bool local) {
        // One tick of grace is given: at tick 40 the bound is 39 * 66 = 2574 ms, so a time of 100
        // is late. The signed comparison matters at tick 0, where the bound is -66. A late command
        // is still queued and runs at the next simulated tick, so the flag is what tells that the
        // devices may have parted.
        if (!local && static_cast<int>(time) < (tick - 1) * TICK) {
            mp->RecordLateCommand(time, tick * TICK, "toy");
            mp->SetLateCommandFlag();
        }
        pending.push_back(SCommand{time, player, sequence++, value});
    }
    // The local player's command, as the commander stamps or forwards it.
    void give(int player, u32 value) {
        // While stalled, input is thrown away and not kept for later, so the number of commands
        // given can exceed the number that run.
        if (mp->IsStalled())
            return;
        if (mp->IsServer()) {
            // At tick 0 with a delay of 2 this is 3 * 264 + 65 = 857 ms. simulate takes times up
            // to 793 at tick 11 and up to 859 at tick 12, so the command runs at tick 12, the
            // first of turn 3. Without the 65 the time would be 792 and the command would run one
            // tick early, in turn 2.
            const u32 time = static_cast<u32>((mp->GetTurnDelay() + tick / 4 + 1) * TURN + 65);
            queue(player, time, value, true);
            const Bytes r = record(player, time, value);
            mp->MP_AddCommandBytes(r.data(), static_cast<int>(r.size()));
        } else {
            // A client sends time 0 and queues nothing itself. Its own command runs here only when
            // it comes back from the host with a stamp, which keeps the client from running it
            // ahead of the others.
            const Bytes r = record(player, 0, value);
            mp->MP_AddCommandBytes(r.data(), static_cast<int>(r.size()));
        }
    }
    void simulate() {
        const u32 now = static_cast<u32>(TICK * (tick + 1) + 1);
        // Time comes first and the player second, so commands of different players for one moment
        // run in the same order on each device, whichever arrived first. The sequence is a local
        // arrival number: it decides only between commands of one player with the same time, and
        // these must arrive in the same order everywhere.
        std::stable_sort(pending.begin(), pending.end(), [](const SCommand& a, const SCommand& b) {
            return std::make_tuple(a.time, a.player, a.sequence) < std::make_tuple(b.time, b.player, b.sequence);
        });
        size_t due = 0;
        while (due < pending.size() && pending[due].time <= now) {
            const SCommand& c = pending[due++];
            // Multiplying after each xor makes the order of commands count, not just their sum.
            // The player is shifted above the 32 bits of the value, so the two cannot cancel each
            // other.
            state = (state ^ (u64(c.player) << 40 ^ c.value)) * 1099511628211ull;
            runs.push_back(SRun{tick, c.player, c.value});
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(due));
        // The tick goes in as well, so the state changes even when no command was due.
        state = (state ^ static_cast<u64>(tick)) * 1099511628211ull;
    }

    RTSMpManager* mp = nullptr;
    int tick = 0;
    bool held = false;
    u64 state = 14695981039346656037ull;
    u64 sequence = 0;
    std::vector<SCommand> pending;
    std::vector<SRun> runs;
    std::vector<int> senders;
    std::vector<int> quit;
    s32 seed = 0;
    // The state after the last tick of each turn, keyed by turn number; step fills it and
    // agreedTurns compares it between devices.
    std::map<int, u64> turnHashes;
};

// --- A session ------------------------------------------------------------------

struct SPeer {
    // The manager is built from clock and sockets, so these must stay declared before it. The
    // manager and the match then hold each other's addresses, so a peer must stay where it was
    // built; the session keeps peers behind unique_ptr, and growing the vector does not move them.
    SPeer(const CFakeClock& base, quarn::u32 offset, CImpairedNetwork& network, quarn::u32 address)
        : clock(base, offset), sockets(network, address), manager(clock, &sockets), address(address) {
        match.mp = &manager;
        manager.SetMatch(&match);
    }
    COffsetClock clock;
    CNetworkSockets sockets;
    RTSMpManager manager;
    CToyMatch match;
    quarn::u32 address;
    bool started = false;
    // Not stepped while frozen (a device that stopped for a while).
    bool frozen = false;
    // How the match ended: 0 on, else the connection-lost reason.
    int ended = 0;
    int fastForwardFrames = 0;
    int heldTicks = 0;
    Comms& comms() { return *manager.GetComms(); }
    int playerId() const { return manager.GetLocalPlayerId(); }
};

enum { ENDED_PEER = 4, ENDED_OUT_OF_SYNC = 9 };

// Devices share one clock and one network. The network refers to the clock and the peers refer to
// both, so the order of these members matters: destruction runs backwards and takes the peers down
// first.
struct SLockstepSession {
    CFakeClock time;
    CImpairedNetwork network;
    std::vector<std::unique_ptr<SPeer>> peers;
    std::string folder;

    explicit SLockstepSession(SImpairment impairment = SImpairment(), unsigned seed = 11)
        : network(time, impairment, seed) {}
    // The folder is set only after mkdtemp succeeded, so a session that never asked for dumps, or
    // failed to get a folder, deletes nothing.
    ~SLockstepSession() {
        if (!folder.empty())
            std::system(("rm -rf " + folder).c_str());
    }

    SPeer& host() { return *peers[0]; }
    SPeer& client(size_t i = 1) { return *peers[i]; }

    // The clock moves once and then each transport is updated, so the devices act on the same
    // instant. A peer whose manager has no transport yet is skipped.
    void transportFrame(quarn::u32 ms) {
        time.time += ms;
        for (auto& peer : peers)
            if (peer->manager.GetComms())
                peer->comms().update();
    }

    // Host and clients joined, the players seated, every device started.
    void open(size_t devices, bool fastLinks = false) {
        // A failing ASSERT returns from open only, not from the test that called it, which is why
        // callers check HasFatalFailure right afterwards.
        time.time = 200000;
        for (size_t i = 0; i < devices; ++i) {
            // Offsets of 7919 ms keep the device clocks apart: at 200000 the first client reads
            // 207919. Code that compared times of two devices directly would go wrong here.
            peers.emplace_back(new SPeer(time, static_cast<u32>(i * 7919), network, HOST_ADDRESS + static_cast<u32>(i)));
            peers.back()->manager.SetLoadingParameters(3, 5);
        }
        ASSERT_TRUE(host().manager.MP_StartServer(true));
        for (size_t i = 1; i < devices; ++i)
            ASSERT_TRUE(peers[i]->manager.MP_StartClient(true));
        for (auto& peer : peers)
            peer->comms().SetLogPriority(Comms::LOG_ERROR + 1);
        // 1.6 seconds of traffic pass before the clients connect, and 2.4 seconds more before the
        // host's device count is checked.
        for (int f = 0; f < 100; ++f)
            transportFrame(16);
        for (size_t i = 1; i < devices; ++i)
            ASSERT_TRUE(peers[i]->comms().ConnectToServer_LocalWiFi(0));
        for (int f = 0; f < 150; ++f)
            transportFrame(16);
        ASSERT_EQ(static_cast<int>(devices) - 1, host().comms().GetConnectedDevicesNo());
        const u8 choices[5] = {0, 0, 0, 0, 0};
        host().manager.MP_AddPlayerDetails("host", 0, 1, choices);
        host().manager.SetLocalPlayerId(1);
        // The host is player 1 on device 0, so clients become players 2, 3 and so on in the order
        // of the host's device slots. That need not be the order of peers, so the peer that gets
        // the player id is found by its address.
        int player = 2;
        for (int d = 1; d < mp::DEVICE_SLOTS; ++d) {
            const SDeviceDetails* details = host().comms().GetDeviceDetails(d);
            if (!details || !host().comms().IsDeviceConnected(d))
                continue;
            host().manager.MP_AddPlayerDetails(details->name, d, player, choices);
            for (size_t i = 1; i < devices; ++i)
                if (details->address.address == peers[i]->address)
                    peers[i]->manager.SetLocalPlayerId(player);
            ++player;
        }
        // Every client holds the host's table, as the start of loading hands it.
        for (size_t i = 1; i < devices; ++i)
            for (int r = 0; r < MpManager::MAX_PLAYERS; ++r) {
                const mpmsg::SPlayerRecord& rec = host().manager.GetPlayer(r).record;
                if (rec.state != mpmsg::SPlayerRecord::STATE_FREE)
                    peers[i]->manager.MP_AddPlayerDetails(rec.name, rec.device, static_cast<signed char>(rec.playerId),
                                                          choices);
            }
        for (auto& peer : peers)
            peer->comms().EnterGame();
        if (fastLinks)
            network.delayTo.clear();
        // Set on the host alone and before the players are synchronised, so a client that ends up
        // with 1234 got it over the network.
        host().match.seed = 1234;
        bool all = false;
        // At most 3000 frames of 16 ms, which is 48 seconds. MP_SyncPlayers is asked once a frame
        // until it says yes; started keeps a device that is ready from being asked again while
        // others are still waiting.
        for (int f = 0; f < 3000 && !all; ++f) {
            transportFrame(16);
            all = true;
            for (auto& peer : peers) {
                if (!peer->started && peer->manager.MP_SyncPlayers())
                    peer->started = true;
                all = all && peer->started;
            }
        }
        ASSERT_TRUE(all) << "every device started";
    }

    void useDumpFolder() {
        // mkdtemp writes the final name over the six X, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kv_lockstepXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        folder = name;
        for (auto& peer : peers)
            peer->manager.SetDumpFolder(folder);
    }

    // One tick attempt of a device, as the match's multiplayer tick runs it.
    void step(SPeer& peer) {
        // The order matters: messages are handled before it is decided whether the tick may run,
        // commands are sent after it was simulated, and the tick is counted last, so sending still
        // sees the tick just run.
        RTSMpManager& mp = peer.manager;
        CToyMatch& match = peer.match;
        match.held = false;
        mp.HandleIncomingMessages();
        if (mp.IsOutOfSync()) {
            peer.ended = ENDED_OUT_OF_SYNC;
            return;
        }
        bool run = true;
        // The host stops only when it is stalled. A client must first have the turn it is about to
        // run, and it also holds while its connection is dropped, trying to reconnect once in each
        // attempt.
        if (mp.IsServer()) {
            run = !mp.IsStalled();
        } else {
            if (!mp.ClientCheckTurnStatus())
                run = false;
            if (mp.HasDroppedConnection()) {
                if (!mp.IsStalled())
                    mp.DecrementFrameCounter();
                mp.AttemptReconnect();
                run = false;
            }
        }
        if (run && !match.held) {
            match.simulate();
            mp.OnTickSimulated();
            // The remainder 3 marks the last tick of a turn, since ticks 0 to 3 make up turn 0.
            // The hash is taken before the tick is counted below.
            if (match.tick % 4 == 3)
                match.turnHashes[match.tick / 4] = match.state;
        }
        // Asked a second time because the calls since the first check can also find a difference.
        // A device that stops here sends no commands in this attempt.
        if (mp.IsOutOfSync()) {
            peer.ended = ENDED_OUT_OF_SYNC;
            return;
        }
        // Without a connection only a local host plays on; a client, or a host that is not local,
        // ends here.
        if (mp.IsConnected()) {
            if (!mp.IsServer())
                mp.ClientSendCommands();
            else if (mp.ServerCheckTurnStatus())
                mp.ServerSendCommands();
        } else if (!(mp.IsServer() && mp.IsLocal())) {
            peer.ended = ENDED_PEER;
            return;
        }
        // The count goes by held alone and not by run. Whenever a tick is not simulated, the
        // manager must have asked for it back through TakeBackTick, or the tick would be counted
        // without having run.
        if (match.held)
            ++peer.heldTicks;
        else
            ++match.tick;
    }

    // One 66 ms frame on every device: the transport, one tick attempt,
    // and two more while a client runs fast forward (132 ms more a frame).
    void frame() {
        transportFrame(TICK);
        for (auto& peer : peers) {
            if (peer->frozen || peer->ended)
                continue;
            step(*peer);
            if (peer->manager.IsFastForward() && !peer->ended) {
                // Three attempts a frame in all, so a client that is behind gains up to two ticks
                // on the host each frame. The clock stands still between them. Having ended is
                // checked before each attempt, because a step must not follow the end of the
                // match.
                ++peer->fastForwardFrames;
                step(*peer);
                if (!peer->ended)
                    step(*peer);
            }
        }
    }

    bool anyEnded() const {
        return std::any_of(peers.begin(), peers.end(), [](const std::unique_ptr<SPeer>& p) { return p->ended != 0; });
    }

    // Turns every device hashed, with equal hashes; false at the first difference.
    int agreedTurns() const {
        // Returns a count, or -1 as soon as two hashes of one turn differ. The host's turns lead;
        // a turn that some device has not hashed yet is left uncounted, so a slow device lowers
        // the result without failing it.
        int agreed = 0;
        for (const auto& turn : peers[0]->match.turnHashes) {
            bool all = true;
            for (const auto& peer : peers) {
                const auto other = peer->match.turnHashes.find(turn.first);
                if (other == peer->match.turnHashes.end()) {
                    all = false;
                    break;
                }
                if (other->second != turn.second)
                    return -1;
            }
            agreed += all ? 1 : 0;
        }
        return agreed;
    }
};

// Watches what goes over the network without losing anything.
struct SWatch {
    struct SSeen {
        u32 time;
        bool fromHost;
        int type;
        // For commands and empty turns, first is the number read from the message. For a turn
        // delay, first and second are the first and last label it skips. Other types leave both at
        // 0.
        s32 first;
        s32 second;
        bool reliable;
    };
    std::vector<SSeen> seen;
    void attach(SLockstepSession& session) {
        const u32 host = session.host().address;
        // This takes over the network's single drop hook, so a test that needs its own loss sets
        // its own function and does not attach a watch. Returning false lets the datagram pass on
        // to the random loss.
        session.network.drop = [this, host, &session](const SSocketAddress& from, const SSocketAddress&,
                                                      const Bytes& bytes) {
            if (bytes.size() <= 13)
                return false;
            const SDatagramHeader header = headerOf(bytes);
            // Byte 13 is the first behind the header, so only the first message of a datagram is
            // looked at.
            const int type = bytes[13];
            SSeen s{session.time.time, from.address == host, type, 0, 0, header.reliable != 0};
            // In a commands message the type is followed by a two-byte length, so the label lies
            // in bytes 16 to 19 and at least 20 bytes are needed. A turn delay has its two numbers
            // right behind the type, at 14 and 18, which takes 22.
            if ((type == mp::MP_MESSAGE_COMMANDS || type == mp::MP_MESSAGE_EMPTYTURN) && bytes.size() >= 20) {
                s.first = static_cast<s32>(readU32(&bytes[16]));
            } else if (type == mp::MP_MESSAGE_TURNDELAY && bytes.size() >= 22) {
                s.first = static_cast<s32>(readU32(&bytes[14]));
                s.second = static_cast<s32>(readU32(&bytes[18]));
            }
            seen.push_back(s);
            return false;
        };
    }
    // The labels of the host's commands datagrams, each once, in order.
    std::vector<s32> hostCommandLabels() const {
        std::vector<s32> labels;
        for (const SSeen& s : seen)
            if (s.fromHost && s.type == mp::MP_MESSAGE_COMMANDS && (labels.empty() || labels.back() != s.first) &&
                std::find(labels.begin(), labels.end(), s.first) == labels.end())
                labels.push_back(s.first);
        return labels;
    }
};

// --- Whole sessions -------------------------------------------------------------

// Every device gives commands at seeded moments; over loss, duplication,
// reordering and jitter every device runs each command on the same tick and
// agrees on the state after every turn.
TEST(LockstepSessionTest, ImpairedSessionsAgreeEveryTurn) {
    struct SCase {
        size_t devices;
        int ticks;
        unsigned seed;
    };
    const SCase cases[] = {{2, 1500, 3}, {4, 1000, 5}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.devices) + " devices");
        SImpairment impairment;
        impairment.loss = 0.05;
        impairment.duplication = 0.02;
        impairment.reordering = 0.5;
        impairment.delayMs = 10;
        impairment.reorderDelayMs = 200;
        SLockstepSession session(impairment, c.seed);
        session.open(c.devices);
        ASSERT_FALSE(HasFatalFailure());
        std::mt19937 random(c.seed);
        int given = 0;
        // Up to three frames are allowed for each wanted tick, since a held tick costs a frame;
        // the limit ends a session that is stuck for good.
        for (int f = 0; f < c.ticks * 3 && session.host().match.tick < c.ticks; ++f) {
            for (auto& peer : session.peers)
                if (random() % 23 == 0) {
                    peer->match.give(peer->playerId(), static_cast<u32>(random()));
                    ++given;
                }
            session.frame();
            ASSERT_FALSE(session.anyEnded()) << "frame " << f << ": " << session.host().manager.GetOutOfSyncReason();
        }
        EXPECT_GE(session.host().match.tick, c.ticks);
        const int agreed = session.agreedTurns();
        // 1500 ticks are 375 turns, so more than 355 must agree. The 20 leave room for turns that
        // a slower device has not finished, and a difference shows as -1 and fails as well.
        EXPECT_GT(agreed, c.ticks / 4 - 20) << "turns hashed alike on every device";
        // The devices compared their hashes themselves.
        EXPECT_GT(session.host().manager.GetComparedTurns(), (c.ticks / 4 - 20) * int(c.devices - 1));
        // A client's bound is per turn. The host's, above, is multiplied by the number of clients
        // because it compares with each: (1000 / 4 - 20) * 3 = 690 with four devices.
        for (size_t i = 1; i < c.devices; ++i)
            EXPECT_GT(session.client(i).manager.GetComparedTurns(), c.ticks / 4 - 20);
        // Every command ran once, on the same tick everywhere (as far as the slowest got).
        const int reached = std::min_element(session.peers.begin(), session.peers.end(),
                                             [](const std::unique_ptr<SPeer>& a, const std::unique_ptr<SPeer>& b) {
                                                 return a->match.tick < b->match.tick;
                                             })->get()->match.tick;
        // Only runs before the slowest device's tick are compared, on both sides; later ones
        // cannot have happened there yet.
        std::vector<CToyMatch::SRun> reference;
        for (const CToyMatch::SRun& run : session.host().match.runs)
            if (run.tick < reached)
                reference.push_back(run);
        // Commands given during a stall are dropped and the newest may lie beyond reached, so more
        // than half is what can be asked for. This also keeps the comparison below from passing on
        // empty lists.
        EXPECT_GT(reference.size(), static_cast<size_t>(given / 2));
        for (auto& peer : session.peers) {
            std::vector<CToyMatch::SRun> runs;
            for (const CToyMatch::SRun& run : peer->match.runs)
                if (run.tick < reached)
                    runs.push_back(run);
            EXPECT_TRUE(runs == reference) << "device of player " << peer->playerId();
        }
        EXPECT_GT(session.network.lost, 0);
        EXPECT_GT(session.network.duplicated, 0);
    }
}

TEST(LockstepSessionTest, HostCommandOfTickZeroRunsAtTheFirstTickOfTurnDPlusOne) {
    SLockstepSession session;
    session.open(3);
    ASSERT_FALSE(HasFatalFailure());
    const int delay = session.host().manager.GetTurnDelay();
    ASSERT_EQ(2, delay) << "a quick local network";
    for (size_t i = 1; i < session.peers.size(); ++i)
        EXPECT_EQ(1234, session.client(i).match.seed) << "the host's seed";
    // No frame has run yet, so this is tick 0, and with a delay of 2 the stamp falls on tick 4 *
    // (2 + 1) = 12.
    session.host().match.give(1, 77);
    // The message labelled D + 1 is the host's first.
    EXPECT_EQ(delay + 1, session.host().manager.GetCurrentLabel());
    for (int f = 0; f < 60; ++f)
        session.frame();
    for (auto& peer : session.peers) {
        ASSERT_EQ(1u, peer->match.runs.size()) << "player " << peer->playerId();
        EXPECT_EQ(4 * (delay + 1), peer->match.runs[0].tick) << "player " << peer->playerId();
        EXPECT_EQ(77u, peer->match.runs[0].value);
    }
    // A client's command comes back stamped by the host and runs everywhere on one tick.
    session.client(2).match.give(session.client(2).playerId(), 88);
    for (int f = 0; f < 40; ++f)
        session.frame();
    for (auto& peer : session.peers) {
        ASSERT_EQ(2u, peer->match.runs.size());
        EXPECT_TRUE(peer->match.runs[1] == session.host().match.runs[1]);
        EXPECT_EQ(0, peer->match.runs[1].tick % 4) << "the first tick of a turn";
    }
    // The host read it with the sender's player.
    EXPECT_EQ(std::vector<int>{session.client(2).playerId()}, session.host().match.senders);
}

TEST(LockstepSessionTest, TurnDelayRisesWithItsSkippedLabelsAndFallsOneTurnAtATime) {
    SLockstepSession session;
    session.open(2);
    ASSERT_FALSE(HasFatalFailure());
    SWatch watch;
    watch.attach(session);
    ASSERT_EQ(2, session.host().manager.GetTurnDelay());
    const int clientDevice = session.host().manager.MP_GetDeviceIndexForPlayer(session.client().playerId());
    // A round trip of 1100 ms measured during turn 10: D = 4 at its last tick.
    while (session.host().match.tick < 43)
        session.frame();
    // Turn 10 covers ticks 40 to 43, and the next frame runs 43. Half of 1100 ms is 550, which is
    // 2 whole turns of 264, plus 2 for a local game gives 4.
    session.host().comms().InitRtt(clientDevice, 1100);
    const size_t before = watch.seen.size();
    session.frame();
    EXPECT_EQ(4, session.host().manager.GetTurnDelay());
    std::vector<SWatch::SSeen> turn10(watch.seen.begin() + long(before), watch.seen.end());
    std::vector<std::pair<int, s32>> sent;
    for (const SWatch::SSeen& s : turn10)
        if (s.fromHost && (s.type == mp::MP_MESSAGE_COMMANDS || s.type == mp::MP_MESSAGE_TURNDELAY))
            sent.emplace_back(s.type, s.first);
    // That turn's commands (label 13) and the labels the rise skips.
    std::sort(sent.begin(), sent.end());
    // Under the old delay turn 10 sends label 10 + 2 + 1 = 13. With a delay of 4 the next turn
    // sends 11 + 4 + 1 = 16, so labels 14 and 15 will never have commands. The one turn delay
    // message names both, or the client would wait for them forever.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(std::make_pair(int(mp::MP_MESSAGE_COMMANDS), s32(13)), sent[0]);
    EXPECT_EQ(std::make_pair(int(mp::MP_MESSAGE_TURNDELAY), s32(14)), sent[1]);
    for (const SWatch::SSeen& s : turn10) {
        if (s.type == mp::MP_MESSAGE_TURNDELAY) {
            EXPECT_EQ(15, s.second);
        }
    }
    EXPECT_EQ(16, session.host().manager.GetCurrentLabel());
    // The round trip falls to nothing: D comes down one a turn, each fall
    // skipping one send, and the labels run on without a gap.
    std::vector<int> delays;
    for (int turn = 0; turn < 6; ++turn) {
        session.host().comms().InitRtt(clientDevice, 10);
        // Four frames are one turn as long as nobody is held, so one delay is noted per turn. A
        // round trip of 10 ms asks for 2 at once, yet the first turn only comes down from 4 to 3.
        for (int f = 0; f < 4; ++f)
            session.frame();
        delays.push_back(session.host().manager.GetTurnDelay());
    }
    EXPECT_EQ((std::vector<int>{3, 2, 2, 2, 2, 2}), delays);
    const std::vector<s32> labels = watch.hostCommandLabels();
    // Label 13 must be followed by 16, since 14 and 15 were skipped; between other neighbours the
    // step is exactly one.
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_EQ(labels[i - 1] + 1 + (labels[i - 1] == 13 ? 2 : 0), labels[i]) << "after label " << labels[i - 1];
    // The client went on with every turn and no stall past its resends.
    for (int f = 0; f < 40; ++f)
        session.frame();
    EXPECT_EQ(0, session.client().ended);
    EXPECT_GT(session.client().match.tick, 80);
    EXPECT_GT(session.agreedTurns(), 15);
}

TEST(LockstepSessionTest, ClientMissingATurnStallsResendsTwentyTimesAndResumes) {
    SLockstepSession session;
    session.open(2);
    ASSERT_FALSE(HasFatalFailure());
    SWatch watch;
    while (session.host().match.tick < 20)
        session.frame();
    // The host's datagrams stop reaching the client.
    const u32 clientAddress = session.client().address;
    bool cut = true;
    const u32 host = session.host().address;
    // One direction only: the host's datagrams to the client are lost while the client's still
    // arrive, and the client's are noted as they pass. cut is captured by reference, so clearing
    // it later opens the link again without a new hook.
    session.network.drop = [&](const SSocketAddress& from, const SSocketAddress& to, const Bytes& bytes) {
        if (bytes.size() > 13 && from.address != host)
            watch.seen.push_back(SWatch::SSeen{session.time.time, false, bytes[13], 0, 0, headerOf(bytes).reliable != 0});
        return cut && from.address == host && to.address == clientAddress;
    };
    int stalledAt = -1;
    for (int f = 0; f < 60; ++f) {
        session.frame();
        if (stalledAt < 0 && session.client().manager.IsStalled())
            stalledAt = session.client().match.tick;
    }
    ASSERT_GE(stalledAt, 0);
    EXPECT_EQ(0, stalledAt % 4) << "held at the first tick of the missing turn";
    // The tick has not moved since the stall was first seen, however many frames have passed.
    EXPECT_EQ(stalledAt, session.client().match.tick);
    // Only reliable datagrams are counted, so turn messages that went out unreliably do not help
    // to reach the number.
    int reliableCommands = 0;
    for (const SWatch::SSeen& s : watch.seen)
        if (s.type == mp::MP_MESSAGE_COMMANDS && s.reliable)
            ++reliableCommands;
    // Twenty queued resends of the turn message (the transport's own resends come on top).
    EXPECT_GE(reliableCommands, RTSMpManager::STALL_RESENDS);
    EXPECT_EQ(0, session.client().manager.GetResendCountdown());
    // The host waits for it in turn.
    EXPECT_TRUE(session.host().manager.IsHostWaiting());
    cut = false;
    for (int f = 0; f < 60; ++f)
        session.frame();
    EXPECT_FALSE(session.client().manager.IsStalled());
    EXPECT_FALSE(session.host().manager.IsHostWaiting());
    EXPECT_GT(session.client().match.tick, stalledAt + 20);
    EXPECT_GT(session.agreedTurns(), 10);
    EXPECT_EQ(0, session.client().ended);
}

TEST(LockstepSessionTest, HostWaitsOnlyAtATurnEndForAClientMoreThanDPlusFiveBehindAndClientCatchesUpFast) {
    SLockstepSession session;
    session.open(2);
    ASSERT_FALSE(HasFatalFailure());
    while (session.host().match.tick < 16)
        session.frame();
    // A frozen device takes no tick attempts, but transportFrame still updates its transport. The
    // host therefore sees a client that is slow, not one that is gone.
    session.client().frozen = true;
    int waitedAt = -1;
    for (int f = 0; f < 80 && waitedAt < 0; ++f) {
        session.frame();
        if (session.host().manager.IsHostWaiting())
            waitedAt = session.host().match.tick;
    }
    ASSERT_GE(waitedAt, 0);
    const int delay = session.host().manager.GetTurnDelay();
    EXPECT_EQ(3, waitedAt % 4) << "the last tick of a turn";
    // The host's own turn less the highest turn it knows of from the client. With a delay of 2 and
    // a margin of 5, a client 7 turns behind is still tolerated, and the wait begins at the first
    // turn end where the gap is 8.
    const int behind = waitedAt / 4 - session.host().manager.GetTurnRecord(1).GetHighest();
    EXPECT_EQ(delay + RTSMpManager::LEFT_BEHIND_MARGIN + 1, behind);
    for (int f = 0; f < 30; ++f)
        session.frame();
    EXPECT_EQ(waitedAt, session.host().match.tick) << "held while the client is away";
    // The client comes back with more turns in hand than it needs: it runs
    // fast forward until the gap closes, then the host goes on.
    session.client().frozen = false;
    for (int f = 0; f < 120; ++f)
        session.frame();
    EXPECT_GT(session.client().fastForwardFrames, 0);
    EXPECT_FALSE(session.client().manager.IsFastForward());
    EXPECT_FALSE(session.host().manager.IsHostWaiting());
    EXPECT_GT(session.host().match.tick, waitedAt + 40);
    EXPECT_GT(session.agreedTurns(), 10);
}

TEST(LockstepSessionTest, ReconnectWithinFortySecondsGoesOnAfterItTheClientIsRemoved) {
    for (const bool backInTime : {true, false}) {
        SCOPED_TRACE(backInTime ? "back within 40 s" : "away for more than 40 s");
        SLockstepSession session;
        session.open(2);
        ASSERT_FALSE(HasFatalFailure());
        while (session.host().match.tick < 12)
            session.frame();
        const int clientDevice = session.host().manager.MP_GetDeviceIndexForPlayer(session.client().playerId());
        // Sends to the host fail: the client tries to reconnect; the host,
        // which still holds the device, waits for it.
        session.client().comms().StartReconnecting();
        const u32 host = session.host().address;
        int reconnects = 0;
        bool away = true;
        // Everything is lost in both directions while away holds. Reconnect messages are counted
        // before the loss, so the number says how many were sent, not how many arrived.
        session.network.drop = [&](const SSocketAddress& from, const SSocketAddress&, const Bytes& bytes) {
            if (from.address != host && bytes.size() > 13 && bytes[13] == mp::MP_MESSAGE_RECONNECT)
                ++reconnects;
            return away;
        };
        const int tickBefore = session.client().match.tick;
        const int awayFrames = backInTime ? 300 : 700; // 19.8 s or 46.2 s
        for (int f = 0; f < awayFrames; ++f)
            session.frame();
        EXPECT_LE(session.client().match.tick, tickBefore + 4) << "held while reconnecting";
        away = false;
        for (int f = 0; f < 200; ++f)
            session.frame();
        if (backInTime) {
            // The client tries once in each step while its connection is dropped, so 300 frames
            // away must yield well over 200 messages.
            EXPECT_GT(reconnects, 200);
            EXPECT_FALSE(session.client().comms().IsReconnecting());
            EXPECT_EQ(0, session.client().ended);
            EXPECT_GT(session.client().match.tick, tickBefore + 40);
            EXPECT_GT(session.agreedTurns(), 10);
        } else {
            EXPECT_EQ(ENDED_PEER, session.client().ended) << "its host removed: the connection is lost";
            // The local host left alone plays on.
            EXPECT_FALSE(session.host().comms().IsDeviceConnected(clientDevice));
            EXPECT_EQ(0, session.host().ended);
            const int hostTick = session.host().match.tick;
            // Twenty frames must give exactly twenty ticks: with its only client removed, the host
            // has nobody left to wait for.
            for (int f = 0; f < 20; ++f)
                session.frame();
            EXPECT_EQ(hostTick + 20, session.host().match.tick);
            EXPECT_EQ(std::vector<int>{session.client().playerId()}, session.host().match.quit);
        }
    }
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty text, which cannot equal a state dump, so a
    // missing dump fails the comparison.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LockstepSessionTest, DivergedDeviceEndsTheMatchOutOfSyncOnEveryDeviceWithinATurn) {
    SLockstepSession session;
    session.open(3);
    ASSERT_FALSE(HasFatalFailure());
    session.useDumpFolder();
    while (session.host().match.tick < 20)
        session.frame();
    // The second client loses the host's next command.
    session.client(2).manager.DropNextPeerCommandForTest();
    session.host().match.give(1, 5);
    // Given at tick 20, in turn 5, with a delay of 2, the command runs at tick 4 * (2 + 5 + 1) =
    // 32, the first of turn 8. The delay is read before another frame runs, so it is the one the
    // stamp was made with.
    const int runsAt = 4 * (session.host().manager.GetTurnDelay() + 20 / 4 + 1);
    int frames = 0;
    while (!session.anyEnded() && frames < 100) {
        session.frame();
        ++frames;
    }
    ASSERT_TRUE(session.anyEnded());
    // The loop above stops at the first device that ends. Ten more frames let the others hear of
    // it, because transports are updated even for devices that have ended.
    for (int f = 0; f < 10; ++f)
        session.frame();
    for (auto& peer : session.peers) {
        SCOPED_TRACE("player " + std::to_string(peer->playerId()));
        EXPECT_EQ(ENDED_OUT_OF_SYNC, peer->ended);
        EXPECT_NE(std::string::npos, peer->manager.GetOutOfSyncReason().find("state hash differs"));
        // Found at the end of the turn the command ran in, or the next.
        EXPECT_GE(peer->manager.GetOutOfSyncTurn(), runsAt / 4);
        EXPECT_LE(peer->manager.GetOutOfSyncTurn(), runsAt / 4 + 1);
        ASSERT_FALSE(peer->manager.GetDumpPath().empty());
        // A device that has ended is not stepped again, so its state is still the one it stopped
        // with and can be compared with the file.
        EXPECT_EQ(peer->match.StateDump(), readFile(peer->manager.GetDumpPath()));
    }
}

TEST(LockstepSessionTest, LateCommandEndsTheMatchOutOfSyncOnEveryDevice) {
    SLockstepSession session;
    session.open(2);
    ASSERT_FALSE(HasFatalFailure());
    while (session.host().match.tick < 40)
        session.frame();
    // A command stamped for a tick every client has already run.
    const Bytes late = record(1, 100, 9);
    // This goes straight to the manager and past give, so the record keeps its time of 100 ms and
    // the host's own match never queues it. On the client, at tick 40 or near it, the bound is
    // about 2574 ms, and queue flags the command.
    session.host().manager.MP_AddCommandBytes(late.data(), static_cast<int>(late.size()));
    for (int f = 0; f < 30 && !(session.host().ended && session.client().ended); ++f)
        session.frame();
    // Only the client was handed the late command, so the host can end here only through what the
    // client tells it.
    for (auto& peer : session.peers) {
        EXPECT_EQ(ENDED_OUT_OF_SYNC, peer->ended) << "player " << peer->playerId();
        EXPECT_TRUE(peer->manager.IsOutOfSync());
    }
    EXPECT_NE(std::string::npos, session.client().manager.GetOutOfSyncReason().find("too late"));
    EXPECT_EQ(100u, session.client().manager.GetLateCommandTime());
    EXPECT_STREQ("toy", session.client().manager.GetLateCommandName());
}

TEST(LockstepSessionTest, HostRelaysOnlyTheSendersOwnCommands) {
    SLockstepSession session;
    session.open(2);
    ASSERT_FALSE(HasFatalFailure());
    while (session.host().match.tick < 8)
        session.frame();
    // The client slips in a command for the host's player.
    const Bytes forged = record(1, 0, 666);
    // The host's player is 1 and the client's is 2, so ReceiveCommand notes the sender and refuses
    // the record before it is queued or put into relay. The client did not queue it either, since
    // the call bypasses give, so runs must stay empty on both devices.
    session.client().manager.MP_AddCommandBytes(forged.data(), static_cast<int>(forged.size()));
    for (int f = 0; f < 40; ++f)
        session.frame();
    EXPECT_EQ(std::vector<int>{session.client().playerId()}, session.host().match.senders);
    for (auto& peer : session.peers)
        EXPECT_TRUE(peer->match.runs.empty()) << "player " << peer->playerId();
    EXPECT_EQ(0, session.client().ended);
}

} // namespace lockstep
