#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// Writes ".crn" interactive-music files: "CrvN", the header length (16),
// four header words (the last the file offset D of the audio data), the
// chunk area, eight unused bytes, then the segments' audio from D on.
// Chunks are written in the order the reader needs them: "Afmt", "Segm",
// "Cues", "Stat", "Rule", "Trsn", "Plst", "Grps", "Grpe", then any extra
// chunk a test adds. Empty tables are left out.
class NativeMusicWriter {
public:
    enum { TAG_PCM = 1, TAG_IMA_ADPCM = 17, STATE_NAME_BYTES = 28 };

    struct SRule {
        int32_t type = 0;        // 1 keeps the playback position
        int32_t sync = 0;        // 0 switches at once
        int32_t startMode = 0;
        int32_t endMode = 0;
        float fadeIn = 0;
        float fadeInEnd = 0;
        float fadeOut = 0;
        float fadeOutDelay = 0;
    };

    // Interleaved 16-bit PCM: a frame is 2 bytes per channel.
    NativeMusicWriter& formatPcm(uint16_t channels, uint32_t rate);
    // IMA ADPCM in WAVE blocks of blockSize bytes (4 header bytes and whole
    // 4-byte words per channel).
    NativeMusicWriter& formatImaAdpcm(uint16_t channels, uint32_t rate, uint16_t blockSize);
    // Any "Afmt" body, for files the reader must refuse.
    NativeMusicWriter& formatRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockSize, uint16_t bits);

    // A segment from interleaved PCM in the file's format (set the format
    // first); returns its index, or -1 when the format cannot encode it.
    int segment(const std::vector<int16_t>& interleaved);
    // A segment of ready bytes claiming `frames` frames.
    int segmentBytes(const std::vector<unsigned char>& data, uint32_t frames);
    NativeMusicWriter& cue(int32_t segment, int32_t position);

    int state(const std::string& name, int32_t playlist);
    int rule(const SRule& rule);
    // One row of the transition table: the records of a source state in
    // destination order, one per state.
    NativeMusicWriter& transition(int32_t source, int32_t rule, bool restart);

    int playlist(int32_t groupOrder, int32_t playCount);
    // The group's index within its playlist.
    int group(int32_t playlist, int32_t selectMode, int32_t randomGroups, int32_t loopCount, int32_t budget);
    // The element's index within its playlist.
    int element(int32_t playlist, int32_t group, int32_t segment, int32_t startMode, int32_t endMode,
                int32_t loopCount, int32_t weight);

    // The usual layout of a track: each state plays a playlist of its own
    // that loops for ever over the given segments in order, from their
    // entry to their exit cue, and `change` is the rule of every change
    // between two states (a request for the state playing has none).
    // Returns false, writing nothing, for a segment index out of range.
    struct SLoopingState {
        std::string name;
        std::vector<int> segments;
    };
    bool loopingStates(const std::vector<SLoopingState>& states, const SRule& change);

    // A chunk written after the tables as it stands.
    NativeMusicWriter& chunk(const std::string& tag, const std::vector<unsigned char>& body);

    std::vector<unsigned char> build() const;
    bool writeTo(const std::string& path) const;

    // The encoded bytes of the segments so far, for tests that decode them
    // on their own.
    const std::vector<unsigned char>& audio() const { return m_audio; }

private:
    struct SSegment {
        uint32_t offset, size, frames;
    };
    struct STable {
        uint32_t count = 0;
        std::vector<unsigned char> records;
    };
    static void table(std::vector<unsigned char>& out, const char* tag, const STable& t);

    uint16_t m_tag = 0, m_channels = 0, m_blockSize = 0, m_bits = 0;
    uint32_t m_rate = 0;
    bool m_haveFormat = false;
    std::vector<unsigned char> m_audio;
    STable m_segments, m_cues, m_states, m_rules, m_transitions, m_playlists, m_groups, m_elements;
    std::vector<int> m_groupsPerPlaylist, m_elementsPerPlaylist;
    std::vector<unsigned char> m_extra;
};

} // namespace kvwriters
