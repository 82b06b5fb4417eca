// Plays a level headless: loads the level file and its object library (by
// path, or a level of a data root's catalogue by name, with its own string
// pack and the root's game database when it has one) into a match with the
// sample game database, seats players 1 and 2, runs the
// ticks with a script's move orders and prints the state hash and the peer
// hash (without this device's own view), per tick or at the end; can dump
// the whole state, or its peer view, as named text after one tick.
#include "CLockstepPeers.h"
#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CMatchRunner.h"
#include "headlessmatch/CMatchSummary.h"
#include "writers/GameDbSample.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Multiplayer/RTSMpManager.h"
#include "Multiplayer/RTSReplay.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

namespace {

// Turns the command line into one setup and then takes one of two paths. With --peers or
// --two-peer it hands the setup to CLockstepPeers::Run and returns its status. Otherwise a single
// CMatchRunner loads the setup, takes the script, may load a saved game over the level and is
// ticked in a loop. In that loop hashes, dumps, saves and the summary are keyed to the runner's
// own tick count, so a match resumed from a saved game keeps its numbering. Exit status 2 means a
// bad command line, and 1 a step that failed while running.
const char* const USAGE =
    "usage: tool_MatchRunner [options] LEVEL.lvc\n"
    "       tool_MatchRunner [options] --data-root DIR --level NAME\n"
    "  --library FILE   object library (gol.bin beside the level)\n"
    "  --data-root DIR  a data root: its levels.txt, packages and files\n"
    "  --level NAME     the catalogue's level of that base name (its N.lvc, gol.bin, and\n"
    "                   gamedb.gamedb with GlobalStringTable.gst when the root has them)\n"
    "  --language SUF   the string packs' language suffix (_EN)\n"
    "  --templates N    unit templates of the sample game database (24)\n"
    "  --script FILE    orders: \"<tick> move|attack player:<id>|<id>,<id>.. <x> <y>\" a line\n"
    "  --ticks N        ticks of 66 ms to run (100); with --until-won the most to run\n"
    "  --until-won      stop after the tick on which a player has won (every other player has quit\n"
    "                   or is left without units and buildings), and print \"winner player <id> tick\n"
    "                   <tick>\", or \"winner none tick <tick>\" when no one had won by the last tick\n"
    "                   or every player was left with nothing\n"
    "  --seed N         the match's random seed (1)\n"
    "  --local-player N the player this device plays (the first seat, 1)\n"
    "  --every          print \"<tick> <hash> <peer hash>\" after every tick, not only the last\n"
    "  --dump-at T      write the state as named text after tick T (0: after loading)\n"
    "  --dump FILE      where the dump goes (standard output)\n"
    "  --peer-dump      dump the peer view: without the local fog, visibility and the like\n"
    "  --save-at T      write the match to a saved game after tick T\n"
    "  --save NAME      the saved game's name in the save folder data/ below the working\n"
    "                   directory (a save name: NAME.svd, NAME.sav, NAME.gamesaved)\n"
    "  --reload         read the saved game back into the match right after writing it, and play\n"
    "                   on from what the file holds (what a later start from it must equal)\n"
    "  --load NAME      start from that saved game of the save folder (made on the same level\n"
    "                   and seats) and play on from its tick up to --ticks\n"
    "  --armies         at the end, print \"units <player>:<count> ...\" of every player\n"
    "  --computer-player N  a skirmish computer player plays player N (after the level loaded)\n"
    "  --building-pattern ID,T,T..  a building pattern for computer players: its id, then template\n"
    "                   ids in building order (every difficulty)\n"
    "  --resources M,E  every player's minerals and energy once the level has loaded (the level's)\n"
    "  --record DIR     record the match into DIR (its replay.dat, named match__<level>.rpl at the\n"
    "                   end; the path is printed as \"replay <path>\")\n"
    "  --replay FILE    play a recorded match: its seed, players and orders (no --script), as\n"
    "                   many ticks as it holds (--ticks the most)\n"
    "  --program-replay FILE  the same for a replay the program recorded: its players and computer\n"
    "                   players seated as the program seats them\n"
    "  --input-orders   the script's orders as the local player's input, as a replay records them\n"
    "  --summary        at the end, print a line a player: \"summary player <id> buildings <n> minerals <n>\n"
    "                   trained <n> units-lost <n> buildings-lost <n> units-left <n> buildings-left <n>\"\n"
    "                   (buildings finished after the load, minerals gathered, units out of production\n"
    "                   queues, combat units and buildings lost, units and buildings left), then \"tally\n"
    "                   researches <n> abilities <n> attack-waves <n> commands <kind>:<n>,.. orders <type>:<n>,..\n"
    "                   ai-actions <type>:<n>,..\" (what ran in the match: researches completed, abilities\n"
    "                   cast, computer players' attack waves, command kinds run, orders given to entities\n"
    "                   and computer players' actions started, by type)\n"
    "  --two-peer       two processes play the match as host (player 1) and client (player 2) of a local\n"
    "                   session over the loopback address, each giving its own player's orders, for\n"
    "                   --ticks ticks; prints \"two-peer ticks <n> ticks-compared <n> turns-compared <n> ...\n"
    "                   equal\" when their state hashes agreed after every tick both reported\n"
    "  --peers N        the same with N processes (2 to 4): the host (player 1) and clients playing\n"
    "                   players 2 to N, a seat for each; prints \"<n>-peer ticks ...\" (<n> two, three or\n"
    "                   four), the clients' figures summed (--two-peer is --peers 2)\n"
    "  --time-scale N   the peers' protocol clock runs N times the wall clock (1)\n"
    "  --diverge        with --two-peer or --peers: the client of player 2 drops the first command it\n"
    "                   receives, so that the match ends out of sync (\"two-peer failed: ...\", exit status 1)\n"
    "  --dump-dir DIR   with --two-peer or --peers: where each peer writes its state when the match is\n"
    "                   out of sync\n"
    "  --order-every N  with --two-peer or --peers: each peer orders its player's units every N ticks\n"
    "                   (50; 0 never)\n"
    "  --impair L,J,D   with --two-peer or --peers: during the match (not the joining) every peer loses\n"
    "                   L % of the datagrams it sends, delays each by 0 to 2 J ms (so that they overtake\n"
    "                   one another) and sends D % twice (seeded)\n";

// Takes the text only as one whole decimal number from low to high, both included: "12x" stops at
// the x and fails, and an empty text fails because strtol consumes nothing. On failure out keeps
// its old value, so the caller's default survives. A number too large for long is clamped by
// strtol to the end of its range, which the bounds used here then judge.
bool parseCount(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Comma-separated integers, at least one; false for anything else.
bool parseList(const char* text, std::vector<int32_t>& out) {
    // Clears first, so a repeated option replaces the earlier list instead of adding to it. On
    // failure the items read so far stay in out, so a caller must not use the list after false.
    out.clear();
    // The loop has no condition of its own and leaves only through a return. For "12,-1" the first
    // round reads 12 and stops at the comma, and the second reads -1 and stops at the terminator.
    // "12," fails in its second round, because nothing is left to convert and end equals p.
    for (const char* p = text;;) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        // The lower bound lets -1 through, so callers that want amounts or percentages check for
        // negative items themselves. The upper bound keeps each item well inside int32_t for the
        // cast below.
        if (end == p || value < -1 || value > 32767)
            return false;
        out.push_back(int32_t(value));
        if (*end == '\0')
            return true;
        if (*end != ',')
            return false;
        p = end + 1;
    }
}

bool writeDump(const std::string& path, const std::string& text) {
    // An empty path stands for standard output, which is left open for the hashes and reports that
    // follow.
    if (path.empty())
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "tool_MatchRunner: cannot write %s\n", path.c_str());
        return false;
    }
    // The result is kept until the file is closed, because buffered bytes may reach the disk only
    // in fclose. Calling fclose first in the next expression closes the file even after a short
    // write, and either failure makes the dump fail.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Prints the tick and then the two hashes, each padded to 16 hexadecimal digits so that the output
// of two runs can be compared line by line. The second hash takes the peer view, the one to
// compare between devices.
void printHashes(const CMatchRunner& runner) {
    std::printf("%d %016" PRIx64 " %016" PRIx64 "\n", runner.GetTick(), runner.Hash(),
                runner.Hash(IStateSink::VIEW_PEER));
}

// The units each player has left, in player order.
void printArmies(const CMatchRunner& runner) {
    // With no game the loop below does not run and the line is just "units". Otherwise each player
    // adds an id and a count, as in "units 1:12 2:0".
    const Game* game = runner.GetGame();
    std::string line = "units";
    for (size_t i = 0; game && i < game->m_players.size(); ++i) {
        const GamePlayer* player = game->GetPlayerByIndex(int(i));
        int count = 0;
        // Counts entries, not the size of the list, since a ManagedPtr in it may be empty and must
        // not count as a unit.
        for (const ManagedPtr<Entity>& unit : player->units)
            count += unit ? 1 : 0;
        line += " " + std::to_string(player->id) + ":" + std::to_string(count);
    }
    std::printf("%s\n", line.c_str());
}

// The short circuit keeps the order: the file is read back only after a successful save, and
// without reload the save alone decides the result. After a reload the same runner goes on from
// what it read.
bool saveAndReload(CMatchRunner& runner, const std::string& name, bool reload) {
    return runner.Save(name) && (!reload || runner.LoadSaved(name));
}

} // namespace

int main(int argc, char** argv) {
    CMatchRunner::SSetup setup;
    std::string scriptFile, dumpFile, saveName, loadName;
    // For dumpAt and saveAt, -1 means not asked for: the parser accepts no value below 0 for them.
    // In the same way localPlayer 0 means not given, as the option starts at 1.
    long templates = 24, ticks = 100, seed = 1, dumpAt = -1, localPlayer = 0, saveAt = -1;
    bool every = false, peerDump = false, armies = false, summarise = false, reload = false, untilWon = false;
    long peers = 0;
    bool diverge = false;
    std::string dumpDir;
    std::vector<int32_t> impair;
    long orderEvery = 50;
    long timeScale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option with a value tests this flag, so one that ends the command line without its
        // value matches no branch, reaches the last else and prints the usage text.
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--library" && hasValue) {
            setup.libraryFile = argv[++i];
        } else if (arg == "--data-root" && hasValue) {
            setup.dataRoot = argv[++i];
        } else if (arg == "--level" && hasValue) {
            setup.levelName = argv[++i];
        } else if (arg == "--language" && hasValue) {
            setup.languageSuffix = argv[++i];
        } else if (arg == "--templates" && hasValue) {
            ok = parseCount(argv[++i], 1, 1000, templates);
        } else if (arg == "--script" && hasValue) {
            scriptFile = argv[++i];
        } else if (arg == "--ticks" && hasValue) {
            ok = parseCount(argv[++i], 0, 10000000, ticks);
        } else if (arg == "--seed" && hasValue) {
            // The upper bound is the largest 32-bit unsigned value, so the later cast to uint32_t
            // keeps the seed as typed.
            ok = parseCount(argv[++i], 0, 0xFFFFFFFFL, seed);
        } else if (arg == "--local-player" && hasValue) {
            ok = parseCount(argv[++i], 1, 255, localPlayer);
        } else if (arg == "--peer-dump") {
            peerDump = true;
        } else if (arg == "--armies") {
            armies = true;
        } else if (arg == "--computer-player" && hasValue) {
            long id = 0;
            ok = parseCount(argv[++i], 0, 7, id);
            setup.computerPlayers.push_back(int(id));
        } else if (arg == "--building-pattern" && hasValue) {
            std::vector<int32_t> pattern;
            ok = parseList(argv[++i], pattern);
            setup.buildingPatterns.push_back(pattern);
        } else if (arg == "--resources" && hasValue) {
            std::vector<int32_t> amounts;
            // Needs exactly two amounts, and rejects the -1 that parseList would let through.
            // "500,200" gives 500 minerals and 200 energy, while "500" alone is a usage error.
            ok = parseList(argv[++i], amounts) && amounts.size() == 2 && amounts[0] >= 0 && amounts[1] >= 0;
            if (ok)
                setup.startResources = std::make_pair(int(amounts[0]), int(amounts[1]));
        } else if (arg == "--summary") {
            summarise = true;
        } else if (arg == "--until-won") {
            untilWon = true;
        } else if (arg == "--two-peer") {
            // Repeating --two-peer, or adding it after --peers 2, is harmless because both ask for
            // the same count. After --peers 3 it contradicts the earlier option and is refused.
            ok = peers == 0 || peers == 2;
            peers = 2;
        } else if (arg == "--peers" && hasValue) {
            // A count that is already set refuses this option, even when both numbers agree. The
            // bounds come from CLockstepPeers, so the parser follows the limits of the class that
            // runs the peers.
            ok = peers == 0 && parseCount(argv[++i], CLockstepPeers::MIN_PEERS, CLockstepPeers::MAX_PEERS, peers);
        } else if (arg == "--diverge") {
            diverge = true;
        } else if (arg == "--order-every" && hasValue) {
            ok = parseCount(argv[++i], 0, 100000, orderEvery);
        } else if (arg == "--impair" && hasValue) {
            // Loss and duplication are percentages and stop at 100. The jitter in the middle is in
            // milliseconds and has no upper limit here beyond the one parseList sets.
            ok = parseList(argv[++i], impair) && impair.size() == 3 && impair[0] >= 0 && impair[0] <= 100 &&
                 impair[1] >= 0 && impair[2] >= 0 && impair[2] <= 100;
        } else if (arg == "--dump-dir" && hasValue) {
            dumpDir = argv[++i];
        } else if (arg == "--time-scale" && hasValue) {
            ok = parseCount(argv[++i], 1, 50, timeScale);
        } else if (arg == "--every") {
            every = true;
        } else if (arg == "--dump-at" && hasValue) {
            ok = parseCount(argv[++i], 0, 10000000, dumpAt);
        } else if (arg == "--save-at" && hasValue) {
            ok = parseCount(argv[++i], 0, 10000000, saveAt);
        } else if (arg == "--save" && hasValue) {
            saveName = argv[++i];
        } else if (arg == "--reload") {
            reload = true;
        } else if (arg == "--load" && hasValue) {
            loadName = argv[++i];
        } else if (arg == "--record" && hasValue) {
            setup.recordFolder = argv[++i];
        } else if (arg == "--replay" && hasValue) {
            setup.replayFile = argv[++i];
        } else if (arg == "--program-replay" && hasValue) {
            setup.replayFile = argv[++i];
            setup.replayFromProgram = true;
        } else if (arg == "--input-orders") {
            setup.ordersAsInput = true;
        } else if (arg == "--dump" && hasValue) {
            dumpFile = argv[++i];
        } else if (setup.levelFile.empty() && arg[0] != '-') {
            // The first argument without a leading dash becomes the level file. A second one finds
            // levelFile filled and falls into the error branch, as does an option the chain does
            // not know.
            setup.levelFile = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    // The first test demands exactly one way to name the level, a file or a catalogue name. The
    // second ties --level and --data-root together. LEVEL.lvc with --data-root therefore fails,
    // because the level name is empty while the root is not.
    if (setup.levelFile.empty() == setup.levelName.empty() || setup.levelName.empty() != setup.dataRoot.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // The tick and the name of a save belong together: either both are given or neither. The
    // reload needs a name as well, since it reads the file the save has just written.
    if ((saveAt >= 0) == saveName.empty() || (reload && saveName.empty())) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Looks for the library beside the level file: "maps/a.lvc" keeps "maps/" and gives
    // "maps/gol.bin", and a bare "a.lvc" gives "gol.bin" in the working directory. A level chosen
    // by name leaves libraryFile as the options set it.
    if (setup.libraryFile.empty() && !setup.levelFile.empty()) {
        const size_t slash = setup.levelFile.rfind('/');
        setup.libraryFile = (slash == std::string::npos ? std::string() : setup.levelFile.substr(0, slash + 1)) + "gol.bin";
    }
    CCommandScript script;
    if (!scriptFile.empty() && !script.Load(scriptFile))
        return 1;
    const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(int(templates));
    setup.database = database.database;
    setup.strings = database.strings;
    setup.seed = uint32_t(seed);
    setup.localPlayerId = int(localPlayer);
    const IStateSink::E_VIEW dumpView = peerDump ? IStateSink::VIEW_PEER : IStateSink::VIEW_WHOLE;
    // The peer run gets the setup and these options and nothing else. The script, dump tick, save
    // and summary options belong to the single match further down, which this branch never
    // reaches.
    if (peers > 0) {
        CLockstepPeers::SOptions options;
        options.peers = int(peers);
        options.ticks = int(ticks);
        options.timeScale = int(timeScale);
        options.diverge = diverge;
        options.dumpFolder = dumpDir;
        options.orderEvery = int(orderEvery);
        // Twice the match's protocol time in wall time, and a minute for the joining.
        const long matchSeconds = ticks * RTSMpManager::TICK_MS / 1000 / timeScale;
        // The limit only grows, as the larger of the default and the computed time wins. With 66
        // ms ticks, 10000 ticks at time scale 10 are 660 s of protocol time and 66 s of wall time,
        // so the computed limit is 2 * 66 + 60 = 192 s.
        options.limitSeconds = int(std::max(long(options.limitSeconds), 2 * matchSeconds + 60));
        // The list is empty unless --impair was given, and then holds exactly three items, so the
        // indexing is in range. "5,40,2" becomes a loss of 0.05, a jitter of 40 ms and a
        // duplication of 0.02.
        if (!impair.empty()) {
            options.impairment.loss = impair[0] / 100.;
            options.impairment.jitterMs = int(impair[1]);
            options.impairment.duplication = impair[2] / 100.;
        }
        return CLockstepPeers::Run(setup, options);
    }

    CMatchRunner runner;
    // The level is loaded even when a saved game follows, because LoadSaved reads into a match
    // that already has its level and seats.
    if (!runner.Load(setup))
        return 1;
    runner.SetScript(script);
    if (!loadName.empty() && !runner.LoadSaved(loadName))
        return 1;
    CMatchSummary summary;
    // The first look comes before any tick, and the loop then looks again after each tick, so the
    // summary sees the state the match started from as well as each later one.
    if (summarise)
        summary.Observe(*runner.GetGame());
    // Compares with the runner's tick rather than 0, so after --load of a match saved at tick 500
    // a --dump-at 500 is served here. The loop tests only ticks it has just run and would miss the
    // starting one.
    if (dumpAt == runner.GetTick() && !writeDump(dumpFile, runner.Dump(dumpView)))
        return 1;
    if (saveAt == runner.GetTick() && !saveAndReload(runner, saveName, reload))
        return 1;
    const long first = runner.GetTick();
    // Without --until-won the variable keeps the "not yet" value for the whole run, so the loop
    // below ends by tick count or at the end of a replay. With it, a match already decided at the
    // start runs no tick at all.
    int winner = untilWon ? runner.Winner() : int(CMatchRunner::NO_WINNER_YET);
    const RTSReplay* replay = setup.replayFile.empty() ? nullptr : runner.GetReplay();
    while (runner.GetTick() < ticks && winner == CMatchRunner::NO_WINNER_YET) {
        runner.Tick();
        // The tick that found the replay's end is not one it recorded.
        if (replay && replay->HasEnded())
            break;
        // The work after a tick has a fixed order: summary, winner, hashes, dump, save. The hashes
        // and the dump thus show the state before a --reload, and the next tick is the first to
        // run on what the file held.
        const long t = runner.GetTick();
        if (summarise)
            summary.Observe(*runner.GetGame());
        if (untilWon)
            winner = runner.Winner();
        // The tick that decides the match is printed too, since the loop ends after it and t need
        // not have reached the limit.
        if (every || t == ticks || winner != CMatchRunner::NO_WINNER_YET)
            printHashes(runner);
        if (t == dumpAt && !writeDump(dumpFile, runner.Dump(dumpView)))
            return 1;
        if (t == saveAt && !saveAndReload(runner, saveName, reload))
            return 1;
    }
    // Covers runs in which the loop had nothing to do: --ticks 0, a saved game already at or past
    // the limit, or a match decided at the start. Their one hash line is printed here, and a run
    // that ticked to its limit does not print its last line twice.
    if (first >= ticks || (first == runner.GetTick() && winner != CMatchRunner::NO_WINNER_YET))
        printHashes(runner);
    if (armies)
        printArmies(runner);
    if (summarise) {
        std::fputs(summary.Format().c_str(), stdout);
        std::fputs(CMatchSummary::FormatTally(MatchTally::Current()).c_str(), stdout);
    }
    // The recording is closed only after the last tick, and its final path is known only then. An
    // empty path means it could not be finished and ends the program with status 1.
    if (!setup.recordFolder.empty()) {
        const std::string path = runner.FinishRecording();
        if (path.empty())
            return 1;
        std::printf("replay %s\n", path.c_str());
    }
    if (untilWon) {
        // Player ids are positive here, so both "not yet" and a match that left every player with
        // nothing take the "none" line.
        if (winner > 0)
            std::printf("winner player %d tick %d\n", winner, runner.GetTick());
        else
            std::printf("winner none tick %d\n", runner.GetTick());
    }
    // Output is buffered, so a full disk or a closed pipe may show up only at this flush. Testing
    // it keeps a run with lost hash lines from reporting success.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
