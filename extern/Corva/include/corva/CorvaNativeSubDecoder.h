#pragma once

#include "corva/CorvaMemory.h"
#include "corva/NativePlaylists.h"
#include "corva/TrackParams.h"

#include <cstdint>

namespace corva {

class NativeMusicFile;
class NativeSegmentReader;
class StreamCursorInterface;
struct TransitionRule;

// One sounding segment of the music mixer.
struct SegmentState {
    enum { ROLE_CURRENT = 1, ROLE_OLD = 2, ROLE_DYING = 3 };
    enum { STOPPED = 0, FINISHED = 1, FREE = 2, PLAYING = 3, PLAYING_OUT = 4 };

    int segment = -1;
    int role = 0;
    int samplePosition = 0;
    int loopStart = 0;
    int endPosition = 0; // the last frame of this pass
    int loopCount = 1;
    int loopsLeft = 1;   // below 0: for ever
    int endMode = 0;
    int status = FREE;
    int fadeDelay = 0;   // frames before the fade starts
    int fadeLength = 0;
    int fadeLeft = 0;
    int gainStep = 0;    // Q30 per frame, negative for a fade-out
    int gain = 0;        // Q30, meaningful while a fade is in progress

    bool IsSounding() const { return status >= PLAYING; }
    bool IsFading() const { return fadeLeft > 0 || fadeDelay > 0; }
};

// Everything that decides what the mixer plays next: a snapshot restores
// it whole (the segment readers only cache data and reposition themselves
// from the sample positions).
struct NativeSubDecoderState {
    NativePlaylistsManager playlists;
    int previousState = -1, currentState = -1, requestedState = -1;
    int previousPlaylist = -1, currentPlaylist = -1, requestedPlaylist = -1;
    bool restart = true;
    PlaylistElement previousElement, currentElement, nextElement;
    int previousRule = -1, currentRule = -1;
    int activeCount = 0;
    SegmentState segments[3];
    int slotOfRole[4] = {-1, 2, 1, 0}; // slot of the current, old and dying segment
    int switchPoint = -1;
    int startOffset = 0;
    bool hasData = true;
};

// The interactive music mixer of one playback of a ".crn" file. It
// decides which segments sound, with which fades, and switches between
// interactive states on the frames the file's rules give. Up to three
// segments sound at once: the current one, the old one being left and a
// dying one cut short within one buffer. Their 16-bit frames are summed in
// 32 bits (gains in Q30) and saturated.
//
// Each of the three segment slots reads through a segment reader of its
// own, so every sounding IMA ADPCM segment keeps its own decoding buffer;
// when the roles rotate, a slot changes its role instead of its data.
//
// The file and the playlists belong to the caller (the cursor) and must
// outlive the mixer. Used by one thread at a time.
class CorvaNativeSubDecoder {
public:
    // IsValid() is false when the format has no reader (logged).
    CorvaNativeSubDecoder(StreamCursorInterface* stream, const NativeMusicFile* file,
                          NativePlaylistsManager* playlists);
    ~CorvaNativeSubDecoder();
    CorvaNativeSubDecoder(const CorvaNativeSubDecoder&) = delete;
    CorvaNativeSubDecoder& operator=(const CorvaNativeSubDecoder&) = delete;

    bool IsValid() const { return m_readers[0] && m_readers[1] && m_readers[2]; }
    TrackParams GetTrackParams() const;
    int GetFrameBytes() const { return 2 * m_channels; }

    // Requests an interactive state (an index of the file's states).
    void SetState(int state);
    // Fills the buffer with mixed frames; the bytes written.
    int Decode(void* buffer, int bytes);
    // The same moves without output, for rewinding.
    int EmulateDecode(int bytes);
    bool HasData() const { return m_state.hasData; }
    // The music can only restart: answers 0 and changes nothing.
    int Seek(unsigned) { return 0; }
    // Back to the start: every playlist reset, nothing sounding.
    void Reset();

    void GetState(NativeSubDecoderState& snapshot) const;
    void SetState(const NativeSubDecoderState& snapshot);

    // For tests: the segment state of a role.
    const SegmentState& GetSegment(int role) const { return m_state.segments[m_state.slotOfRole[role]]; }
    int GetSwitchPoint() const { return m_state.switchPoint; }
    int GetCurrentState() const { return m_state.currentState; }

private:
    enum { DYING_FADE_FRAMES = 256, MAX_IDLE_PASSES = 16, LIMIT_FRAMES = 1 << 28 };

    int Run(int16_t* out, int frames);
    void Update();
    bool ApplyTransitionRule(const TransitionRule& rule, PlaylistElement& next);
    void RotateAndSetUp(bool extra, const TransitionRule* rule, const PlaylistElement& next);
    void SetUpCurrent(SegmentState& s, const TransitionRule* rule, const PlaylistElement& next);
    void SetUpOld(SegmentState& s, const TransitionRule* rule);
    void SetUpDying(SegmentState& s, const TransitionRule* rule);
    void SetSwitchPoint(const PlaylistElement& taken);
    void StopFinished();

    // Reads up to `frames` frames of slot `slot` at frame `at` of the mix
    // (no output in emulation); the frames it played.
    int MixSlot(int slot, int at, int frames);
    // The segment read loop for one slot: plays `frames` frames at most,
    // looping back and ending as its state says; the frames read.
    int ReadSegment(int slot, int16_t* out, int frames);
    // The end of a pass was passed: loop back, extend or finish.
    void PassEnd(int slot);
    void PassSilence(SegmentState& s, int frames);
    void AddFrames(const SegmentState& s, const int16_t* in, int at, int frames, bool scaled, int& gain, int step);
    void Accumulate(SegmentState& s, const int16_t* in, int at, int frames);

    SegmentState& Current() { return m_state.segments[m_state.slotOfRole[SegmentState::ROLE_CURRENT]]; }
    SegmentState& Old() { return m_state.segments[m_state.slotOfRole[SegmentState::ROLE_OLD]]; }
    SegmentState& Dying() { return m_state.segments[m_state.slotOfRole[SegmentState::ROLE_DYING]]; }
    int Cue(int segment, int index) const;
    int CueCount(int segment) const;
    int EntryCue(int segment) const { return Cue(segment, 1); }
    int ExitCue(int segment) const { return Cue(segment, 2); }
    int LastCue(int segment) const { return Cue(segment, CueCount(segment) - 1); }
    // Seconds at the file's rate, truncated toward zero.
    int Frames(float seconds) const;
    int Sounding() const;
    const TransitionRule* Rule(int index) const;

    StreamCursorInterface* m_stream;
    const NativeMusicFile* m_file;
    NativePlaylistsManager* m_playlists;
    NativeSegmentReader* m_readers[3] = {};
    int m_channels = 0;
    int m_rate = 0;
    // Its playlists stay empty: the live ones are the cursor's, and only
    // snapshots hold a copy.
    NativeSubDecoderState m_state;
    bool m_emulating = false;
    CorvaVector<int32_t> m_mix;
    CorvaVector<int16_t> m_read;
};

} // namespace corva
