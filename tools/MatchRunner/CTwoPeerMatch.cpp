/*
 * Plays one match in two processes and decides whether both reached the same states. Run forks;
 * the child drives a CPeer through Load, Join, Start and Play, while the parent drives its own
 * through Load, Host, Start and Play. That order matters: the game must exist before the manager
 * gets its match, and the child loads only after the parent has loaded, opened its session and
 * sent the port. During Play each peer records hashes in an SPeerResult; the client also writes
 * them to a pipe, which the host drains every frame through CReportReader. When both have ended
 * without a failure, compare matches the two records and gives the exit code.
 */
#include "CTwoPeerMatch.h"

// The host process forks the client before either opens a socket or loads
// the level, so that each has its own match (the level and the match are
// process-wide) and its own session. Two pipes join them: the host hands
// the client its port, the client hands the host its hashes ("t <tick>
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
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr quarn::u32 LOOPBACK = 0x7F000001u;
constexpr int HOST_PLAYER = 1;
constexpr int CLIENT_PLAYER = 2;

// The monotonic clock, sped up.
class CScaledClock : public IClock {
public:
    explicit CScaledClock(int scale) : m_scale(static_cast<quarn::u32>(scale)) {}
    // The added 1 keeps a base reading of 0 from giving time 0: at scale 4, 0 ms reads 1 and 250
    // ms reads 1001. The arithmetic is unsigned and wraps, sooner at a higher scale, so readings
    // are to be subtracted rather than compared for size.
    quarn::u32 nowMs() const override { return m_base.nowMs() * m_scale + 1; }

private:
    CMonotonicClock m_base;
    quarn::u32 m_scale;
};

// The running match, keeping the hash of every turn it was asked for.
class CRecordingMatch : public CGameLockstepMatch {
public:
    explicit CRecordingMatch(Game& game) : CGameLockstepMatch(game), m_game(game) {}
    // The hash is the base class's own; recording it is a side effect that lets Play report
    // exactly the values asked for here. Integer division gives the ticks of one turn the same
    // key, so a second request within a turn replaces the first value.
    quarn::u64 StateHash() const override {
        const quarn::u64 hash = CGameLockstepMatch::StateHash();
        turns[m_game.m_tickCount / RTSMpManager::TURN_TICKS] = hash;
        return hash;
    }
    // Mutable because StateHash is const. Play relies on the map's ascending keys to pick out the
    // turns it has not reported yet.
    mutable std::map<int, quarn::u64> turns;

private:
    Game& m_game;
};

// What one peer did. Play fills it in the peer's own process; the host's copy for the client is
// rebuilt from the pipe, which carries no command count, so commands stays 0 there.
struct SPeerResult {
    std::map<int, quarn::u64> ticks;
    std::map<int, quarn::u64> turns;
    int lastTick = 0;
    bool outOfSync = false;
    int turnsCompared = 0;
    int commands = 0;
    // Empty means that nothing failed; Run tests the client's for exactly that.
    std::string failure;
};

// Monotonic, so a change of the system's date moves neither the deadline nor the frame pacing. It
// is not scaled, unlike CScaledClock.
double wallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Play passes a negative value when a frame has overrun, and then there is no pause.
void sleepMs(double ms) {
    if (ms <= 0)
        return;
    timespec pause{};
    pause.tv_sec = time_t(ms / 1000.0);
    // nanosleep refuses a nanosecond part of a whole second or more, so the whole seconds are
    // taken out first: 1500.5 ms becomes 1 s and 500500000 ns.
    pause.tv_nsec = long((ms - double(pause.tv_sec) * 1000.0) * 1e6);
    nanosleep(&pause, nullptr);
}

// write may take only part of the text, hence the loop. A full pipe makes it wait, so the client's
// progress depends on the host reading its reports.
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

// One side of the match, used in both processes with m_host choosing the role. Load comes first,
// then Host or Join, then Start and Play; Quit comes last, whether or not the steps before it
// succeeded.
class CPeer {
public:
    // The two peers get different impairment seeds from one match seed: 7 gives 14 for the host
    // and 15 for the client, and no other match seed shares them short of overflow. The deadline
    // counts from here, so loading and waiting for the port use up part of the limit.
    CPeer(bool host, const CTwoPeerMatch::SOptions& options, unsigned seed)
        : m_host(host), m_options(options), m_clock(options.timeScale),
          m_sockets(m_clock, options.impairment, seed * 2u + (host ? 0u : 1u)),
          m_manager(m_clock, impaired(options) ? &m_sockets : nullptr), m_deadline(wallSeconds() + options.limitSeconds) {}

    // The setup is taken by value because the seat and the session are overwritten for this peer.
    bool Load(CMatchRunner::SSetup setup) {
        setup.localPlayerId = m_host ? HOST_PLAYER : CLIENT_PLAYER;
        setup.multiplayer = &m_manager;
        if (!m_runner.Load(setup))
            return fail("the level did not load");
        // Made only after the runner has loaded, since it keeps a reference to the runner's game.
        m_match.reset(new CRecordingMatch(*m_runner.GetGame()));
        m_manager.SetMatch(m_match.get());
        m_playerId = setup.localPlayerId;
        // Mixing in the player gives each peer its own sequence of orders, and the same seed gives
        // the same sequence again.
        m_orderState = setup.seed * 2654435761u + unsigned(m_playerId);
        m_manager.SetDumpFolder(m_options.dumpFolder);
        // Only the client drops the command; the host still carries it out, and that is what
        // drives the two states apart.
        if (m_options.diverge && !m_host)
            m_manager.DropNextPeerCommandForTest();
        m_manager.SetMaxNbPlayers(2);
        return true;
    }

    // Host: opens the session; the port its client sends to.
    bool Host(quarn::u16& port) {
        Comms::SNetworkOptions network;
        network.hostPort = 0;
        network.broadcastAddress = LOOPBACK;
        m_manager.SetNetworkOptions(network);
        // A true return is not enough: a transport that is missing or still idle also counts as a
        // failure.
        if (!m_manager.MP_StartServer(true) || !m_manager.GetComms() ||
            m_manager.GetComms()->GetState() == Comms::COMMS_IDLE)
            return fail("the host could not open its session");
        // Read after the server has started, because port 0 left the choice to the system.
        port = m_manager.GetComms()->GetHostPort();
        m_manager.GetComms()->SetLogPriority(std::getenv("KV_TWO_PEER_TRACE") ? Comms::LOG_INFO : Comms::LOG_ERROR);
        return true;
    }

    // The port has to be the one the host reported, so this can only follow the host's own opening
    // of the session.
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

    // Until both devices are in the session and the start has come.
    bool Start() {
        // Needs a successful Host or Join before it, as the transport is used without a test.
        Comms& comms = *m_manager.GetComms();
        const quarn::u8 choices[mpmsg::CHOICES_SIZE] = {};
        bool seated = false;
        bool connectAsked = false;
        while (!timedOut()) {
            comms.update();
            if (!m_host && !connectAsked && comms.GetDevicesNo() >= 1) {
                // The flag takes the call's result, so a refused request is made again on the next
                // pass.
                connectAsked = comms.ConnectToServer_LocalWiFi(0);
            }
            if (!seated && m_host && comms.GetConnectedDevicesNo() == 1) {
                int client = -1;
                // The search begins at slot 1 because the host seats itself as device 0 below.
                for (int d = 1; d < mp::DEVICE_SLOTS && client < 0; ++d)
                    if (comms.IsDeviceConnected(d))
                        client = d;
                m_manager.MP_AddPlayerDetails("host", 0, HOST_PLAYER, choices);
                m_manager.MP_AddPlayerDetails("client", client, CLIENT_PLAYER, choices);
                seated = true;
            } else if (!seated && !m_host && connectAsked) {
                // The client fills in its seats as soon as its request was accepted, without
                // waiting for the connection, and gives no device number for itself.
                m_manager.MP_AddPlayerDetails("host", 0, HOST_PLAYER, choices);
                m_manager.MP_AddPlayerDetails("client", mpmsg::NO_DEVICE, CLIENT_PLAYER, choices);
                seated = true;
            }
            if (seated) {
                // These calls are repeated on each pass until MP_SyncPlayers reports the start;
                // the update at the top of the loop moves the messages in between.
                m_manager.SetLocalPlayerId(m_host ? HOST_PLAYER : CLIENT_PLAYER);
                comms.EnterGame();
                if (m_manager.MP_SyncPlayers())
                    return true;
            }
            // Wall time, not scaled: at scale 10 these 2 ms are 20 ms to the protocol.
            sleepMs(2);
        }
        return fail("the session did not start in time");
    }

    // The match in lockstep until this peer has played every tick and the
    // other is done (poll, called every frame, says so; none for the client).
    bool Play(int reportFd, const std::function<bool()>& poll) {
        // The sockets impair the match's datagrams alone.
        struct SImpairedPlay {
            // Tied to a scope so that each way out of Play, the failures included, switches the
            // impairment off again before Pump or Quit uses the sockets.
            explicit SImpairedPlay(CImpairedUdpSockets& sockets) : sockets(sockets) { sockets.SetActive(true); }
            ~SImpairedPlay() { sockets.SetActive(false); }
            CImpairedUdpSockets& sockets;
        } impairedPlay(m_sockets);
        Game* game = m_runner.GetGame();
        double frameStart = wallSeconds();
        // At scale 4 a 66 ms frame lasts 16.5 ms of wall time.
        const double frameSeconds = double(RTSMpManager::TICK_MS) / 1000.0 / m_options.timeScale;
        // Starts below 0 so that turn 0 is reported too.
        int lastTurnSent = -1;
        while (!timedOut()) {
            const int before = game->m_tickCount;
            // The application's frame: the transport, the player's touches,
            // then the level's ticks.
            if (Comms* comms = m_manager.GetComms())
                comms->update();
            // Tested with "at least" because a frame need not land on the exact tick. The next
            // order is counted from the current tick, so a stalled match does not repeat its
            // order: one given at tick 100 with a spacing of 50 is followed at 150 or the first
            // frame after.
            if (m_options.orderEvery > 0 && game->m_tickCount >= m_nextOrderTick) {
                GiveOrder(*game);
                m_nextOrderTick = game->m_tickCount + m_options.orderEvery;
            }
            m_runner.Tick();
            // A stalled frame leaves the tick count as it was and adds no hash. If a frame plays
            // several ticks, only the state after the last is recorded; compare passes over ticks
            // that one side lacks.
            if (game->m_tickCount != before) {
                const quarn::u64 hash = HashMatch(*game, IStateSink::VIEW_LOCKSTEP);
                m_result.ticks[game->m_tickCount] = hash;
                if (reportFd >= 0) {
                    char line[64];
                    std::snprintf(line, sizeof line, "t %d %016" PRIx64 "\n", game->m_tickCount, hash);
                    writeAll(reportFd, line);
                }
            }
            for (const auto& turn : m_match->turns) {
                // A turn is reported the first time it is seen here; a hash stored later under the
                // same turn would not be sent again.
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
            // Checked after the reports, so the hashes up to the break are already on their way to
            // the host.
            if (m_manager.IsOutOfSync()) {
                m_result.outOfSync = true;
                return fail("out of sync: " + m_manager.GetOutOfSyncReason());
            }
            // Called on every frame, not just once this peer is done, because the host's poll is
            // also what empties the client's pipe.
            const bool otherDone = poll ? poll() : true;
            const bool done = game->m_tickCount >= m_options.ticks;
            if (done && otherDone)
                break;
            // The host may lose the connection once the client has ended: if the client finished
            // at tick 2000 while the host is at 1998, the host plays the rest alone. A client that
            // is not done always fails here.
            if (!m_manager.IsConnected() && !done && (!m_host || !otherDone))
                return fail("the connection was lost at tick " + std::to_string(game->m_tickCount));
            if (std::getenv("KV_TWO_PEER_TRACE") && ++m_frames % 50 == 0)
                std::fprintf(stderr, "%s frame %d tick %d stalled %d waiting %d connected %d label %d delay %d ff %d\n",
                             m_host ? "host" : "client", m_frames, game->m_tickCount, m_manager.IsStalled(),
                             m_manager.IsHostWaiting(), m_manager.IsConnected(), m_manager.GetCurrentLabel(),
                             m_manager.GetTurnDelay(), m_manager.IsFastForward());
            // The schedule advances by a fixed step instead of restarting from the present, so
            // after a slow frame the next ones skip their sleep until the lost time is made up.
            frameStart += frameSeconds;
            sleepMs((frameStart - wallSeconds()) * 1000.0);
        }
        // Reached by finishing or by the deadline; the failures returned inside the loop leave
        // these three at 0.
        m_result.lastTick = game->m_tickCount;
        m_result.turnsCompared = m_manager.GetComparedTurns();
        m_result.commands = m_manager.GetCommandsSent();
        // Also fails a match that finished its last tick but passed the deadline by now.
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
        // A linear congruential step that wraps in 32 bits. Its low bits repeat after short
        // periods, so the draws below use higher ones.
        m_orderState = m_orderState * 1103515245u + 12345u;
        // About one order in three is an attack.
        const bool attack = (m_orderState >> 16) % 3 == 0;
        Command* command = commander->GetStaticCommand(attack ? "AttackArea" : "Move", Command::FLAG_LOCAL_INPUT);
        quarn::core::vector3df* point = command ? command->PositionValue(0) : nullptr;
        if (!point)
            return;
        m_orderState = m_orderState * 1103515245u + 12345u;
        // The remainder runs from 0 to 1399, so both coordinates lie between 200 and 1599.
        const float x = float(200 + int((m_orderState >> 8) % 1400));
        m_orderState = m_orderState * 1103515245u + 12345u;
        const float y = float(200 + int((m_orderState >> 8) % 1400));
        *point = quarn::core::vector3df(x, y, 0.f);
        command->SetPlayerId(m_playerId);
        for (const ManagedPtr<Entity>& unit : game.m_entityManager->GetPlayerUnitsById(m_playerId))
            if (unit && unit->IsUnit() && unit->HasCommand(game, command->GetIndex(), 0))
                command->Entities().AddEntity(unit);
        // With no unit able to take the command, nothing is sent, though the random state has
        // moved on.
        if (command->Entities().Size() > 0) {
            commander->Input(*command, true);
        }
    }

    // The transport alone, for the frames after the match.
    void Pump() {
        // Messages are handled but no tick is played, so the game state stays where Play left it.
        if (m_manager.GetComms()) {
            m_manager.GetComms()->update();
            m_manager.HandleIncomingMessages();
        }
    }

    void Quit() {
        if (m_manager.GetComms())
            m_manager.MP_QuitMultiplayerGame();
        // Members are destroyed in reverse order, the match before the manager, so the manager
        // must let go of its pointer first.
        m_manager.SetMatch(nullptr);
    }

    SPeerResult& Result() { return m_result; }
    // Keeps the first reason, as later failures are often its consequences, and returns false so
    // that callers can return it directly.
    bool fail(const std::string& why) {
        if (m_result.failure.empty())
            m_result.failure = why;
        return false;
    }

private:
    bool timedOut() const { return wallSeconds() > m_deadline; }
    // With all three at zero the manager gets no replacement sockets at all.
    static bool impaired(const CTwoPeerMatch::SOptions& options) {
        const CImpairedUdpSockets::SImpairment& i = options.impairment;
        return i.loss > 0. || i.duplication > 0. || i.jitterMs > 0;
    }

    bool m_host;
    CTwoPeerMatch::SOptions m_options;
    // Declared ahead of the sockets and the manager because both are constructed with this clock
    // and must not outlive it.
    CScaledClock m_clock;
    CImpairedUdpSockets m_sockets;
    RTSMpManager m_manager;
    CMatchRunner m_runner;
    std::unique_ptr<CRecordingMatch> m_match;
    double m_deadline;
    SPeerResult m_result;
    int m_frames = 0;
    int m_playerId = 0;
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
            // A timeout of 0 makes poll return at once. When the writer has gone, poll still
            // reports the pipe as ready and the read of 0 bytes below marks it closed.
            if (m_closed || poll(&ready, 1, 0) <= 0)
                break;
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            // A read can end in the middle of a line; the rest waits here until its newline
            // arrives.
            m_pending.append(buffer, size_t(n));
        }
        size_t line;
        while ((line = m_pending.find('\n')) != std::string::npos) {
            parse(m_pending.substr(0, line), client);
            m_pending.erase(0, line + 1);
        }
        // A closed pipe counts as done too, so a client that died early does not hold the host up;
        // Ended tells the two cases apart.
        return m_ended || m_closed;
    }
    bool Ended() const { return m_ended; }

private:
    // For example, "t 40 00000000000000ff" stores 255 under tick 40.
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
            std::getline(in, client.failure);
            // The separating space is left in front of the reason. Without this a clean end such
            // as "end 2000 0 180 " would give a failure of one space, and Run would take it for an
            // error.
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

// Walks the client's records and counts those the host also has; entries on one side only are
// skipped. The first difference is printed and ends the comparison.
int compare(const SPeerResult& host, const SPeerResult& client, int ticks) {
    int ticksCompared = 0, turnsCompared = 0;
    for (const auto& tick : client.ticks) {
        const auto own = host.ticks.find(tick.first);
        if (own == host.ticks.end())
            continue;
        if (own->second != tick.second) {
            std::printf("two-peer hashes differ after tick %d: host %016" PRIx64 " client %016" PRIx64 "\n",
                        tick.first, own->second, tick.second);
            return 1;
        }
        ++ticksCompared;
    }
    for (const auto& turn : client.turns) {
        const auto own = host.turns.find(turn.first);
        if (own == host.turns.end())
            continue;
        if (own->second != turn.second) {
            std::printf("two-peer hashes differ after turn %d\n", turn.first);
            return 1;
        }
        ++turnsCompared;
    }
    const quarn::u64 last = host.ticks.empty() ? 0 : host.ticks.rbegin()->second;
    std::printf("two-peer ticks %d ticks-compared %d turns-compared %d turns-checked-in-match %d/%d commands %d "
                "last %016" PRIx64 " %s\n",
                std::min(host.lastTick, client.lastTick), ticksCompared, turnsCompared, host.turnsCompared,
                client.turnsCompared, host.commands, last,
                host.lastTick >= ticks && client.lastTick >= ticks ? "equal" : "short");
    // Both must reach the wanted tick, and at least one turn must have been compared, so a run
    // with no common turn does not pass. With 2000 wanted, a client at 1999 gives "short" and 1.
    return host.lastTick >= ticks && client.lastTick >= ticks && turnsCompared > 0 ? 0 : 1;
}

} // namespace

int CTwoPeerMatch::Run(const CMatchRunner::SSetup& setup, const SOptions& options) {
    if (std::getenv("KV_TWO_PEER_TRACE"))
        setvbuf(stdout, nullptr, _IOLBF, 0);
    // The port goes from host to client, the reports from client to host; in each pair index 0 is
    // the reading end and 1 the writing end.
    int portPipe[2], reportPipe[2];
    if (pipe(portPipe) != 0 || pipe(reportPipe) != 0) {
        std::fprintf(stderr, "tool_MatchRunner: no pipes for the two peers\n");
        return 1;
    }
    // Text still buffered would be copied into the child by the fork and could be printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "tool_MatchRunner: cannot start the client peer\n");
        return 1;
    }
    if (child == 0) {
        // The child must not keep a writing end of the port pipe, or it would not see the pipe
        // close when the host fails before sending a port.
        close(portPipe[1]);
        close(reportPipe[0]);
        bool ok = false;
        std::string failure;
        {
            CPeer peer(false, options, setup.seed);
            quarn::u16 port = 0;
            pollfd ready{portPipe[0], POLLIN, 0};
            // The wait ends early if the host closes the pipe without writing: poll returns, the
            // read gives 0 bytes and gotPort is false.
            const bool gotPort = poll(&ready, 1, options.limitSeconds * 1000) > 0 &&
                                 read(portPipe[0], &port, sizeof port) == ssize_t(sizeof port);
            ok = gotPort && peer.Load(setup) && peer.Join(port) && peer.Start() && peer.Play(reportPipe[1], nullptr);
            if (!gotPort)
                peer.fail("no port from the host");
            const SPeerResult& result = peer.Result();
            char line[512];
            std::snprintf(line, sizeof line, "end %d %d %d %s\n", result.lastTick, result.outOfSync ? 1 : 0,
                          result.turnsCompared, result.failure.c_str());
            writeAll(reportPipe[1], line);
            // The host plays on alone once this peer is gone; give it the last turns first.
            for (int i = 0; i < 20 && ok; ++i) {
                peer.Pump();
                sleepMs(RTSMpManager::TICK_MS / double(options.timeScale));
            }
            peer.Quit();
        }
        close(reportPipe[1]);
        // Leaves without flushing the inherited output or running exit handlers. It runs no
        // destructors either, so the block above ends first to destroy the peer.
        _exit(ok ? 0 : 1);
    }
    close(portPipe[0]);
    // While the host held this end itself, the reader could never see the pipe close after the
    // client's death.
    close(reportPipe[1]);
    CPeer host(true, options, setup.seed);
    SPeerResult client;
    CReportReader reader(reportPipe[0]);
    quarn::u16 port = 0;
    bool ok = host.Load(setup) && host.Host(port);
    if (ok && write(portPipe[1], &port, sizeof port) != ssize_t(sizeof port))
        ok = host.fail("cannot hand the client its port");
    // Closed on failure as well, which releases a client still waiting for the port.
    close(portPipe[1]);
    ok = ok && host.Start() && host.Play(-1, [&]() { return reader.Pump(client); });
    // Allows the client 30 s more to send its end line when the host stopped first, and goes on
    // emptying the pipe meanwhile.
    const double until = wallSeconds() + 30;
    while (!reader.Pump(client) && wallSeconds() < until)
        sleepMs(10);
    host.Quit();
    int status = 0;
    // The exit status is not used; the verdict rests on the end line. The reading end is closed
    // only afterwards, as a client still writing to a pipe without a reader would be killed by a
    // signal.
    waitpid(child, &status, 0);
    close(reportPipe[0]);
    if (!ok || !reader.Ended() || !client.failure.empty()) {
        std::printf("two-peer failed: host: %s; client: %s\n", host.Result().failure.c_str(),
                    reader.Ended() ? client.failure.c_str() : "no report");
        return 1;
    }
    return compare(host.Result(), client, options.ticks);
}
