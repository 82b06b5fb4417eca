/*
 * Plays one match in several processes over loopback and checks that their state hashes agree. Run
 * starts the processes, plays the host's part itself and ends in compare. CPeer takes one process
 * through Load, Host or Join, Start, Play and Quit, in that order, since each step uses what the
 * one before set up. Results gather in SPeerResult, which CReportReader rebuilds in the host from
 * each client's lines. Deadlines and sleeps use real time, while the protocol reads the scaled
 * clock.
 */
#include "CLockstepPeers.h"

// The host process forks the clients before any opens a socket or loads
// the level, so that each has its own match (the level and the match are
// process-wide) and its own session. Two pipes join the host to each
// client: the host hands the client its port once the clients before it
// are in the session, the client hands the host its hashes ("t <tick>
// <hash>" after each frame, "u <turn> <hash>" after each turn, then "end
// <tick> <out of sync> <turns compared>"). A peer's frame is 66 ms of the
// protocol's clock; it sleeps off what remains of it.

#include "Multiplayer/CGameLockstepMatch.h"
#include "Multiplayer/CMonotonicClock.h"
#include "Multiplayer/RTSMpManager.h"

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <map>
#include <vector>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// 127.0.0.1. It stands in for the broadcast address too, so the search for a session stays on this
// machine.
constexpr quarn::u32 LOOPBACK = 0x7F000001u;
constexpr int HOST_PLAYER = 1;
// Indexed by the number of peers, so Run checks the range before it looks a name up.
const char* const PEER_COUNT_NAMES[] = {"", "one", "two", "three", "four"};

// The monotonic clock, sped up.
class CScaledClock : public IClock {
public:
    explicit CScaledClock(int scale) : m_scale(static_cast<quarn::u32>(scale)) {}
    // At scale 10 a base reading of 5 gives 51. The product wraps at 32 bits, sooner the larger
    // the scale, so two readings are to be compared by their signed difference.
    quarn::u32 nowMs() const override { return m_base.nowMs() * m_scale + 1; }

private:
    CMonotonicClock m_base;
    quarn::u32 m_scale;
};

// The running match, keeping the hash of every turn it was asked for.
class CRecordingMatch : public CGameLockstepMatch {
public:
    explicit CRecordingMatch(Game& game) : CGameLockstepMatch(game), m_game(game) {}
    // Listens in on the hashes asked of the match instead of computing extra ones. The key is the
    // tick count divided by the ticks of a turn; a second call within the same turn replaces the
    // first hash.
    quarn::u64 StateHash() const override {
        const quarn::u64 hash = CGameLockstepMatch::StateHash();
        turns[m_game.m_tickCount / RTSMpManager::TURN_TICKS] = hash;
        return hash;
    }
    // Mutable because StateHash is const. Play reads it in rising order of turns, which the map
    // gives.
    mutable std::map<int, quarn::u64> turns;

private:
    Game& m_game;
};

// Play fills this in its own process. For a client the host holds a second one, filled from the
// report lines; these do not carry commands, so that count stays 0 there.
struct SPeerResult {
    std::map<int, quarn::u64> ticks;
    std::map<int, quarn::u64> turns;
    int lastTick = 0;
    bool outOfSync = false;
    int turnsCompared = 0;
    int commands = 0;
    std::string failure;
};

// Real seconds, untouched by the time scale or by changes of the system's date.
double wallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// nanosleep wants the nanoseconds below one second, hence the split: 1500.5 ms becomes 1 s and
// 500500000 ns. Zero or less, as when a frame ran late, returns at once.
void sleepMs(double ms) {
    if (ms <= 0)
        return;
    timespec pause{};
    pause.tv_sec = time_t(ms / 1000.0);
    pause.tv_nsec = long((ms - double(pause.tv_sec) * 1000.0) * 1e6);
    nanosleep(&pause, nullptr);
}

// A pipe may take just part of the text, so the rest is offered again. False means that the write
// failed, for instance because the reader is gone.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// One participant, host or client, in its own process. The order of the members matters: the clock
// is built before the sockets and the manager that refer to it, and on the way out the match goes
// before the runner whose game it refers to, and both before the manager.
class CPeer {
public:
    // The peer playing the player (HOST_PLAYER the host).
    CPeer(int playerId, const CLockstepPeers::SOptions& options, unsigned seed)
        : m_host(playerId == HOST_PLAYER), m_options(options), m_clock(options.timeScale),
          m_sockets(m_clock, options.impairment, seed * unsigned(options.peers) + unsigned(playerId - 1)),
          m_manager(m_clock, impaired(options) ? &m_sockets : nullptr), m_deadline(wallSeconds() + options.limitSeconds),
          m_playerId(playerId) {}

    // Takes the setup by value because it writes this peer's player and manager into it. The
    // manager must be in the setup before the runner loads.
    bool Load(CMatchRunner::SSetup setup) {
        setup.localPlayerId = m_playerId;
        setup.multiplayer = &m_manager;
        if (!m_runner.Load(setup))
            return fail("the level did not load");
        // Wraps the runner's game, so it can be made only once the level has loaded.
        m_match.reset(new CRecordingMatch(*m_runner.GetGame()));
        m_manager.SetMatch(m_match.get());
        // Mixes the seed with the player, so that the peers give different orders while a run with
        // the same seed draws the same numbers.
        m_orderState = setup.seed * 2654435761u + unsigned(m_playerId);
        m_manager.SetDumpFolder(m_options.dumpFolder);
        // Only the first client, player 2, is told to drop a command, so that one peer alone
        // departs from the others.
        if (m_options.diverge && m_playerId == HOST_PLAYER + 1)
            m_manager.DropNextPeerCommandForTest();
        m_manager.SetMaxNbPlayers(m_options.peers);
        return true;
    }

    // Host: opens the session; the port its client sends to.
    bool Host(quarn::u16& port) {
        Comms::SNetworkOptions network;
        // Port 0 lets the system pick a free one, so runs side by side do not clash. The port in
        // use is read back below and reaches the clients through their pipes.
        network.hostPort = 0;
        network.broadcastAddress = LOOPBACK;
        m_manager.SetNetworkOptions(network);
        if (!m_manager.MP_StartServer(true) || !m_manager.GetComms() ||
            m_manager.GetComms()->GetState() == Comms::COMMS_IDLE)
            return fail("the host could not open its session");
        port = m_manager.GetComms()->GetHostPort();
        m_manager.GetComms()->SetLogPriority(std::getenv("KV_TWO_PEER_TRACE") ? Comms::LOG_INFO : Comms::LOG_ERROR);
        return true;
    }

    // Differs from Host in that the port must be known: it is the one that came through the pipe.
    bool Join(quarn::u16 port) {
        Comms::SNetworkOptions network;
        network.hostPort = port;
        network.broadcastAddress = LOOPBACK;
        m_manager.SetNetworkOptions(network);
        if (!m_manager.MP_StartClient(true) || !m_manager.GetComms())
            return fail("the client could not open its session");
        m_manager.GetComms()->SetLogPriority(std::getenv("KV_TWO_PEER_TRACE") ? Comms::LOG_INFO : Comms::LOG_ERROR);
        return true;
    }

    // Until every device is in the session and the start has come. The
    // host seats its clients as its game room does, in the order of their
    // slots, and sends each the start of the loading; admit(n) is called
    // (host) whenever n clients are in, so that the next may search. A
    // client takes its seat from the host's start of the loading, which
    // must be the one it loaded the level for.
    bool Start(const std::function<void(int)>& admit) {
        // Host or Join must have succeeded first; both make sure that there is a transport to
        // refer to.
        Comms& comms = *m_manager.GetComms();
        const quarn::u8 choices[mpmsg::CHOICES_SIZE] = {};
        bool seated = false;
        bool connectAsked = false;
        // Starts at -1 so that the first pass already calls admit with 0, which lets the first
        // client search.
        int admitted = -1;
        while (!timedOut()) {
            comms.update();
            if (m_host && !seated) {
                const int connected = comms.GetConnectedDevicesNo();
                if (connected != admitted && admit)
                    admit(connected);
                admitted = connected;
                // The host does not count itself: with 4 peers it waits for 3 connected devices.
                if (connected == m_options.peers - 1) {
                    m_manager.MP_AddPlayerDetails("host", 0, HOST_PLAYER, choices);
                    // Ids follow the rising slots: clients in slots 1 and 2 become players 2 and
                    // 3. This fits the players they loaded for because admit lets them in one
                    // after another, in the order of their ids.
                    int playerId = HOST_PLAYER + 1;
                    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
                        if (comms.IsDeviceConnected(d)) {
                            const std::string name = "client " + std::to_string(playerId);
                            m_manager.MP_AddPlayerDetails(name.c_str(), d, playerId++, choices);
                        }
                    // A loop of its own, after every player has been added, because a client seats
                    // the whole table from the records in this one message.
                    for (int d = 1; d < mp::DEVICE_SLOTS; ++d)
                        if (comms.IsDeviceConnected(d))
                            m_manager.MP_ServerSendStartLoading(d);
                    seated = true;
                }
            }
            // The flag keeps the result of the call, so a refused connection is asked for again on
            // the next pass.
            if (!m_host && !connectAsked && comms.GetDevicesNo() >= 1)
                connectAsked = comms.ConnectToServer_LocalWiFi(0);
            if (!m_host && !seated && connectAsked) {
                quarn::s32 length = 0;
                int device = -1;
                // Reads on until the start of the loading comes; other messages that arrive before
                // it are dropped.
                while (quarn::u8* message = comms.RecvData(length, device)) {
                    mpmsg::SStartLoading loading;
                    if (length < 1 || message[0] != mp::MP_MESSAGE_STARTLOADING || !mpmsg::read(message, length, loading))
                        continue;
                    // The level was loaded with this peer's own player as the local one, so a
                    // different seat cannot be taken up any more.
                    if (loading.playerId != m_playerId)
                        return fail("the host seated this peer as player " + std::to_string(loading.playerId) +
                                    ", not as player " + std::to_string(m_playerId));
                    for (const mpmsg::SPlayerRecord& record : loading.records)
                        if (record.state != mpmsg::SPlayerRecord::STATE_FREE)
                            m_manager.MP_AddPlayerDetails(record.name, record.device, record.playerId, record.choices);
                    seated = true;
                    break;
                }
            }
            // Repeated on each pass from here on, until the manager says that the players are in
            // step.
            if (seated) {
                m_manager.SetLocalPlayerId(m_playerId);
                comms.EnterGame();
                if (m_manager.MP_SyncPlayers())
                    return true;
            }
            sleepMs(2);
        }
        return fail("the session did not start in time");
    }

    // The match in lockstep until this peer has played every tick and the
    // others are done (poll, called every frame, says so; none for a client).
    bool Play(int reportFd, const std::function<bool()>& poll) {
        // The sockets impair the match's datagrams alone.
        struct SImpairedPlay {
            explicit SImpairedPlay(CImpairedUdpSockets& sockets) : sockets(sockets) { sockets.SetActive(true); }
            // Runs on every way out of Play, failures included, so what Pump and Quit send
            // afterwards is not impaired.
            ~SImpairedPlay() { sockets.SetActive(false); }
            CImpairedUdpSockets& sockets;
        } impairedPlay(m_sockets);
        Game* game = m_runner.GetGame();
        double frameStart = wallSeconds();
        // With ticks of 66 ms, a time scale of 10 leaves 6.6 ms of real time for a frame.
        const double frameSeconds = double(RTSMpManager::TICK_MS) / 1000.0 / m_options.timeScale;
        int lastTurnSent = -1;
        while (!timedOut()) {
            // Compared after the tick to tell whether the match moved at all; a frame that stalls
            // adds no hash and no report line.
            const int before = game->m_tickCount;
            // The application's frame: the transport, the player's touches,
            // then the level's ticks.
            if (Comms* comms = m_manager.GetComms())
                comms->update();
            // Counted in ticks, not frames, so a stalled match does not pile up orders. The first
            // order is given on the first frame.
            if (m_options.orderEvery > 0 && game->m_tickCount >= m_nextOrderTick) {
                GiveOrder(*game);
                m_nextOrderTick = game->m_tickCount + m_options.orderEvery;
            }
            m_runner.Tick();
            if (game->m_tickCount != before) {
                // Taken once a frame: had a frame run several ticks, just the last would have a
                // hash. That is why compare passes over ticks that one side lacks.
                const quarn::u64 hash = HashMatch(*game, IStateSink::VIEW_LOCKSTEP);
                m_result.ticks[game->m_tickCount] = hash;
                // The host passes -1, since its hashes stay in this process.
                if (reportFd >= 0) {
                    char line[64];
                    std::snprintf(line, sizeof line, "t %d %016" PRIx64 "\n", game->m_tickCount, hash);
                    writeAll(reportFd, line);
                }
            }
            // The map keeps all turns and is walked anew each frame; lastTurnSent skips those
            // already reported. A hash replaced after its turn was sent is not sent again.
            for (const auto& turn : m_match->turns) {
                if (turn.first <= lastTurnSent)
                    continue;
                lastTurnSent = turn.first;
                m_result.turns[turn.first] = turn.second;
                if (reportFd >= 0) {
                    char line[64];
                    std::snprintf(line, sizeof line, "u %d %016" PRIx64 "\n", turn.first, turn.second);
                    writeAll(reportFd, line);
                }
            }
            // Leaves before the closing counters below are set, so lastTick and turnsCompared stay
            // 0 in the result.
            if (m_manager.IsOutOfSync()) {
                m_result.outOfSync = true;
                return fail("out of sync: " + m_manager.GetOutOfSyncReason());
            }
            // Must run on every frame, not just at the end: for the host it also empties the
            // report pipes, and a client whose pipe is full would block in its write. A client has
            // no poll and counts the others as done.
            const bool otherDone = poll ? poll() : true;
            const bool done = game->m_tickCount >= m_options.ticks;
            if (done && otherDone)
                break;
            // A lost connection is no failure for a peer that has played its ticks. The host may
            // also lose it earlier, once all clients have reported their end, and then plays its
            // last ticks alone.
            if (!m_manager.IsConnected() && !done && (!m_host || !otherDone))
                return fail("the connection was lost at tick " + std::to_string(game->m_tickCount));
            if (std::getenv("KV_TWO_PEER_TRACE") && ++m_frames % 50 == 0)
                std::fprintf(stderr, "player %d frame %d tick %d stalled %d waiting %d connected %d label %d delay %d ff %d\n",
                             m_playerId, m_frames, game->m_tickCount, m_manager.IsStalled(),
                             m_manager.IsHostWaiting(), m_manager.IsConnected(), m_manager.GetCurrentLabel(),
                             m_manager.GetTurnDelay(), m_manager.IsFastForward());
            // Moves on by a fixed step rather than from the present time, so that late frames are
            // made up for: if a frame of 6.6 ms took 10, it does not sleep, and the next has 3.2
            // ms left.
            frameStart += frameSeconds;
            sleepMs((frameStart - wallSeconds()) * 1000.0);
        }
        m_result.lastTick = game->m_tickCount;
        m_result.turnsCompared = m_manager.GetComparedTurns();
        m_result.commands = m_manager.GetCommandsSent();
        // The loop also ends by the deadline, so this tells the two ways out apart.
        if (timedOut())
            return fail("out of time at tick " + std::to_string(game->m_tickCount));
        return true;
    }

    // The player's move or attack-move of every unit of its own that offers
    // it, to a seeded point: the commander's local input, as a tap gives it.
    void GiveOrder(Game& game) {
        ICommander* commander = game.m_commander;
        if (!commander || !game.m_entityManager)
            return;
        // A step of a linear congruential generator, wrapping at 32 bits. Its low bits repeat
        // after few steps, so the draws shift them away first. One order in three, on average, is
        // an attack.
        m_orderState = m_orderState * 1103515245u + 12345u;
        const bool attack = (m_orderState >> 16) % 3 == 0;
        Command* command = commander->GetStaticCommand(attack ? "AttackArea" : "Move", Command::FLAG_LOCAL_INPUT);
        quarn::core::vector3df* point = command ? command->PositionValue(0) : nullptr;
        if (!point)
            return;
        m_orderState = m_orderState * 1103515245u + 12345u;
        // The remainder is 0 to 1399, so each coordinate lies between 200 and 1599.
        const float x = float(200 + int((m_orderState >> 8) % 1400));
        m_orderState = m_orderState * 1103515245u + 12345u;
        const float y = float(200 + int((m_orderState >> 8) % 1400));
        *point = quarn::core::vector3df(x, y, 0.f);
        command->SetPlayerId(m_playerId);
        for (const ManagedPtr<Entity>& unit : game.m_entityManager->GetPlayerUnitsById(m_playerId))
            if (unit && unit->IsUnit() && unit->HasCommand(game, command->GetIndex(), 0))
                command->Entities().AddEntity(unit);
        // An order without units is not given at all, for instance once the player has none left
        // that offer the command.
        if (command->Entities().Size() > 0) {
            commander->Input(*command, true);
        }
    }

    // The transport alone, for the frames after the match.
    void Pump() {
        // Takes in what the other peers still send without running a tick, so the match's state is
        // not moved on by this peer's own frames.
        if (m_manager.GetComms()) {
            m_manager.GetComms()->update();
            m_manager.HandleIncomingMessages();
        }
    }

    // The manager has to let go of the match here because the match is destroyed before it.
    void Quit() {
        if (m_manager.GetComms())
            m_manager.MP_QuitMultiplayerGame();
        m_manager.SetMatch(nullptr);
    }

    SPeerResult& Result() { return m_result; }
    // Keeps the first reason, as later failures tend to follow from it, and returns false so that
    // a caller can return the call itself.
    bool fail(const std::string& why) {
        if (m_result.failure.empty())
            m_result.failure = why;
        return false;
    }

private:
    bool timedOut() const { return wallSeconds() > m_deadline; }
    static bool impaired(const CLockstepPeers::SOptions& options) {
        const CImpairedUdpSockets::SImpairment& i = options.impairment;
        return i.loss > 0. || i.duplication > 0. || i.jitterMs > 0;
    }

    bool m_host;
    CLockstepPeers::SOptions m_options;
    CScaledClock m_clock;
    // Seeded with seed x peers + player - 1, so the peers of a run do not share a sequence: seed 7
    // with 3 peers gives 21, 22 and 23. Handed to the manager only if some impairment is set.
    CImpairedUdpSockets m_sockets;
    RTSMpManager m_manager;
    CMatchRunner m_runner;
    std::unique_ptr<CRecordingMatch> m_match;
    double m_deadline;
    SPeerResult m_result;
    int m_frames = 0;
    int m_playerId;
    unsigned m_orderState = 0;
    int m_nextOrderTick = 0;
};

// The client's lines as they come, without ever blocking the host.
class CReportReader {
public:
    explicit CReportReader(int fd) : m_fd(fd) {}
    // Reads what waits; true once the client's end line came (or it closed the pipe).
    bool Pump(SPeerResult& client) {
        char buffer[4096];
        for (;;) {
            pollfd ready{m_fd, POLLIN, 0};
            // A poll without waiting comes before each read, so the read finds data or the pipe's
            // end and does not block.
            if (m_closed || poll(&ready, 1, 0) <= 0)
                break;
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            // 0 is the end of the pipe, reached once the client has closed it or died. Lines
            // already gathered are still parsed below.
            if (n <= 0) {
                m_closed = true;
                break;
            }
            m_pending.append(buffer, size_t(n));
        }
        size_t line;
        // A read may stop in the middle of a line; the piece without its newline stays in
        // m_pending until the rest comes.
        while ((line = m_pending.find('\n')) != std::string::npos) {
            parse(m_pending.substr(0, line), client);
            m_pending.erase(0, line + 1);
        }
        return m_ended || m_closed;
    }
    // Tells a client that reported from one that just went away: Pump returns true for both.
    bool Ended() const { return m_ended; }

private:
    void parse(const std::string& line, SPeerResult& client) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "t" || kind == "u") {
            int at = 0;
            std::string hex;
            in >> at >> hex;
            (kind == "t" ? client.ticks : client.turns)[at] = std::strtoull(hex.c_str(), nullptr, 16);
        } else if (kind == "end") {
            int outOfSync = 0;
            in >> client.lastTick >> outOfSync >> client.turnsCompared;
            client.outOfSync = outOfSync != 0;
            // The reason is the rest of the line, as it may hold spaces. The client puts one space
            // before it, which is taken off; an empty rest means that it did not fail.
            std::getline(in, client.failure);
            if (!client.failure.empty() && client.failure[0] == ' ')
                client.failure.erase(0, 1);
            m_ended = true;
        }
    }

    int m_fd;
    bool m_ended = false;
    bool m_closed = false;
    std::string m_pending;
};

// What the host holds of a client: the writing end of the port pipe and the reading end of the
// report pipe. The reader uses reportFd but does not own it; Run closes it.
struct SClient {
    int playerId = 0;
    pid_t pid = -1;
    int portFd = -1;
    int reportFd = -1;
    bool portSent = false;
    SPeerResult result;
    std::unique_ptr<CReportReader> reader;
};

// The host's hashes against every client's; prints the result line.
int compare(const std::string& mode, const SPeerResult& host, const std::vector<SClient>& clients, int ticks) {
    int ticksCompared = 0, turnsCompared = 0, lastTick = host.lastTick;
    // The turns each peer checked during the match, the host's first, as in "40/40/39".
    std::string checked = std::to_string(host.turnsCompared);
    for (const SClient& each : clients) {
        const SPeerResult& client = each.result;
        const std::string who = clients.size() == 1 ? "client" : "client " + std::to_string(each.playerId);
        for (const auto& tick : client.ticks) {
            // Only ticks that both sides hashed count; one that is missing on the host's side is
            // no difference.
            const auto own = host.ticks.find(tick.first);
            if (own == host.ticks.end())
                continue;
            // The map runs in rising order, so the tick printed is the earliest one at which this
            // client differs.
            if (own->second != tick.second) {
                std::printf("%s hashes differ after tick %d: host %016" PRIx64 " %s %016" PRIx64 "\n", mode.c_str(),
                            tick.first, own->second, who.c_str(), tick.second);
                return 1;
            }
            ++ticksCompared;
        }
        // Counted for each client apart, since a sum over all would hide one that had nothing to
        // compare.
        int clientTurns = 0;
        for (const auto& turn : client.turns) {
            const auto own = host.turns.find(turn.first);
            if (own == host.turns.end())
                continue;
            if (own->second != turn.second) {
                std::printf("%s hashes differ after turn %d (%s)\n", mode.c_str(), turn.first, who.c_str());
                return 1;
            }
            ++clientTurns;
        }
        // Every client must have had turns to compare.
        if (clientTurns == 0) {
            std::printf("%s no turn of %s to compare\n", mode.c_str(), who.c_str());
            return 1;
        }
        turnsCompared += clientTurns;
        // The peer that got least far decides whether the run is long enough: equal hashes over
        // too few ticks print "short" and return 1.
        lastTick = std::min(lastTick, client.lastTick);
        checked += "/" + std::to_string(client.turnsCompared);
    }
    const quarn::u64 last = host.ticks.empty() ? 0 : host.ticks.rbegin()->second;
    std::printf("%s ticks %d ticks-compared %d turns-compared %d turns-checked-in-match %s commands %d "
                "last %016" PRIx64 " %s\n",
                mode.c_str(), lastTick, ticksCompared, turnsCompared, checked.c_str(), host.commands, last,
                lastTick >= ticks ? "equal" : "short");
    return lastTick >= ticks ? 0 : 1;
}

// A client process: its own match, seated as the player, joining the port
// the host hands it.
int runClient(CMatchRunner::SSetup setup, const CLockstepPeers::SOptions& options, int playerId, int portFd,
              int reportFd) {
    bool ok = false;
    {
        // Lives in a block of its own so that it is destroyed before the pipes close; the caller
        // leaves by _exit, which would not do it.
        CPeer peer(playerId, options, setup.seed);
        const bool loaded = peer.Load(setup);
        quarn::u16 port = 0;
        pollfd ready{portFd, POLLIN, 0};
        // Waits until the host admits this client, at most the whole time limit, given to poll in
        // ms. If the host closes the pipe instead, poll returns but the read yields no port.
        const bool gotPort = loaded && poll(&ready, 1, options.limitSeconds * 1000) > 0 &&
                             read(portFd, &port, sizeof port) == ssize_t(sizeof port);
        ok = gotPort && peer.Join(port) && peer.Start(nullptr) && peer.Play(reportFd, nullptr);
        // A failed load has already left its own reason.
        if (loaded && !gotPort)
            peer.fail("no port from the host");
        const SPeerResult& result = peer.Result();
        char line[512];
        // The field order must match what CReportReader::parse reads. Sent after a failure as
        // well, or the host would have no reason to print.
        std::snprintf(line, sizeof line, "end %d %d %d %s\n", result.lastTick, result.outOfSync ? 1 : 0,
                      result.turnsCompared, result.failure.c_str());
        writeAll(reportFd, line);
        // The host plays on without this peer once it is gone; give it the last turns first.
        for (int i = 0; i < 20 && ok; ++i) {
            peer.Pump();
            sleepMs(RTSMpManager::TICK_MS / double(options.timeScale));
        }
        peer.Quit();
    }
    close(reportFd);
    close(portFd);
    return ok ? 0 : 1;
}

} // namespace

// Returns 0 when all peers played far enough with equal hashes, 1 on a failure or a difference and
// 2 for a number of peers out of range.
int CLockstepPeers::Run(const CMatchRunner::SSetup& given, const SOptions& options) {
    if (options.peers < MIN_PEERS || options.peers > MAX_PEERS) {
        std::fprintf(stderr, "tool_MatchRunner: %d peers; %d to %d play\n", options.peers, MIN_PEERS, MAX_PEERS);
        return 2;
    }
    const std::string mode = std::string(PEER_COUNT_NAMES[options.peers]) + "-peer";
    // A seat for every peer: player i, races in turn, colour i - 1.
    CMatchRunner::SSetup setup = given;
    // Fills up only the seats the given setup lacks: player 2 gets race 2 and colour 1, player 4
    // race 1 again and colour 3.
    for (int id = int(setup.players.size()) + 1; id <= options.peers; ++id)
        setup.players.push_back({id, 1 + (id - 1) % 3, id - 1});
    if (std::getenv("KV_TWO_PEER_TRACE"))
        setvbuf(stdout, nullptr, _IOLBF, 0);
    // A peer that is gone shows in its report, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    std::vector<SClient> clients(size_t(options.peers - 1));
    for (size_t i = 0; i < clients.size(); ++i) {
        int portPipe[2], reportPipe[2];
        if (pipe(portPipe) != 0) {
            std::fprintf(stderr, "tool_MatchRunner: no pipes for the peers\n");
            return 1;
        }
        if (pipe(reportPipe) != 0) {
            close(portPipe[0]);
            close(portPipe[1]);
            std::fprintf(stderr, "tool_MatchRunner: no pipes for the peers\n");
            return 1;
        }
        // Text still in the buffer would be copied into the child by fork and could come out
        // twice.
        std::fflush(stdout);
        clients[i].playerId = HOST_PLAYER + 1 + int(i);
        const pid_t child = fork();
        if (child < 0) {
            std::fprintf(stderr, "tool_MatchRunner: cannot start the peer of player %d\n", clients[i].playerId);
            close(portPipe[0]);
            close(portPipe[1]);
            close(reportPipe[0]);
            close(reportPipe[1]);
            // Keeps just the clients that were started. Closing their port pipes makes their wait
            // for a port end without one, so they exit and can be waited for.
            clients.resize(i);
            for (SClient& started : clients) {
                close(started.portFd);
                close(started.reportFd);
                waitpid(started.pid, nullptr, 0);
            }
            return 1;
        }
        if (child == 0) {
            // The other clients' pipes are theirs.
            for (size_t j = 0; j < i; ++j) {
                // A copy of a port pipe's writing end left open here would keep that client from
                // seeing the end when the host closes its own.
                close(clients[j].portFd);
                close(clients[j].reportFd);
            }
            close(portPipe[1]);
            close(reportPipe[0]);
            // The child must not run on into the host's part below; _exit also skips the exit
            // handlers and buffers it inherited.
            _exit(runClient(setup, options, clients[i].playerId, portPipe[0], reportPipe[1]));
        }
        // If the host kept the report pipe's writing end, the reader would never see the pipe end
        // when a client dies.
        close(portPipe[0]);
        close(reportPipe[1]);
        clients[i].pid = child;
        clients[i].portFd = portPipe[1];
        clients[i].reportFd = reportPipe[0];
        clients[i].reader.reset(new CReportReader(reportPipe[0]));
    }
    CPeer host(HOST_PLAYER, options, setup.seed);
    quarn::u16 port = 0;
    bool ok = host.Load(setup) && host.Host(port);
    // The clients search one after another: the n-th once n - 1 are in.
    const auto admit = [&](int connected) {
        for (SClient& client : clients) {
            if (client.portSent)
                continue;
            // Player 3 gets the port once 1 client is in, as 3 - 1 - 1 = 1. Only the first client
            // still without a port is looked at, and it is marked before the write, so a failed
            // write is not tried again.
            if (client.playerId - HOST_PLAYER - 1 <= connected) {
                client.portSent = true;
                if (write(client.portFd, &port, sizeof port) != ssize_t(sizeof port))
                    host.fail("cannot hand the peer of player " + std::to_string(client.playerId) + " its port");
            }
            break;
        }
    };
    const auto othersDone = [&]() {
        bool done = true;
        // Pump stands before the && so that each reader is emptied on each call, even after
        // another was found not done.
        for (SClient& client : clients)
            done = client.reader->Pump(client.result) && done;
        return done;
    };
    ok = ok && host.Start(admit) && host.Play(-1, othersDone);
    // A client still waiting for its port now sees the pipe end and gives up instead of waiting
    // out its limit.
    for (SClient& client : clients)
        close(client.portFd);
    // The host may be done or have failed before the last lines are in, so it goes on reading
    // them, for 30 s of real time at most.
    const double until = wallSeconds() + 30;
    while (!othersDone() && wallSeconds() < until)
        sleepMs(10);
    host.Quit();
    bool clientsOk = true;
    std::string why = "host: " + host.Result().failure;
    for (SClient& client : clients) {
        waitpid(client.pid, nullptr, 0);
        close(client.reportFd);
        const bool ended = client.reader->Ended();
        clientsOk = clientsOk && ended && client.result.failure.empty();
        why += clients.size() == 1 ? "; client: " : "; client " + std::to_string(client.playerId) + ": ";
        // A client that died leaves "no report"; an empty text after a name means that this peer
        // did not fail.
        why += ended ? client.result.failure : "no report";
    }
    // The hashes are compared only if every peer came to its end without a failure, since the
    // reasons say more than a difference they caused.
    if (!ok || !clientsOk) {
        std::printf("%s failed: %s\n", mode.c_str(), why.c_str());
        return 1;
    }
    return compare(mode, host.Result(), clients, options.ticks);
}
