/*
 * Records a match into a binary replay and feeds one back tick by tick. Recording runs InitSave,
 * then Save(command) and SaveFrameLength as the match goes, then Close, and last the Save()
 * without arguments, which refuses while a recording is open. Commands go straight to the file
 * while seven-bit tick lengths gather in m_block, so commands stand ahead of the block that times
 * them. Playback runs InitLoad, then NextFrameTime for each tick, which reads on through readBody
 * and releases held commands when they fall due. Both directions share m_position, m_stream and
 * m_buffer, so starting either one first closes whatever was running.
 */
#include "Multiplayer/RTSReplay.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The working file is opened with "wb", so a recording that was never given its final name is
// overwritten by the next one.
const char kRecordingName[] = "replay.dat";

// Low byte first, whatever the machine's own order: 524 (0x020C) is stored as 0C 02.
void putU16(quarn::u8* at, unsigned value) {
    at[0] = quarn::u8(value);
    at[1] = quarn::u8(value >> 8);
}

void putU32(quarn::u8* at, quarn::u32 value) {
    for (int i = 0; i < 4; ++i)
        at[i] = quarn::u8(value >> (8 * i));
}

unsigned getU16(const quarn::u8* at) { return unsigned(at[0]) | (unsigned(at[1]) << 8); }

quarn::u32 getU32(const quarn::u8* at) {
    return quarn::u32(at[0]) | (quarn::u32(at[1]) << 8) | (quarn::u32(at[2]) << 16) | (quarn::u32(at[3]) << 24);
}

// The array reference ties the buffer to exactly HEADER_BYTES, so sizeof(bytes) is 88 here and not
// the size of a pointer.
void encodeHeader(const SReplayHeader& header, quarn::u8 (&bytes)[RTSReplay::HEADER_BYTES]) {
    // Clearing first gives the reserved bytes 4 to 7 and 15 a fixed value of zero.
    std::memset(bytes, 0, sizeof(bytes));
    putU16(bytes, header.version);
    putU16(bytes + 2, quarn::u16(header.gameType));
    putU32(bytes + 8, header.seed);
    bytes[12] = header.gameMode;
    bytes[13] = header.difficulty;
    bytes[14] = header.sevenBit;
    putU32(bytes + 16, header.stringPatchLength);
    putU32(bytes + 20, header.databasePatchLength);
    // At most 63 characters are copied, so the last byte of the 64-byte field keeps its zero from
    // the memset; a longer name is cut.
    std::strncpy(reinterpret_cast<char*>(bytes + 24), header.levelFile.c_str(), 63);
}

SReplayHeader decodeHeader(const quarn::u8 (&bytes)[RTSReplay::HEADER_BYTES]) {
    SReplayHeader header;
    header.version = quarn::u16(getU16(bytes));
    // Going through s16 restores the sign: a game type of -1 is stored as FF FF and reads back as
    // -1, not 65535.
    header.gameType = quarn::s16(getU16(bytes + 2));
    header.seed = getU32(bytes + 8);
    header.gameMode = bytes[12];
    header.difficulty = bytes[13];
    header.sevenBit = bytes[14];
    header.stringPatchLength = getU32(bytes + 16);
    header.databasePatchLength = getU32(bytes + 20);
    // The name field need not end in a NUL: it is read within its 64 bytes.
    const char* name = reinterpret_cast<const char*>(bytes + 24);
    header.levelFile.assign(name, strnlen(name, 64));
    return header;
}

// The level's file name without its folders, as the catalogue names it.
std::string baseName(const std::string& path) {
    // Both separators count, so a path written with backslashes is cut as well; a path without
    // either comes back whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Syncs the directory itself, since syncing a file does not cover the directory entry that names
// it.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

RTSReplay::RTSReplay(std::string saveFolder) : m_saveFolder(std::move(saveFolder)) {
    std::memset(m_block, 0, sizeof(m_block));
    // Byte 0 of the block stays the mark while groups fill the bytes after it, so the block can be
    // written in one piece, and its first byte alone serves as the multiplayer mark.
    m_block[0] = MARK;
}

RTSReplay::~RTSReplay() { Close(); }

std::string RTSReplay::pathOf(const std::string& name) const { return m_saveFolder + "/" + name; }

// Fills the header from the match, then writes header, patches and player table in the order
// readSetup reads them. Any recording or playback in progress is ended first, even when the mode
// is then refused.
bool RTSReplay::InitSave(Game& game, bool sevenBit, const SRecordSettings& settings) {
    Close();
    const int mode = game.GetGameMode();
    if (mode != Game::E_GAME_MODE_SKIRMISH && mode != Game::E_GAME_MODE_MULTIPLAYER)
        return false;
    m_header = SReplayHeader();
    m_header.version = VERSION;
    m_header.gameType = quarn::s16(settings.gameType);
    m_header.seed = game.m_seed.GetSeed();
    m_header.gameMode = quarn::u8(mode);
    m_header.difficulty = quarn::u8(game.m_difficulty);
    m_header.sevenBit = sevenBit ? 1 : 0;
    m_header.stringPatchLength = quarn::u32(settings.stringPatch.size());
    m_header.databasePatchLength = quarn::u32(settings.databasePatch.size());
    m_header.levelFile = baseName(settings.levelFile);
    m_skipNextTick = false;

    std::string level = m_header.levelFile;
    // Cuts at the first dot, not the last: "map.v2.lvl" becomes "map". A dot in first place is
    // left alone, or the name would be empty.
    const size_t dot = level.find('.');
    if (dot != std::string::npos && dot != 0)
        level.resize(dot);
    m_replayName = settings.date + "__" + level + ".rpl";
    m_levelId = settings.levelId;

    m_writeFile = std::fopen(pathOf(kRecordingName).c_str(), "wb");
    if (!m_writeFile) {
        CGameLog::error("Replay: %s cannot be written (%s); the match is not recorded", kRecordingName,
                        std::strerror(errno));
        return false;
    }
    // Set before the first write, because failWrite clears it; set afterwards, it would turn a
    // failed recording back on.
    m_recording = true;
    m_writeFailed = false;
    quarn::u8 header[HEADER_BYTES];
    encodeHeader(m_header, header);
    writeBytes(header, sizeof(header));
    writeBytes(settings.stringPatch.data(), settings.stringPatch.size());
    writeBytes(settings.databasePatch.data(), settings.databasePatch.size());

    // The players, at most a byte's worth.
    const int count = std::min<int>(int(game.m_players.size()), 255);
    const GamePlayer* main = game.GetMainPlayer();
    std::vector<quarn::u8> players;
    players.push_back(quarn::u8(count));
    // The main player's id follows the count; 0 stands for no main player.
    players.push_back(quarn::u8(main ? main->id : 0));
    for (int i = 0; i < count; ++i) {
        const GamePlayer& player = *game.m_players[size_t(i)];
        players.insert(players.end(), {quarn::u8(player.id), quarn::u8(player.race), quarn::u8(player.colour),
                                       quarn::u8(player.team)});
    }
    if (mode == Game::E_GAME_MODE_MULTIPLAYER) {
        for (int id = 1; id <= count; ++id) {
            const GamePlayer* player = game.GetPlayerById(id, true);
            // An id without a player still writes an empty name, because the reader expects one
            // name for each entry of the table. The cut at 0xFFFF keeps the length within its two
            // bytes.
            const std::string name = player ? player->name.substr(0, 0xFFFF) : std::string();
            players.push_back(quarn::u8(name.size()));
            players.push_back(quarn::u8(name.size() >> 8));
            players.insert(players.end(), name.begin(), name.end());
            // The closing NUL is not part of the stored length; readSetup reads length + 1 bytes
            // to step over it.
            players.push_back(0);
        }
    }
    writeBytes(players.data(), players.size());
    m_block[0] = MARK;
    m_sevenBit = sevenBit;
    // m_position means two things: in seven-bit mode the next free byte in the block, starting at
    // 1 behind the mark, otherwise the ticks since the last mark, starting at 0.
    if (sevenBit) {
        m_position = 1;
        m_stream.reset(new SevenBitStream(&RTSReplay::writeGroup, this, false));
    } else {
        m_position = 0;
    }
    m_saved = false;
    m_game = &game;
    if (m_writeFailed)
        return false;
    return true;
}

// After a failure each further write does nothing and returns false, so callers may ignore the
// result and look at m_writeFailed later. A count of zero, such as an empty patch, succeeds
// without touching the file.
bool RTSReplay::writeBytes(const void* bytes, size_t count) {
    if (!m_writeFile || m_writeFailed)
        return false;
    if (count && std::fwrite(bytes, 1, count, m_writeFile) != count) {
        failWrite();
        return false;
    }
    return true;
}

void RTSReplay::failWrite() {
    if (!m_writeFailed)
        CGameLog::error("Replay: writing %s failed (%s); the recording stops and is not kept", kRecordingName,
                        std::strerror(errno));
    // Stays set after the file is closed, so that Save() refuses to name it; a later InitSave that
    // opens its file clears it.
    m_writeFailed = true;
    m_recording = false;
    m_stream.reset();
    if (m_writeFile) {
        std::fclose(m_writeFile);
        m_writeFile = nullptr;
    }
}

// Called by the stream with a finished group, self being the replay. Groups are packed behind the
// mark, and the block is written when the position reaches 64, which takes groups that divide the
// 63 bytes evenly.
bool RTSReplay::writeGroup(quarn::u8* group, void* self) {
    RTSReplay& replay = *static_cast<RTSReplay*>(self);
    if (replay.m_position < 1 || replay.m_position + SevenBitStream::GROUP_BYTES > BLOCK_BYTES)
        replay.m_position = 1;
    std::memcpy(replay.m_block + replay.m_position, group, SevenBitStream::GROUP_BYTES);
    replay.m_position += SevenBitStream::GROUP_BYTES;
    if (replay.m_position > BLOCK_BYTES - 1) {
        replay.writeBytes(replay.m_block, BLOCK_BYTES);
        replay.m_position = 1;
    }
    return true;
}

void RTSReplay::Save(const Command& command) {
    if (!m_recording || !(command.GetFlags() & Command::FLAG_LOCAL_INPUT))
        return;
    // The call without a buffer only measures; a size of 0 means there is nothing to record.
    const unsigned int size = command.serialize(nullptr, 0, Command::FLAG_REPLAY);
    if (size == 0)
        return;
    // The doubling below needs a start above zero: closeFiles empties the buffer, and doubling 0
    // would never end. From 64, a command of 150 bytes gets a buffer of 256.
    if (m_buffer.size() < 64)
        m_buffer.resize(64);
    while (m_buffer.size() < size)
        m_buffer.resize(m_buffer.size() * 2);
    // A second size that differs from the measured one drops the command whole, since a partial
    // record would put the reader out of step for the rest of the file.
    if (command.serialize(m_buffer.data(), (unsigned int)m_buffer.size(), Command::FLAG_REPLAY) != size)
        return;
    writeBytes(m_buffer.data(), size);
}

// Takes the length of one tick. Seven-bit mode stores the value; otherwise the tick is only
// counted, and its length is lost.
void RTSReplay::SaveFrameLength(quarn::u32 length) {
    if (!m_recording)
        return;
    // The flag covers a single tick: it is cleared here, and the tick after it is recorded again.
    if (m_skipNextTick) {
        m_skipNextTick = false;
        return;
    }
    if (length == SKIP_TICK_MS || length == FAST_TICK_MS) {
        CGameLog::log("Replay: ticks of %u ms (a skipped cinematic or tenfold speed): the recording ends", length);
        Close();
        return;
    }
    if (m_sevenBit) {
        m_stream->Write(length);
        return;
    }
    // The 72nd tick brings the count to 72, which writes a mark and starts again from 0. After 100
    // ticks the file holds one mark and m_position is 28.
    if (++m_position > TICKS_PER_MARK - 1) {
        m_position = 0;
        const quarn::u8 mark = MARK;
        writeBytes(&mark, 1);
    }
}

// Works in any state, idle included. For a recording it writes the end record first and the last
// block or mark after it, so a reader knows where to stop before it plays that last stretch.
void RTSReplay::Close() {
    if (m_recording) {
        quarn::u8 end[4] = {END_RECORD, 0, 0, 0};
        if (m_sevenBit) {
            // Computed before the flush, so it names where the pending group will end, not where
            // the block stands now. A group that would end at 64 fills the block, and the position
            // is stored as 1.
            const int position = m_position + SevenBitStream::GROUP_BYTES;
            end[1] = quarn::u8(position > BLOCK_BYTES - 1 ? 1 : position);
            // The stream's count tells how far into the final group the recording got;
            // NextFrameTime compares it with the count of its own stream.
            end[2] = quarn::u8(m_stream ? m_stream->GetCount() : 0);
        } else {
            end[1] = quarn::u8(m_position);
        }
        const GamePlayer* main = m_game ? m_game->GetMainPlayer() : nullptr;
        // 1 is a victory, 2 a defeat and 0 a match left undecided. Victory is tested first and
        // wins if both times are set.
        end[3] = main && main->victoryTime > 0 ? 1 : main && main->defeatTime > 0 ? 2 : 0;
        writeBytes(end, sizeof(end));
        // Has to come before the block is written below, as it moves the pending values into
        // m_block through writeGroup.
        if (m_stream)
            m_stream->Flush();
        m_stream.reset();
        if (m_sevenBit)
            writeBytes(m_block, BLOCK_BYTES);
        else
            writeBytes(m_block, 1);
        if (m_writeFile) {
            // The data is forced to disk before Save() can give the file its final name. A failure
            // here marks the recording as failed, so it is not named.
            if (std::fflush(m_writeFile) != 0 || ::fsync(fileno(m_writeFile)) != 0)
                failWrite();
        }
        m_recording = false;
    }
    m_playing = false;
    closeFiles();
}

void RTSReplay::closeFiles() {
    m_stream.reset();
    m_held.clear();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    if (m_writeFile) {
        // Closing can still report a write error, which counts as a failed recording like any
        // other.
        if (std::fclose(m_writeFile) != 0)
            m_writeFailed = true;
        m_writeFile = nullptr;
    }
    if (m_readFile) {
        std::fclose(m_readFile);
        m_readFile = nullptr;
    }
}

// Gives the closed recording its final name. It refuses while recording or playing, and when no
// recording has set a name.
bool RTSReplay::Save() {
    if (m_recording || m_playing || m_replayName.empty())
        return false;
    if (m_writeFailed) {
        CGameLog::error("Replay: the recording was not written whole; it is not kept");
        return m_saved = false;
    }
    // A replay of the same second keeps its name: this one takes a counter.
    const std::string from = pathOf(kRecordingName);
    std::string name = m_replayName;
    for (int counter = 2; counter < 1000; ++counter) {
        // link fails with EEXIST when the name is taken, where rename would replace the older
        // replay. The working name is removed only once the new one exists.
        if (::link(from.c_str(), pathOf(name).c_str()) == 0) {
            ::unlink(from.c_str());
            syncFolder(m_saveFolder);
            m_replayName = name;
            return m_saved = true;
        }
        if (errno != EEXIST)
            break;
        // The counter is put into the unchanged m_replayName, not into the last name tried, so the
        // names run X.rpl, X-2.rpl, X-3.rpl and the counters do not pile up.
        const size_t dot = m_replayName.rfind(".rpl");
        name = m_replayName.substr(0, dot) + "-" + std::to_string(counter) + ".rpl";
    }
    CGameLog::error("Replay: %s cannot be named %s (%s)", kRecordingName, name.c_str(), std::strerror(errno));
    return m_saved = false;
}

// Only the length of the file is checked here; version and mode are not, that being left to
// readSetup. On failure the shared record keeps its earlier contents.
const SReplayHeader* RTSReplay::ReadReplayInfo(const std::string& path) {
    static SReplayHeader shared;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    quarn::u8 bytes[HEADER_BYTES];
    const bool whole = std::fread(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
    std::fclose(file);
    if (!whole) {
        CGameLog::warning("Replay: %s is shorter than its header", path.c_str());
        return nullptr;
    }
    shared = decodeHeader(bytes);
    return &shared;
}

bool RTSReplay::readBytes(void* bytes, size_t count) {
    return m_readFile && std::fread(bytes, 1, count, m_readFile) == count;
}

bool RTSReplay::CheckFile(const std::string& path, std::vector<SPlayer>* players, int* mainPlayerId) {
    // The probe has its own file and fields, so a check disturbs neither a match nor a replay in
    // progress; its destructor closes the file.
    RTSReplay probe;
    if (!probe.readSetup(path))
        return false;
    if (players)
        *players = probe.m_players;
    if (mainPlayerId)
        *mainPlayerId = probe.m_mainPlayerId;
    return true;
}

// On success the file stays open at the first byte of the body, where InitLoad goes on. Each
// refusal goes through Close, which leaves the object idle.
bool RTSReplay::readSetup(const std::string& path) {
    Close();
    m_readFile = std::fopen(path.c_str(), "rb");
    if (!m_readFile) {
        CGameLog::error("Replay: %s cannot be opened", path.c_str());
        return false;
    }
    std::fseek(m_readFile, 0, SEEK_END);
    m_fileSize = std::ftell(m_readFile);
    std::fseek(m_readFile, 0, SEEK_SET);
    quarn::u8 bytes[HEADER_BYTES];
    if (!readBytes(bytes, sizeof(bytes))) {
        CGameLog::error("Replay: %s is shorter than its header", path.c_str());
        Close();
        return false;
    }
    m_header = decodeHeader(bytes);
    if (m_header.version != VERSION ||
        (m_header.gameMode != Game::E_GAME_MODE_SKIRMISH && m_header.gameMode != Game::E_GAME_MODE_MULTIPLAYER)) {
        CGameLog::error("Replay: %s is of version %u, mode %u: refused", path.c_str(), m_header.version,
                        m_header.gameMode);
        Close();
        return false;
    }
    // Patches are handed to the level by the loading state; here they are
    // only stepped over, within the file.
    const long left = m_fileSize - long(HEADER_BYTES);
    // The sum is taken in 64 bits: two lengths of 0x80000000 would add up to 0 in 32 bits and
    // pass. The comparison is needed because fseek itself accepts a position beyond the end of the
    // file.
    if (quarn::u64(m_header.stringPatchLength) + m_header.databasePatchLength > quarn::u64(left) ||
        std::fseek(m_readFile, long(m_header.stringPatchLength) + long(m_header.databasePatchLength), SEEK_CUR) != 0) {
        CGameLog::error("Replay: %s names patches longer than the file", path.c_str());
        Close();
        return false;
    }
    quarn::u8 head[2];
    if (!readBytes(head, 2) || head[0] == 0 || head[0] > MAX_PLAYERS) {
        CGameLog::error("Replay: %s has no valid player table", path.c_str());
        Close();
        return false;
    }
    m_players.assign(head[0], SPlayer());
    for (SPlayer& player : m_players) {
        quarn::u8 entry[4];
        if (!readBytes(entry, 4) || entry[0] == 0 || entry[0] > MAX_PLAYERS) {
            CGameLog::error("Replay: %s has a player entry out of range", path.c_str());
            Close();
            return false;
        }
        player = SPlayer{entry[0], entry[1], entry[2], entry[3], std::string()};
    }
    if (m_header.gameMode == Game::E_GAME_MODE_MULTIPLAYER) {
        for (SPlayer& player : m_players) {
            quarn::u8 length[2];
            if (!readBytes(length, 2)) {
                CGameLog::error("Replay: %s ends inside its player names", path.c_str());
                Close();
                return false;
            }
            const unsigned size = getU16(length);
            // One byte more than the length, for the NUL: a name of 3 characters takes 2 length
            // bytes, 3 characters and a NUL. The text is then cut at the first NUL within its
            // length.
            std::vector<char> name(size + 1u);
            if (!readBytes(name.data(), name.size())) {
                CGameLog::error("Replay: %s ends inside a player's name", path.c_str());
                Close();
                return false;
            }
            player.name.assign(name.data(), strnlen(name.data(), size));
        }
    }
    // head[1] must be an id from the table, as the recorded result and the main player's seat both
    // depend on it.
    bool mainSeated = false;
    for (const SPlayer& player : m_players)
        mainSeated = mainSeated || player.id == head[1];
    if (!mainSeated) {
        CGameLog::error("Replay: %s names main player %u, who is not among its players", path.c_str(), head[1]);
        Close();
        return false;
    }
    m_mainPlayerId = head[1];
    return true;
}

// Applies the file's settings to the match, then runs through the whole body once to measure it
// and rewinds for the real playback. The match is not touched if readSetup refuses the file.
bool RTSReplay::InitLoad(const std::string& path, Game& game) {
    if (!readSetup(path))
        return false;
    m_recordedMode = m_header.gameMode;
    m_recordedSeed = m_header.seed;
    m_sevenBit = m_header.sevenBit != 0;
    game.m_difficulty = m_header.difficulty;
    game.m_seed.SetSeed(m_header.seed);
    game.SetMainPlayerId(m_mainPlayerId, true);
    for (const SPlayer& entry : m_players) {
        game.AddPlayer(entry.id, entry.race, entry.colour);
        if (GamePlayer* player = game.GetPlayerById(entry.id, true)) {
            // The fields are set directly too, so the file's values also hold for a seat that
            // InitLoadSeated filled with -1 beforehand.
            player->race = entry.race;
            player->colour = entry.colour;
            player->team = entry.team;
            if (!entry.name.empty())
                player->SetName(entry.name.c_str());
        }
    }
    m_game = &game;
    // readCommand stores a command's first bytes before it knows the size, so the buffer must
    // already have room, and a size above zero to double from.
    m_buffer.assign(128, 0);
    // Must be set before the counting loop, or NextFrameTime would return -1 at once and the
    // duration would stay 1.
    m_playing = true;

    // The counting pass: the whole length, then back to the first tick.
    const long bodyStart = std::ftell(m_readFile);
    m_counting = true;
    // -1 means no block or mark has been read yet, which makes the first use call readBody. The
    // end position of -2 matches no position, so the end cannot be reached before an end record is
    // read.
    m_position = -1;
    m_endPosition = -2;
    m_endPending = 0;
    m_blocksRead = 0;
    m_endBlock = -1;
    m_takenBlock = -1;
    m_takenPosition = -1;
    m_current = 0;
    if (m_sevenBit)
        m_stream.reset(new SevenBitStream(&RTSReplay::readGroup, this, true));
    m_totalDuration = 1;
    for (;;) {
        const int length = NextFrameTime();
        if (length < 0)
            break;
        // A length of 0 is the usual tick and counts as 66 ms: 100 such ticks give 1 + 100 * 66 =
        // 6601.
        m_totalDuration += length == 0 ? 66 : length;
    }
    m_counting = false;
    // The counting pass may have run into the end of the file, so the stream's state is cleared
    // before going back to the body.
    std::clearerr(m_readFile);
    std::fseek(m_readFile, bodyStart, SEEK_SET);
    // Counting ends with m_current at -1, which NextFrameTime takes as the end for good; playback
    // needs it back at 0, together with the other reading fields.
    m_current = 0;
    m_position = -1;
    m_endPosition = -2;
    m_endPending = 0;
    m_blocksRead = 0;
    m_endBlock = -1;
    m_takenBlock = -1;
    m_takenPosition = -1;
    m_endResult = 0;
    if (m_sevenBit)
        m_stream.reset(new SevenBitStream(&RTSReplay::readGroup, this, true));
    m_saved = false;
    return true;
}

bool RTSReplay::InitLoadSeated(const std::string& path, Game& game, int opponentId) {
    std::vector<SPlayer> players;
    int mainId = 0;
    // The file is checked before any seat is taken, so a refused replay leaves the match as it
    // was. InitLoad then reads it again from the start.
    if (!CheckFile(path, &players, &mainId))
        return false;
    game.SetMainPlayerId(mainId, false);
    if (std::any_of(players.begin(), players.end(), [opponentId](const SPlayer& p) { return p.id == opponentId; }))
        game.SetAIPlayerId(opponentId);
    for (const SPlayer& player : players)
        game.AddPlayer(player.id, -1, -1);
    return InitLoad(path, game);
}

// InitLoad set the same seed already; setting it again undoes whatever was drawn from it while the
// level loaded.
void RTSReplay::StartReplay(Game& game) const { game.m_seed.SetSeed(m_recordedSeed); }

// Hands the stream its next group, reading a block first when none is loaded. False tells the
// stream that there is no more data.
bool RTSReplay::readGroup(quarn::u8* group, void* self) {
    RTSReplay& replay = *static_cast<RTSReplay*>(self);
    if (replay.m_position < 1 && !replay.readBody())
        return false;
    std::memcpy(group, replay.m_block + replay.m_position, SevenBitStream::GROUP_BYTES);
    replay.m_position += SevenBitStream::GROUP_BYTES;
    // Noted before the read-ahead below, which changes both m_blocksRead and m_position.
    replay.m_takenBlock = replay.m_blocksRead;
    replay.m_takenPosition = replay.m_position;
    // The block's last group taken: the next block at once, so that the
    // end record that precedes the last one is known in time.
    if (replay.m_position > BLOCK_BYTES - SevenBitStream::GROUP_BYTES && !replay.readBody())
        replay.m_position = -1;
    return true;
}

// Reads up to the next mark, taking in the commands and the end record on the way. The first byte
// alone tells the kinds apart, so a command's wire form must not begin with 0xFE or 0xFF.
bool RTSReplay::readBody() {
    quarn::u8 first = 0;
    if (!readBytes(&first, 1))
        return false;
    for (;;) {
        if (first == MARK) {
            if (!m_sevenBit) {
                m_position = 0;
                return true;
            }
            m_position = 1;
            ++m_blocksRead;
            return readBytes(m_block + 1, BLOCK_BYTES - 1);
        }
        if (first == END_RECORD) {
            quarn::u8 end[3];
            if (!readBytes(end, 3))
                return false;
            m_endPosition = int(quarn::s8(end[0]));
            m_endPending = int(quarn::s8(end[1]));
            // The last block follows the end record. Position 1 names the
            // end of that block's last group, which filled it.
            m_endBlock = m_blocksRead + 1;
            if (m_sevenBit && m_endPosition == 1)
                m_endPosition = BLOCK_BYTES;
            // The blocks are read ahead of the ticks: the result waits for
            // the last tick, or a short replay's player would lose at once.
            m_endResult = end[2];
        } else if (!readCommand(first)) {
            return false;
        }
        if (!readBytes(&first, 1))
            return false;
    }
}

bool RTSReplay::readCommand(quarn::u8 first) {
    m_buffer[0] = first;
    if (!readBytes(m_buffer.data() + 1, Command::SIZE_PEEK - 1)) {
        CGameLog::error("Replay: the file ends inside a command");
        return false;
    }
    const unsigned int size = Command::ReadRecordSize(m_buffer.data());
    // The size covers the bytes already peeked; a smaller value would make the unsigned
    // subtraction below wrap round to a huge count.
    if (size < Command::SIZE_PEEK) {
        CGameLog::error("Replay: a command of %u bytes cannot be read", size);
        return false;
    }
    while (m_buffer.size() < size)
        m_buffer.resize(m_buffer.size() * 2);
    // Counting steps over the command without building it, so nothing reaches the commander. The
    // position is compared with the file size because a seek beyond the end succeeds.
    if (m_counting)
        return std::fseek(m_readFile, long(size - Command::SIZE_PEEK), SEEK_CUR) == 0 &&
               std::ftell(m_readFile) <= m_fileSize;
    if (!readBytes(m_buffer.data() + Command::SIZE_PEEK, size - Command::SIZE_PEEK)) {
        CGameLog::error("Replay: the file ends inside a command");
        return false;
    }
    Commander* commander = m_game ? dynamic_cast<Commander*>(m_game->m_commander) : nullptr;
    if (!commander)
        return false;
    Command::E_RECORD result = Command::RECORD_READ;
    unsigned int read = 0;
    Command* command = commander->Deserialize(m_buffer.data(), size, result, read);
    if (!command) {
        CGameLog::error("Replay: a recorded command was refused (%s); the playback ends",
                        Command::GetRecordName(result));
        return false;
    }
    // Held until the tick it runs on, as the recorded match had it: a
    // command handed over early would wait among the match's pending ones.
    m_held.emplace_back(command->Clone());
    return true;
}

void RTSReplay::releaseCommands(int tickLength) {
    Commander* commander = m_game ? dynamic_cast<Commander*>(m_game->m_commander) : nullptr;
    if (!commander)
        return;
    // Everything due by the end of the coming tick is released: at time 1000 with a usual tick,
    // commands up to 1066 go in.
    const quarn::u32 tickEnd = quarn::u32(m_game->m_time + (tickLength > 0 ? tickLength : 66));
    // Only the front is tested, which keeps the recorded order: a command not yet due also holds
    // back those behind it.
    while (!m_held.empty() && m_held.front()->GetTime() <= tickEnd) {
        commander->Input(*m_held.front(), true);
        m_held.pop_front();
    }
}

// Runs once for a playback, as the -1 stops NextFrameTime from coming back here. While counting,
// the match is left alone; a result of 0 changes nothing for the main player.
void RTSReplay::reachEnd() {
    m_current = -1;
    if (m_counting || !m_game)
        return;
    GamePlayer* main = m_game->GetMainPlayer();
    if (main && m_endResult == 1)
        main->SetVictorious(m_game->m_time);
    else if (main && m_endResult == 2)
        main->SetDefeated(m_game->m_time);
}

// Call it once before each tick, since it also hands that tick's commands to the commander. A file
// that breaks off without its end record ends with -1 too, but then no result is set.
int RTSReplay::NextFrameTime() {
    if (!m_playing || m_current < 0)
        return -1;
    if (m_sevenBit) {
        // The group the stream holds decides, not the block read ahead.
        if (m_takenBlock == m_endBlock && m_takenPosition == m_endPosition && m_stream &&
            m_stream->GetCount() == m_endPending) {
            reachEnd();
            return -1;
        }
        m_current = m_stream ? m_stream->Read() : -1;
        if (m_current >= 0 && !m_counting)
            releaseCommands(m_current);
        return m_current;
    }
    // The position counts the ticks played since the last mark.
    if (m_position < 0 || m_position >= TICKS_PER_MARK) {
        if (!readBody())
            return m_current = -1;
    }
    // Tested before the tick is counted, so an end position of 0 plays nothing after the last
    // mark. With 100 recorded ticks, 72 follow the first mark, then the end record sets 28, and 28
    // more follow the second mark.
    if (m_position == m_endPosition) {
        reachEnd();
        return -1;
    }
    ++m_position;
    m_current = 0;
    if (!m_counting)
        releaseCommands(0);
    return m_current;
}
