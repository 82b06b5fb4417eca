/*
 * Mixes interactive music from three segment slots, whose roles are current, old (the one just
 * replaced) and dying (being faded away). Run fills one buffer. When the current segment reaches
 * its switch point or its end, Update fetches the next playlist element, RotateAndSetUp moves the
 * roles between the slots, and SetSwitchPoint plans the following change. A state request either
 * calls Update at once or leaves a request for Run to carry out later. Playback state is held in
 * m_state and the playlists manager, so a snapshot needs both.
 */
#include "corva/CorvaNativeSubDecoder.h"

#include "corva/Console.h"
#include "corva/NativeMusicFile.h"
#include "corva/NativeSegmentReader.h"

#include <algorithm>
#include <cstring>

namespace corva {
namespace {

const int UNITY = 1 << 30; // gain 1.0 in Q30

int16_t Saturate(int32_t value) {
    return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

// A gain of 0 does not mean silence here: once fadeLeft is 0, the other methods treat the segment
// as being at full gain.
void ClearFade(SegmentState& s) {
    s.fadeDelay = s.fadeLength = s.fadeLeft = s.gainStep = s.gain = 0;
}

// Fades are shortened by a negative delay, and never below 0.
void ClampDelay(int& delay, int& length) {
    // The part of a fade that lies before the present moment is cut off: delay -300 with length
    // 1000 becomes 0 and 700, while delay -1200 leaves no fade at all.
    if (delay < 0) {
        length += delay;
        delay = 0;
    }
    if (length < 0)
        length = 0;
}

} // namespace

CorvaNativeSubDecoder::CorvaNativeSubDecoder(StreamCursorInterface* stream, const NativeMusicFile* file,
                                             NativePlaylistsManager* playlists)
    : m_stream(stream), m_file(file), m_playlists(playlists) {
    if (!file || !playlists)
        return;
    // One reader per slot, so that segments sounding together keep separate read positions.
    for (NativeSegmentReader*& reader : m_readers)
        reader = NativeSegmentReader::Create(stream, file);
    if (!IsValid())
        return;
    m_channels = file->GetFormat().channels;
    m_rate = static_cast<int>(file->GetFormat().samplingRate);
    Reset();
}

CorvaNativeSubDecoder::~CorvaNativeSubDecoder() {
    for (NativeSegmentReader* reader : m_readers)
        CorvaDelete(reader);
}

TrackParams CorvaNativeSubDecoder::GetTrackParams() const {
    TrackParams params;
    if (!IsValid())
        return params;
    params.numChannels = m_channels;
    params.samplingRate = m_rate;
    params.bitsPerSample = 16;
    params.numSamples = 0; // interactive music has no fixed length
    return params;
}

// Rewinds the playlists as well as the segment state, since the two must describe the same point
// in the music.
void CorvaNativeSubDecoder::Reset() {
    for (int i = 0; i < m_playlists->GetNbPlaylists(); ++i)
        m_playlists->ResetPlaylist(i);
    m_state = NativeSubDecoderState();
    const int roles[3] = {SegmentState::ROLE_DYING, SegmentState::ROLE_OLD, SegmentState::ROLE_CURRENT};
    for (int slot = 0; slot < 3; ++slot)
        m_state.segments[slot].role = roles[slot];
}

// The live playlists are kept outside m_state, so they are added to the snapshot separately.
void CorvaNativeSubDecoder::GetState(NativeSubDecoderState& snapshot) const {
    snapshot = m_state;
    snapshot.playlists = *m_playlists;
}

void CorvaNativeSubDecoder::SetState(const NativeSubDecoderState& snapshot) {
    *m_playlists = snapshot.playlists;
    // The readers are not moved here: ReadSegment compares their segment and position with the
    // slot before each read and seeks on a difference. The playlists copied along with the state
    // are dropped again, because the live ones are in *m_playlists.
    m_state = snapshot;
    m_state.playlists = NativePlaylistsManager();
}

int CorvaNativeSubDecoder::Frames(float seconds) const {
    // Bounded so that sums of frame counts and positions stay in range.
    const float frames = static_cast<float>(m_rate) * seconds;
    const float limit = static_cast<float>(LIMIT_FRAMES);
    // Only NaN differs from itself, and converting it to int would be undefined.
    if (frames != frames)
        return 0;
    if (frames < -limit)
        return -LIMIT_FRAMES;
    if (frames > limit)
        return LIMIT_FRAMES;
    return static_cast<int>(frames);
}

int CorvaNativeSubDecoder::Sounding() const {
    int count = 0;
    for (const SegmentState& s : m_state.segments)
        count += s.IsSounding() ? 1 : 0;
    return count;
}

// An index outside the list, negative ones included, gives the last cue. An unknown segment or an
// empty list gives 0, so callers need no check of their own.
int CorvaNativeSubDecoder::Cue(int segment, int index) const {
    const CorvaVector<CorvaVector<int>>& cues = m_file->GetCues();
    if (segment < 0 || static_cast<std::size_t>(segment) >= cues.size())
        return 0;
    const CorvaVector<int>& list = cues[static_cast<std::size_t>(segment)];
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return list.empty() ? 0 : list.back();
    return list[static_cast<std::size_t>(index)];
}

int CorvaNativeSubDecoder::CueCount(int segment) const {
    const CorvaVector<CorvaVector<int>>& cues = m_file->GetCues();
    if (segment < 0 || static_cast<std::size_t>(segment) >= cues.size())
        return 0;
    return static_cast<int>(cues[static_cast<std::size_t>(segment)].size());
}

// Gives null for an index outside the list, such as the -1 that Update stores when no rule
// applies.
const TransitionRule* CorvaNativeSubDecoder::Rule(int index) const {
    const CorvaVector<TransitionRule>& rules = m_file->GetRules();
    if (index < 0 || static_cast<std::size_t>(index) >= rules.size())
        return nullptr;
    return &rules[static_cast<std::size_t>(index)];
}

// ---- State requests and the update ---------------------------------------

void CorvaNativeSubDecoder::SetState(int state) {
    // A rule with a nonzero sync only sets the switch point, and Run calls Update when playback
    // gets there. A rule with sync 0, or one with no following element to line up with, acts at
    // once, and so does the very first state. Requests are ignored once hasData is false.
    const CorvaVector<int>& playlists = m_file->GetStatePlaylists();
    if (!IsValid() || !m_state.hasData || state < 0 || static_cast<std::size_t>(state) >= playlists.size())
        return;
    NativeSubDecoderState& st = m_state;
    st.requestedState = state;
    if (st.currentState >= 0) {
        const TransitionParams transition = m_file->GetTransition(st.currentState, state);
        st.currentRule = transition.rule;
        st.restart = transition.restart;
    }
    st.requestedPlaylist = playlists[static_cast<std::size_t>(state)];
    const TransitionRule* rule = st.currentState >= 0 ? Rule(st.currentRule) : nullptr;
    if (rule) {
        const PlaylistElement* following = m_playlists->PeekAtNextPlaylistElement(st.requestedPlaylist);
        if (rule->sync != 0 && following) {
            const int exitCue = ExitCue(Current().segment);
            // With start mode 1 the next segment starts at its position 0, ahead of its entry cue,
            // so it must begin early for that cue to fall on the exit cue: exit cue 96000 and
            // entry cue 4800 give 91200.
            st.switchPoint = following->startMode == 1 ? exitCue - EntryCue(following->segment) : exitCue;
            return;
        }
        Update();
    } else if (st.currentState < 0) {
        Update();
    }
    // Otherwise, with no rule between two states, the request waits for the
    // current element's natural end.
}

// Takes the next element and makes it the current segment. It is called for a state request, at
// the switch point in Run, and from PassEnd. It may put the current role in another slot, so a
// caller that holds a slot number must look the role up again afterwards.
void CorvaNativeSubDecoder::Update() {
    NativeSubDecoderState& st = m_state;
    PlaylistElement next;
    const TransitionRule* rule = nullptr;
    // The first state and a repeated one simply take the next element of the requested playlist,
    // without a rule.
    if (st.requestedState == st.currentState || st.currentState < 0) {
        const PlaylistElement* element = m_playlists->GetPlaylistElement(st.requestedPlaylist, NativePlaylistsManager::NEXT);
        if (element)
            next = *element;
        st.currentRule = -1; // no rule applies between equal states
    } else {
        rule = Rule(st.currentRule);
        if (rule) {
            ApplyTransitionRule(*rule, next);
        } else {
            // Two states with no rule between them: the requested playlist
            // simply follows the element that ended.
            if (st.restart) {
                m_playlists->ResetPlaylist(st.requestedPlaylist);
                st.restart = false;
            }
            const PlaylistElement* element =
                m_playlists->GetPlaylistElement(st.requestedPlaylist, NativePlaylistsManager::NEXT);
            if (element)
                next = *element;
        }
    }
    // A negative segment means that nothing follows.
    if (next.segment >= 0) {
        // extra asks for one more slot, so that the outgoing segment can sound on beside the new
        // one. Without a rule this is needed when the old segment has a tail past its exit cue
        // (end mode 1) or the new one a lead-in before its entry cue (start mode 1).
        bool extra;
        if (st.activeCount == 0)
            extra = true;
        else if (rule)
            extra = rule->sync != 0 || rule->fadeOut > 0.0f;
        else
            extra = st.currentElement.endMode == 1 || next.startMode == 1;
        RotateAndSetUp(extra, rule, next);
        SetSwitchPoint(next);
    } else {
        // The music ends: the current segment plays out.
        SegmentState& current = Current();
        st.switchPoint = -1;
        st.startOffset = 0;
        // One pass left means that the segment stops at its end instead of looping again.
        current.loopCount = current.loopsLeft = 1;
        if (current.IsSounding())
            current.status = SegmentState::PLAYING_OUT;
        if (!rule)
            ClearFade(current);
    }
    // The history moves on last, because the steps above still read the outgoing element and
    // playlists. Each previous value must be saved before its current one is overwritten.
    st.previousState = st.currentState;
    st.currentState = st.requestedState;
    st.previousPlaylist = st.currentPlaylist;
    st.currentPlaylist = st.requestedPlaylist;
    st.previousElement = st.currentElement;
    st.currentElement = next;
    st.previousRule = st.currentRule;
}

// Picks the element that a rule leads to. With type 1 the requested playlist takes over the place
// of the one playing and gives its present element, so that the music goes on from the same point;
// other types take its next element. Returns false, with next reset, if the playlist gives none.
bool CorvaNativeSubDecoder::ApplyTransitionRule(const TransitionRule& rule, PlaylistElement& next) {
    NativeSubDecoderState& st = m_state;
    // Does the current segment give way to the old one? A segment still
    // fading counts at its present gain, a settled one at full gain.
    bool oldSurvives = false;
    if (st.activeCount >= 2) {
        const SegmentState& current = Current();
        const SegmentState& old = Old();
        const int currentGain = current.fadeLeft > 0 ? current.gain : UNITY;
        const int oldGain = old.fadeLeft > 0 ? old.gain : UNITY;
        // In a crossfade made by a type 1 rule, the louder segment is the one to continue from:
        // with current at 0.3 and old at 0.7, old survives. Otherwise old survives while current
        // is still in its lead-in, before its entry cue.
        if (st.currentElement.ruleType == 1)
            oldSurvives = st.requestedState != st.currentState && currentGain < oldGain;
        else
            oldSurvives = st.currentElement.startMode == 1 && current.samplePosition < EntryCue(current.segment);
    }
    const PlaylistElement* element = nullptr;
    if (rule.type == 1) {
        if (!oldSurvives) {
            m_playlists->TransposePlaylistParameters(st.currentPlaylist, st.requestedPlaylist);
        } else {
            // Both segments came from the same playlist, which has already moved on to the newer
            // one, so it is set back before its parameters are carried over.
            if (st.previousPlaylist == st.currentPlaylist)
                m_playlists->SetPlaylistToPreviousState(st.previousPlaylist);
            m_playlists->TransposePlaylistParameters(st.previousPlaylist, st.requestedPlaylist);
            // Only the roles change places. The segments stay in their slots, so each one keeps
            // its own reader and position.
            std::swap(st.slotOfRole[SegmentState::ROLE_CURRENT], st.slotOfRole[SegmentState::ROLE_OLD]);
            Current().role = SegmentState::ROLE_CURRENT;
            Old().role = SegmentState::ROLE_OLD;
        }
        element = m_playlists->GetPlaylistElement(st.requestedPlaylist, NativePlaylistsManager::CURRENT);
        // Without a fade-out the other segments are cut at once, and StopFinished clears their
        // slots later.
        if (rule.fadeOut <= 0.0f) {
            for (int role : {SegmentState::ROLE_OLD, SegmentState::ROLE_DYING}) {
                SegmentState& s = m_state.segments[st.slotOfRole[role]];
                if (s.IsSounding())
                    s.status = SegmentState::STOPPED;
            }
        }
    } else {
        if (st.restart) {
            m_playlists->ResetPlaylist(st.requestedPlaylist);
            st.restart = false;
        }
        element = m_playlists->GetPlaylistElement(st.requestedPlaylist, NativePlaylistsManager::NEXT);
    }
    if (!element) {
        next = PlaylistElement();
        return false;
    }
    next = *element;
    // The rule's values replace the element's own, because SetUpCurrent, SetSwitchPoint and the
    // next rule's check read them from the element.
    next.ruleType = rule.type;
    next.startMode = rule.startMode;
    return true;
}

void CorvaNativeSubDecoder::RotateAndSetUp(bool extra, const TransitionRule* rule, const PlaylistElement& next) {
    NativeSubDecoderState& st = m_state;
    int* slot = st.slotOfRole;
    // A copy is needed, because the rotation changes which slot Current() refers to, and a type 1
    // rule continues from this segment's position.
    const SegmentState previous = Current();
    st.activeCount = Sounding();
    if (extra && st.activeCount < 3)
        ++st.activeCount;
    // With dying, old and current in slots 0, 1 and 2, the roles end up in slots 1, 2 and 0. With
    // two active segments only old and current trade slots. With one, nothing moves and the new
    // segment overwrites the outgoing one in place.
    if (st.activeCount >= 3) {
        // The dying slot is taken over; old dies, current becomes old.
        const int reused = slot[SegmentState::ROLE_DYING];
        slot[SegmentState::ROLE_DYING] = slot[SegmentState::ROLE_OLD];
        slot[SegmentState::ROLE_OLD] = slot[SegmentState::ROLE_CURRENT];
        slot[SegmentState::ROLE_CURRENT] = reused;
        SetUpDying(Dying(), rule);
        SetUpOld(Old(), rule);
    } else if (st.activeCount == 2) {
        const int reused = slot[SegmentState::ROLE_OLD];
        slot[SegmentState::ROLE_OLD] = slot[SegmentState::ROLE_CURRENT];
        slot[SegmentState::ROLE_CURRENT] = reused;
        SetUpOld(Old(), rule);
    }
    SegmentState& current = Current();
    // The new segment starts as a copy of the outgoing one, and SetUpCurrent then replaces what
    // must differ.
    current = previous;
    current.role = SegmentState::ROLE_CURRENT;
    SetUpCurrent(current, rule, next);
    st.activeCount = Sounding();
}

void CorvaNativeSubDecoder::SetUpCurrent(SegmentState& s, const TransitionRule* rule, const PlaylistElement& next) {
    NativeSubDecoderState& st = m_state;
    const int length = m_file->GetSegments()[static_cast<std::size_t>(next.segment)].length;
    // Loop counts, loop start and end mode are kept in this case, so that the replacement stays in
    // step. The end is pulled in if the new segment is shorter.
    if (next.ruleType == 1 && s.segment >= 0) {
        // The new segment continues at the sample position of the one it replaces.
        s.segment = next.segment;
        s.endPosition = std::min(s.endPosition, length - 1);
        s.status = SegmentState::PLAYING;
    } else {
        s.segment = next.segment;
        s.loopStart = next.startMode == 1 ? 0 : EntryCue(next.segment);
        s.samplePosition = st.startOffset < 0 ? -st.startOffset : s.loopStart;
        s.endPosition = ExitCue(next.segment);
        s.loopCount = s.loopsLeft = next.loopCount;
        s.endMode = next.endMode;
        s.status = SegmentState::PLAYING;
    }
    if (s.samplePosition > length - 1)
        s.samplePosition = length - 1;
    if (s.samplePosition < 0)
        s.samplePosition = 0;
    if (st.startOffset < 0)
        st.startOffset = 0;

    // Without a fade-in the segment is at full gain from its first frame.
    int fade = rule ? Frames(rule->fadeIn) : 0;
    if (fade <= 0) {
        ClearFade(s);
        return;
    }
    int delay = s.fadeDelay;
    int reference = 0;
    if (rule->sync == 0) {
        // The fade has to be complete at fadeInEnd, so it starts one fade length earlier. At 48000
        // Hz, a fade of 1 s that ends at 1.5 s gets a delay of 24000 frames; one that ends at 0.5
        // s gets -24000, which ClampDelay turns into a shorter fade.
        delay = Frames(rule->fadeInEnd - rule->fadeIn);
        if (next.ruleType != 0)
            reference = s.samplePosition;
        else
            reference = next.startMode != 0 ? 0 : EntryCue(s.segment);
    } else if (rule->sync == 6 && next.ruleType == 0) {
        // The start offset is added because PassSilence runs the delay down over the silence
        // before the segment. With start mode 1 the times count from the entry cue, which lies
        // that many frames into the segment.
        delay = Frames(rule->fadeInEnd) - fade + std::min(st.startOffset, static_cast<int>(LIMIT_FRAMES)) +
                (next.startMode == 1 ? EntryCue(s.segment) : 0);
        reference = next.startMode == 1 ? 0 : EntryCue(s.segment);
    }
    ClampDelay(delay, fade);
    // On the last pass the fade must not outlast the segment. The end position is itself played,
    // hence the + 1: from 0 to 999 there are 1000 frames.
    if (s.loopsLeft == 1) {
        const int end = rule->endMode == 1 ? LastCue(s.segment) : ExitCue(s.segment);
        fade = std::max(0, std::min(fade, end - reference + 1));
    }
    if (fade <= 0) {
        ClearFade(s);
        return;
    }
    s.fadeDelay = delay;
    s.fadeLength = s.fadeLeft = fade;
    s.gain = 0;
    // The division rounds down, so the gain cannot pass 1.0: over 48000 frames the step is 22369
    // and the sum 1073712000, just under UNITY. Accumulate then clears the fade and mixes
    // unscaled.
    s.gainStep = UNITY / fade;
}

// Gives the replaced segment its fade-out, or lets it play to its end at full gain if the rule has
// none or no room is left for one. With sync 0 the fade counts from the present position,
// otherwise from a cue.
void CorvaNativeSubDecoder::SetUpOld(SegmentState& s, const TransitionRule* rule) {
    s.role = SegmentState::ROLE_OLD;
    int fade = rule ? Frames(rule->fadeOut) : 0;
    if (fade > 0) {
        int delay = Frames(rule->fadeOutDelay);
        int reference = s.samplePosition;
        bool limited = s.loopsLeft == 1;
        if (rule->sync != 0) {
            int target = 0;
            // Sync 4 looks for the first cue past the present position, and sync 5 does the same
            // from index 3 on. At position 10000 with cues 0, 8000 and 20000, sync 4 finds 20000.
            if (rule->sync == 4 || rule->sync == 5) {
                const int first = rule->sync == 4 ? 0 : 3;
                for (int i = first; i < CueCount(s.segment); ++i) {
                    if (Cue(s.segment, i) > s.samplePosition) {
                        target = Cue(s.segment, i);
                        break;
                    }
                }
            } else if (rule->sync == 6) {
                target = ExitCue(s.segment);
            }
            // The delay counts from the present position, so the distance to the cue is added to
            // it.
            delay += target - s.samplePosition;
            reference = target;
            limited = true;
        }
        ClampDelay(delay, fade);
        // A fade on the segment's last pass has to fit in before its end, which is the last cue or
        // the exit cue depending on the rule's end mode.
        if (limited) {
            const int end = rule->endMode == 1 ? LastCue(s.segment) : ExitCue(s.segment);
            fade = std::max(0, std::min(fade, end - reference + 1));
        }
        if (fade > 0) {
            // Has to be read before fadeLeft is overwritten by the new fade.
            const bool wasFading = s.fadeLeft > 0;
            s.fadeDelay = delay;
            s.fadeLength = s.fadeLeft = fade;
            if (!wasFading || s.gainStep <= 0) {
                s.gain = UNITY;
                s.gainStep = -UNITY / fade;
            } else {
                s.gainStep = -s.gain / fade; // still fading in: out from where it stands
            }
            // A segment that is not limited keeps its remaining loops and may repeat while it
            // fades out.
            if (limited) {
                s.loopCount = s.loopsLeft = 1;
                s.status = SegmentState::PLAYING_OUT;
            }
            return;
        }
    }
    ClearFade(s);
    s.loopCount = s.loopsLeft = 1;
    if (s.IsSounding())
        s.status = SegmentState::PLAYING_OUT;
}

void CorvaNativeSubDecoder::SetUpDying(SegmentState& s, const TransitionRule* rule) {
    s.role = SegmentState::ROLE_DYING;
    if (!s.IsSounding())
        return;
    s.status = SegmentState::PLAYING_OUT;
    const bool wasFading = s.fadeLeft > 0;
    if (!wasFading)
        s.gain = UNITY;
    // Without a rule, a fade already running keeps its remaining length, and a settled segment
    // gets a short default one.
    int fade = rule ? Frames(rule->fadeOut) : (wasFading ? s.fadeLeft : DYING_FADE_FRAMES);
    const int end = s.endMode == 1 ? LastCue(s.segment) : ExitCue(s.segment);
    fade = std::min(fade, end - s.samplePosition + 1);
    // The length is used as a divisor below, so it must be at least 1 even when the segment is
    // already at its end.
    if (fade < 1)
        fade = 1;
    s.fadeDelay = 0;
    s.fadeLength = s.fadeLeft = fade;
    s.gainStep = -s.gain / fade;
}

// Plans where in the current segment the next one has to start, with -1 for no such point. It
// stays -1 while more than one pass is left, or when the next segment simply follows without
// overlap; PassEnd then calls Update at the segment's end.
void CorvaNativeSubDecoder::SetSwitchPoint(const PlaylistElement& taken) {
    NativeSubDecoderState& st = m_state;
    st.switchPoint = -1;
    const SegmentState& current = Current();
    if (current.loopsLeft != 1)
        return;
    const PlaylistElement* following = m_playlists->PeekAtNextPlaylistElement(st.requestedPlaylist);
    if (!following)
        return;
    // A lead-in of the next segment has to start before the exit cue by the length up to its entry
    // cue. If only the present segment has a tail, the change falls on the exit cue itself.
    if (following->startMode == 1)
        st.switchPoint = ExitCue(current.segment) - EntryCue(following->segment);
    else if (taken.endMode == 1)
        st.switchPoint = ExitCue(current.segment);
}

// ---- Decoding ---------------------------------------------------------------

int CorvaNativeSubDecoder::Decode(void* buffer, int bytes) {
    if (!buffer || bytes <= 0)
        return 0;
    m_emulating = false;
    // Run counts in frames, so bytes beyond the last whole frame are left untouched and are not in
    // the result.
    return Run(static_cast<int16_t*>(buffer), bytes / GetFrameBytes()) * GetFrameBytes();
}

// Moves the playback state on without output. ReadSegment takes the frame counts from the segment
// lengths instead of reading, and AddFrames only advances the gain. The later Decode finds its
// readers in the wrong place and seeks.
int CorvaNativeSubDecoder::EmulateDecode(int bytes) {
    if (bytes <= 0)
        return 0;
    m_emulating = true;
    const int frames = Run(nullptr, bytes / GetFrameBytes());
    m_emulating = false;
    return frames * GetFrameBytes();
}

int CorvaNativeSubDecoder::Run(int16_t* out, int frames) {
    NativeSubDecoderState& st = m_state;
    if (!IsValid() || frames <= 0 || !st.hasData)
        return 0;
    // The switch falls inside this buffer: at position 91000 with a switch point of 91200, the new
    // segment starts 200 frames in. The offset must be set before Update, which uses it to set up
    // the segment, and the old switch point cleared before Update sets another.
    if (st.switchPoint >= 0 && Current().samplePosition + frames > st.switchPoint) {
        st.startOffset = st.switchPoint - Current().samplePosition;
        st.switchPoint = -1;
        Update();
    }
    st.activeCount = Sounding();
    if (st.activeCount == 0)
        return 0;
    const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_channels);
    if (!m_emulating) {
        if (m_mix.size() < samples) {
            m_mix.resize(samples);
            m_read.resize(samples);
        }
        // MixSlot adds to the mix, so it has to start at zero.
        std::fill(m_mix.begin(), m_mix.begin() + static_cast<std::ptrdiff_t>(samples), 0);
    }
    int produced = 0;
    // These are mixed before the current segment, because its end can call Update and move the
    // roles.
    for (int role : {SegmentState::ROLE_DYING, SegmentState::ROLE_OLD}) {
        if (m_state.segments[st.slotOfRole[role]].IsSounding())
            produced = std::max(produced, MixSlot(st.slotOfRole[role], 0, frames));
    }
    // The current segment, after its start offset; a segment that ends on
    // its last loop is followed at once by the next one.
    int at = st.startOffset > 0 ? std::min(st.startOffset, frames) : 0;
    // Cleared now, so that an Update later in this buffer does not apply the same offset again.
    st.startOffset = 0;
    if (at > 0)
        PassSilence(Current(), at);
    // A segment that gave way inside this buffer but plays on (its tail
    // past the exit cue) goes on from where it stopped.
    int tailSlot[3], tailAt[3], tails = 0;
    for (int guard = 0; at < frames && guard < MAX_IDLE_PASSES; ++guard) {
        const int slot = st.slotOfRole[SegmentState::ROLE_CURRENT];
        if (!m_state.segments[slot].IsSounding())
            break;
        // If the current segment ends after 600 of 1024 frames and the next one is in another
        // slot, the next pass mixes that one into the remaining 424. A successor set up in the
        // same slot is carried on inside ReadSegment instead.
        at += MixSlot(slot, at, frames - at);
        produced = std::max(produced, at);
        if (st.slotOfRole[SegmentState::ROLE_CURRENT] == slot)
            break; // no update: the segment ended or the buffer is full
        if (m_state.segments[slot].IsSounding() && tails < 3) {
            tailSlot[tails] = slot;
            tailAt[tails++] = at;
        }
    }
    for (int i = 0; i < tails; ++i) {
        const SegmentState& s = m_state.segments[tailSlot[i]];
        // A later Update may have reused the slot for a new current segment, which the loop above
        // has already mixed, so the role is checked again.
        if (s.IsSounding() && s.role != SegmentState::ROLE_CURRENT)
            produced = std::max(produced, tailAt[i] + MixSlot(tailSlot[i], tailAt[i], frames - tailAt[i]));
    }
    if (!m_emulating) {
        const int count = produced * m_channels;
        for (int i = 0; i < count; ++i)
            out[i] = Saturate(m_mix[static_cast<std::size_t>(i)]);
    }
    StopFinished();
    return produced;
}

// Reads and mixes one slot from frame at of the buffer on, and returns the frames read. In m_read
// the samples lie at the same offset as in the mix.
int CorvaNativeSubDecoder::MixSlot(int slot, int at, int frames) {
    int16_t* in = m_emulating ? nullptr : m_read.data() + static_cast<std::size_t>(at) * static_cast<std::size_t>(m_channels);
    SegmentState& s = m_state.segments[slot];
    const bool dying = s.role == SegmentState::ROLE_DYING;
    const int read = ReadSegment(slot, in, frames);
    Accumulate(s, in, at, read);
    // A dying segment sounds for one buffer only; Accumulate has shortened its fade to end there.
    if (dying && s.IsSounding())
        s.status = SegmentState::FINISHED;
    return read;
}

void CorvaNativeSubDecoder::AddFrames(const SegmentState&, const int16_t* in, int at, int frames, bool scaled, int& gain,
                                      int step) {
    if (frames <= 0)
        return;
    if (m_emulating) {
        // Moves the gain as far as the loop below would, so that emulated and real decoding leave
        // the same fade state.
        if (scaled)
            gain += step * frames;
        return;
    }
    int32_t* mix = m_mix.data() + static_cast<std::size_t>(at) * static_cast<std::size_t>(m_channels);
    const int count = frames * m_channels;
    if (!scaled) {
        for (int i = 0; i < count; ++i)
            mix[i] += in[i];
        return;
    }
    for (int f = 0; f < frames; ++f) {
        // The gain goes from Q30 to Q15, so that its product with a 16-bit sample fits 32 bits: at
        // half gain g is 16384, and a sample of 1000 gives 500.
        const int32_t g = gain >> 15;
        for (int c = 0; c < m_channels; ++c) {
            const int i = f * m_channels + c;
            mix[i] += (static_cast<int32_t>(in[i]) * g) >> 15;
        }
        gain += step;
    }
}

// Splits the frames read into up to three parts: the delay, the fade and the rest at full gain.
// With 1024 frames, a delay of 300 and a fade-in of 500, the first 300 are left out, 500 are
// scaled and the last 224 are added unchanged.
void CorvaNativeSubDecoder::Accumulate(SegmentState& s, const int16_t* in, int at, int frames) {
    int done = 0;
    const auto part = [&](int offset) { return in ? in + static_cast<std::size_t>(offset) * static_cast<std::size_t>(m_channels) : nullptr; };
    if (s.fadeDelay > 0) {
        const int n = std::min(frames, s.fadeDelay);
        if (s.gainStep < 0)
            AddFrames(s, part(0), at, n, false, s.gain, 0); // a fade-out plays on before it starts
        s.fadeDelay = std::max(0, s.fadeDelay - frames);
        done = n;
    }
    if (s.fadeLeft > 0 && done < frames) {
        const int remaining = frames - done;
        if (s.role == SegmentState::ROLE_DYING && s.fadeLeft > remaining)
            s.gainStep = -s.gain / remaining; // silent by the end of this buffer
        const int n = std::min(remaining, s.fadeLeft);
        AddFrames(s, part(done), at + done, n, true, s.gain, s.gainStep);
        s.fadeLeft -= n;
        done += n;
        if (s.fadeLeft == 0) {
            // The direction must be read before ClearFade sets the step to 0. A completed fade-out
            // ends the segment, while a completed fade-in goes on at full gain.
            const bool fadedOut = s.gainStep < 0;
            ClearFade(s);
            if (fadedOut) {
                s.status = SegmentState::FINISHED;
                return;
            }
        }
    }
    if (done < frames && !s.IsFading()) {
        int unused = 0;
        AddFrames(s, part(done), at + done, frames - done, false, unused, 0);
    }
}

// The silence before a new current segment counts toward its fade: the
// delay runs down first, then the fade moves on unheard.
void CorvaNativeSubDecoder::PassSilence(SegmentState& s, int frames) {
    const int delayed = std::min(frames, s.fadeDelay);
    s.fadeDelay -= delayed;
    const int faded = std::min(frames - delayed, s.fadeLeft);
    if (faded <= 0)
        return;
    s.gain += s.gainStep * faded;
    s.fadeLeft -= faded;
    if (s.fadeLeft == 0) {
        const bool fadedOut = s.gainStep < 0;
        ClearFade(s);
        if (fadedOut)
            s.status = SegmentState::FINISHED;
    }
}

// Reads up to frames frames from the slot's segment and moves its position, going through PassEnd
// at the end of each pass. It returns fewer if the segment finishes or the current role goes to
// another slot.
int CorvaNativeSubDecoder::ReadSegment(int slot, int16_t* out, int frames) {
    SegmentState& s = m_state.segments[slot];
    NativeSegmentReader* reader = m_readers[slot];
    const bool wasCurrent = s.role == SegmentState::ROLE_CURRENT;
    int produced = 0;
    // Cues out of order can leave a pass with nothing to play: a segment
    // that makes no progress for several passes is finished.
    int idle = 0;
    while (produced < frames && s.IsSounding()) {
        if (++idle > MAX_IDLE_PASSES) {
            s.status = SegmentState::FINISHED;
            break;
        }
        // The end position is still played: from 990 to an end of 999 there are 10 frames.
        const int available = s.endPosition - s.samplePosition + 1;
        if (available <= 0) {
            PassEnd(slot);
            if (wasCurrent && m_state.slotOfRole[SegmentState::ROLE_CURRENT] != slot)
                break;
            continue;
        }
        const int wanted = std::min(frames - produced, available);
        int got;
        if (m_emulating) {
            const int length = m_file->GetSegments()[static_cast<std::size_t>(s.segment)].length;
            // Stops at the segment's length, as there is no reader here to run out of data.
            got = std::min(wanted, length - s.samplePosition);
        } else {
            got = 0;
            // A seek is made only when the reader is not already there, as after a loop, a change
            // of segment or a restored snapshot.
            if (reader->GetSegment() == s.segment && reader->GetPosition() == s.samplePosition)
                got = reader->Read(out + static_cast<std::size_t>(produced) * static_cast<std::size_t>(m_channels), wanted);
            else if (reader->Seek(s.segment, s.samplePosition) == 0)
                got = reader->Read(out + static_cast<std::size_t>(produced) * static_cast<std::size_t>(m_channels), wanted);
        }
        if (got <= 0) {
            s.status = SegmentState::FINISHED; // the data ends early
            break;
        }
        idle = 0;
        produced += got;
        s.samplePosition += got;
        if (s.samplePosition > s.endPosition) {
            PassEnd(slot);
            if (wasCurrent && m_state.slotOfRole[SegmentState::ROLE_CURRENT] != slot)
                break; // the next segment fills the rest of the buffer
        }
    }
    return produced;
}

// Ends one pass through the segment: it loops, extends into its tail, hands over to the next
// element or finishes. loopsLeft is counted down only above 0, so a negative count loops until
// something else ends the segment.
void CorvaNativeSubDecoder::PassEnd(int slot) {
    SegmentState& s = m_state.segments[slot];
    const bool firstPass = s.loopsLeft == s.loopCount;
    if (s.loopCount >= 2 && firstPass)
        s.loopStart = EntryCue(s.segment); // later passes restart at the entry cue
    if (s.loopsLeft > 0)
        --s.loopsLeft;
    if (s.loopsLeft == 0) {
        const int last = LastCue(s.segment);
        // The segment plays on past its exit cue while the next one starts. At the new end this
        // method runs again with loopsLeft still 0 and the end already at the last cue, so this
        // branch is not taken twice.
        if (s.endMode == 1 && s.endPosition < last) {
            s.endPosition = last; // the tail past the exit cue
            if (s.role == SegmentState::ROLE_CURRENT)
                Update();
            return;
        }
        if (s.role == SegmentState::ROLE_CURRENT) {
            // Status and position are set before Update so that its effect can be told afterwards:
            // a new segment in this slot gets the status PLAYING, so if the slot is still
            // PLAYING_OUT past its end, nothing followed.
            s.status = SegmentState::PLAYING_OUT;
            s.samplePosition = s.endPosition + 1;
            Update();
            if (m_state.slotOfRole[SegmentState::ROLE_CURRENT] == slot && s.status == SegmentState::PLAYING_OUT &&
                s.samplePosition > s.endPosition)
                s.status = SegmentState::FINISHED; // nothing followed: the music ends here
            else if (m_state.slotOfRole[SegmentState::ROLE_CURRENT] != slot && s.samplePosition > s.endPosition)
                s.status = SegmentState::FINISHED;
            return;
        }
        s.status = SegmentState::FINISHED;
        return;
    }
    // Only a segment in normal play starts another pass; one that is playing out finishes here.
    if (s.status == SegmentState::PLAYING && s.loopStart <= s.endPosition) {
        s.samplePosition = s.loopStart;
        return;
    }
    s.status = SegmentState::FINISHED;
}

// Clears the slots that ended during the buffer, but keeps their roles, which must go on matching
// slotOfRole. When the current segment has ended the music is over: hasData turns false, and Run
// and state requests then return at once.
void CorvaNativeSubDecoder::StopFinished() {
    NativeSubDecoderState& st = m_state;
    for (int slot = 0; slot < 3; ++slot) {
        SegmentState& s = st.segments[slot];
        if (s.status != SegmentState::STOPPED && s.status != SegmentState::FINISHED)
            continue;
        if (st.slotOfRole[SegmentState::ROLE_CURRENT] == slot)
            st.hasData = false;
        const int role = s.role;
        s = SegmentState();
        s.role = role;
    }
    st.activeCount = Sounding();
}

} // namespace corva
