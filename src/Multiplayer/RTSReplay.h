#pragma once

#include "Gameplay/Core/Seams/IRTSReplay.h"
#include "Multiplayer/SevenBitStream.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class Commander;
class Game;

// The 88-byte head of a replay file.
struct SReplayHeader {
    quarn::u16 version = 0;
    quarn::s16 gameType = 0;
    quarn::u32 seed = 0;
    quarn::u8 gameMode = 0;
    quarn::u8 difficulty = 0;
    quarn::u8 sevenBit = 0;
    quarn::u32 stringPatchLength = 0;
    quarn::u32 databasePatchLength = 0;
    std::string levelFile;
};

// Records a skirmish or multiplayer match into a replay file and plays one
// back. The match is deterministic, so a replay holds the settings, the
// players, the local players' commands with their execution times and the
// pacing of the ticks: in a skirmish every tick's length (seven-bit groups
// in 64-byte blocks), in multiplayer a frame mark every 72 ticks.
//
// Layout, little-endian: the header (version 524, game type, 4 reserved,
// seed, mode 1 or 3, difficulty, seven-bit flag, 1 reserved, the lengths of
// the string-table and game-database patches, the level's file name in 64
// bytes); the two patches; the players (count, main player, then id, race,
// colour and team each; in multiplayer their names after); then the body:
// 0xFF starts a frame mark (a whole block in seven-bit mode), 0xFE the end
// record (end position, pending count, the main player's result), anything
// else a command in its wire form.
//
// A recording is written to "replay.dat" in the save folder as the match
// runs; Save() gives it its final name "<date>__<level>.rpl" (with a
// counter when that name is taken). Every write is checked: a failed one
// ends the recording with a log line and the file is never named. A file
// being played is outside data: each length is bounded by the bytes the
// file still holds, and a record that does not read ends the playback.
class RTSReplay : public IRTSReplay {
public:
    enum { VERSION = 524, HEADER_BYTES = 88, BLOCK_BYTES = 64, TICKS_PER_MARK = 72, MAX_PLAYERS = 8 };
    enum { MARK = 0xFF, END_RECORD = 0xFE };
    // Tick lengths that end a recording: a skipped cinematic runs ticks of
    // 400 ms, the tenfold speed ticks of 660.
    enum { SKIP_TICK_MS = 400, FAST_TICK_MS = 660 };

    struct SPlayer {
        quarn::u8 id, race, colour, team;
        std::string name;
    };
    // What a recording takes from around the match.
    struct SRecordSettings {
        int gameType = 0;
        // The level's file name as the catalogue has it.
        std::string levelFile;
        int levelId = -1;
        std::vector<quarn::u8> stringPatch, databasePatch;
        // The date part of the final name.
        std::string date;
    };

    // saveFolder: where "replay.dat" and the named replays live.
    explicit RTSReplay(std::string saveFolder = "data");
    ~RTSReplay() override;
    RTSReplay(const RTSReplay&) = delete;
    RTSReplay& operator=(const RTSReplay&) = delete;

    static int GetVersion() { return VERSION; }

    // Starts recording the match (modes 1 and 3 only); false, idle, when
    // the mode is another or the file cannot be written.
    bool InitSave(Game& game, bool sevenBit, const SRecordSettings& settings);
    void Save(const Command& command) override;
    void SaveFrameLength(quarn::u32 length) override;
    // The lockstep held the next tick back: it is not recorded.
    void SkipNextTick() { m_skipNextTick = true; }
    // Ends recording (with the end record) or playback.
    void Close();
    // The finished recording under its final name; true when it has it.
    bool Save();
    bool IsSaved() const { return m_saved; }
    const std::string& GetReplayName() const { return m_replayName; }
    int GetLevelId() const { return m_levelId; }

    // The header of a replay file into one shared record, overwritten by
    // the next call; null when the file cannot be read.
    static const SReplayHeader* ReadReplayInfo(const std::string& path);

    // Starts playing the file into the match: seed, mode, difficulty and
    // players from the file (the level is the caller's to load, by
    // GetHeader().levelFile). False, idle, when the file is refused.
    bool InitLoad(const std::string& path, Game& game);
    // InitLoad into a match whose players are seated first as the program
    // seats a new match's before its level loads: the device's own as the
    // main player, opponentId (when the file has it) as the computer's
    // opponent, every seat on the level's defaults; so that a replay loads
    // as the recorded match loaded.
    bool InitLoadSeated(const std::string& path, Game& game, int opponentId);
    // Whether the file would start playing: its header, patches and player
    // table read (a body cut short only ends the playback early). Logs why
    // not. The players and the main player's id when given somewhere to go.
    static bool CheckFile(const std::string& path, std::vector<SPlayer>* players = nullptr,
                          int* mainPlayerId = nullptr);
    // Puts the recorded seed back into the match when play starts.
    void StartReplay(Game& game) const;
    // The next tick's length: 0 the usual tick, above 0 that many ms, -1
    // once the replay has ended.
    int NextFrameTime();
    // The whole replay's length in ms, measured when it was opened.
    int GetTotalDuration() const { return m_totalDuration; }
    const SReplayHeader& GetHeader() const { return m_header; }
    const std::vector<SPlayer>& GetPlayers() const { return m_players; }
    bool HasEnded() const { return m_playing && m_current < 0; }

    bool IsPlayingBack() const override { return m_playing; }
    bool IsRecording() const override { return m_recording; }
    int GetGameMode() const override { return m_recordedMode; }

private:
    static bool writeGroup(quarn::u8* group, void* self);
    static bool readGroup(quarn::u8* group, void* self);
    // Opens the file and reads it up to its body: header, patches, players.
    bool readSetup(const std::string& path);
    bool writeBytes(const void* bytes, size_t count);
    // Records a failed write once and stops the recording.
    void failWrite();
    bool readBytes(void* bytes, size_t count);
    // The next mark or block, handing on the commands before it; false at
    // the end of the file or on a record that does not read.
    bool readBody();
    bool readCommand(quarn::u8 first);
    // Hands the commander the held commands that run in the coming tick.
    void releaseCommands(int tickLength);
    void closeFiles();
    // The last tick has run: the recorded result goes to the main player.
    void reachEnd();
    std::string pathOf(const std::string& name) const;

    std::string m_saveFolder;
    bool m_playing = false;
    bool m_recording = false;
    bool m_sevenBit = false;
    bool m_counting = false;
    bool m_writeFailed = false;
    int m_current = 0;
    int m_totalDuration = 0;
    int m_recordedMode = 0;
    quarn::u32 m_recordedSeed = 0;
    std::unique_ptr<SevenBitStream> m_stream;
    quarn::u8 m_block[BLOCK_BYTES];
    int m_position = -1;
    int m_endPosition = -2;
    int m_endPending = 0;
    // Seven-bit reading: the blocks read so far, the block the end record
    // names (the one read after it), and the block and the position after
    // it of the group the stream holds.
    int m_blocksRead = 0;
    int m_endBlock = -1;
    int m_takenBlock = -1;
    int m_takenPosition = -1;
    quarn::u8 m_endResult = 0;
    bool m_skipNextTick = false;
    std::vector<quarn::u8> m_buffer;
    std::deque<std::unique_ptr<Command>> m_held;
    std::FILE* m_readFile = nullptr;
    std::FILE* m_writeFile = nullptr;
    long m_fileSize = 0;
    Game* m_game = nullptr;
    SReplayHeader m_header;
    std::vector<SPlayer> m_players;
    int m_mainPlayerId = 0;
    std::string m_replayName;
    int m_levelId = -1;
    bool m_saved = false;
};
