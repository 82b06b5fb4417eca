#pragma once

#include "corva/CorvaMemory.h"

#include <cstdint>

namespace corva {

class StreamCursorInterface;

// The "Afmt" chunk: how every segment's audio is stored.
struct NativeFormat {
    enum { TAG_PCM = 1, TAG_IMA_ADPCM = 17 };
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplingRate = 0;
    uint16_t blockSize = 0;      // bytes of a PCM frame or of an IMA ADPCM block
    uint16_t bitsPerSample = 0;  // of the decoded output: always 16 once read
};

struct AudioSegment {
    uint32_t dataOffset = 0; // from the start of the audio data
    uint32_t dataSize = 0;
    int length = 0;          // sample frames, at least 1
};

struct TransitionRule {
    int32_t type = 0;
    int32_t sync = 0;
    int32_t startMode = 0;
    int32_t endMode = 0;
    float fadeIn = 0;
    float fadeInEnd = 0;
    float fadeOut = 0;
    float fadeOutDelay = 0;
};

struct TransitionParams {
    int rule = -1; // -1: no rule
    bool restart = false;
};

struct NativePlaylistRecord {
    int32_t groupOrder = 0;
    int32_t playCount = 1;
};

struct NativeGroupRecord {
    int playlist = 0;
    int index = 0; // within its playlist
    int32_t selectMode = 0;
    int32_t randomGroups = 0;
    int32_t loopCount = 0;
    int32_t budget = 0;
};

struct NativeElementRecord {
    int playlist = 0;
    int index = 0; // within its playlist: the order of its records
    int group = 0; // within the playlist
    int segment = 0;
    int32_t startMode = 0;
    int32_t endMode = 0;
    int32_t loopCount = 0;
    int32_t weight = 0;
};

// The description part of a ".crn" interactive-music file, read once and
// shared by every playback of it; the segments' audio stays in the stream
// (at GetAudioStart() + a segment's data offset) and is read while playing.
//
// Every count, length and offset is checked against the bytes the stream
// really holds, and every index against its table, before anything is
// kept: a file that fails any check is refused whole with one logged line
// naming the field, and the tables stay empty. Memory is bounded by the
// file's size.
class NativeMusicFile {
public:
    enum { HEADER_LENGTH = 16, STATE_RECORD_MAX = 32 };

    // Replaces the tables by the stream's file; false when it is refused.
    // The stream's position is undefined afterwards.
    bool Parse(StreamCursorInterface* stream);
    void Clear();
    bool IsParsed() const { return m_parsed; }

    const NativeFormat& GetFormat() const { return m_format; }
    // File offset of the audio data.
    uint32_t GetAudioStart() const { return m_audioStart; }

    const CorvaVector<AudioSegment>& GetSegments() const { return m_segments; }
    // Per segment: 0, the entry cue, the exit cue, any custom cues, and last
    // the segment's last frame.
    const CorvaVector<CorvaVector<int>>& GetCues() const { return m_cues; }
    // Per state, the playlist it plays.
    const CorvaVector<int>& GetStatePlaylists() const { return m_statePlaylists; }
    // The state of that name (the later one of two alike), or -1.
    int GetStateIndex(const char* name) const;
    const CorvaVector<TransitionRule>& GetRules() const { return m_rules; }
    // What the file gives for a change of state; no rule for pairs it leaves
    // out (a source state's records may stop before the last destination).
    TransitionParams GetTransition(int source, int destination) const;
    const CorvaVector<NativePlaylistRecord>& GetPlaylists() const { return m_playlists; }
    const CorvaVector<NativeGroupRecord>& GetGroups() const { return m_groups; }
    const CorvaVector<NativeElementRecord>& GetElements() const { return m_elements; }

private:
    struct SChunk;
    bool ParseChunks(const unsigned char* area, uint32_t size, uint32_t audioBytes);
    bool ReadTable(const SChunk& chunk, uint32_t audioBytes);
    bool CheckIndexes();
    void CloseCueLists();

    NativeFormat m_format;
    uint32_t m_audioStart = 0;
    CorvaVector<AudioSegment> m_segments;
    CorvaVector<CorvaVector<int>> m_cues;
    CorvaVector<int> m_statePlaylists;
    CorvaMap<CorvaString, int> m_stateNames;
    CorvaVector<TransitionRule> m_rules;
    CorvaVector<CorvaVector<TransitionParams>> m_transitions;
    CorvaVector<NativePlaylistRecord> m_playlists;
    CorvaVector<NativeGroupRecord> m_groups;
    CorvaVector<int> m_groupsPerPlaylist;
    CorvaVector<int> m_elementsPerPlaylist;
    CorvaVector<NativeElementRecord> m_elements;
    // Carried from record to record of one parse, for fields a short record lacks.
    int32_t m_lastSource = 0;
    TransitionParams m_lastTransition;
    CorvaString m_lastStateName;
    unsigned m_tablesSeen = 0;
    bool m_parsed = false;
};

} // namespace corva
