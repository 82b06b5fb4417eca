/*
 * Plays one sound by decoding data from a cursor into a ring of buffers and uploading them to a
 * driver voice. Play, Pause, Resume, Stop and the parameter setters record requests under m_lock;
 * Update carries them out, feeds the voice and then moves the actual state towards the requested
 * one. SetPlayCursor is different and acts on voice and cursor at once. An emitter made without a
 * cursor loads it in its first Update. The emitter frees its own buffers and texts, while voice
 * and cursor are given back by the manager.
 */
#include "corva/EmitterObj.h"

#include "corva/DecoderNativeCursor.h"

#include "corva/Console.h"
#include "corva/DataObj.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderInterface.h"
#include "corva/DriverSourceInterface.h"
#include "corva/StreamInterface.h"

#include <climits>
#include <cstring>

namespace corva {

namespace {

// The largest finite 32-bit float, which as a maximum distance means practically no limit.
const float LARGEST_FLOAT = 3.4028235e38f;

// Multiplies before dividing: 16 bits in stereo give 32 / 8 = 4 bytes, and 4 bits in stereo give
// 1, where dividing first would give 0.
int BytesPerFrame(const TrackParams& params) { return params.bitsPerSample * params.numChannels / 8; }

// Sizes taken in 64 bits and held to int's range, so that a long track
// cannot wrap into a small or negative buffer size.
int ClampedBytes(int64_t bytes) {
    if (bytes < 0)
        return 0;
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

// The copy includes the terminator and is released with CorvaFree. Null is returned if the
// allocation fails.
char* CopyText(const char* text) {
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(CorvaAlloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

// For a cursor that is already open, with a buffer size from ComputeBufferSize. If cursor or voice
// is missing, no ring is built and the kill flag lets the next pass remove the emitter.
EmitterObj::EmitterObj(int priority, int bank, int bufferSize, DriverSourceInterface* voice,
                       DecoderCursorInterface* cursor, DataObj* data, const DataHandle& source)
    : m_source(source) {
    InitCommon(priority, bank, voice, data);
    m_cursor = cursor;
    m_bufferSize = bufferSize;
    if (cursor) {
        const TrackParams& params = cursor->GetTrackParams();
        // At 48000 Hz with 4 bytes a frame this is 192000 bytes a second, and 480000 samples make
        // a total of 1920000 bytes, or ten seconds. GetPlayCursor relies on both values.
        m_bytesPerSecond = params.samplingRate * BytesPerFrame(params);
        m_totalBytes = ClampedBytes(static_cast<int64_t>(params.numSamples) * BytesPerFrame(params));
    }
    if (!cursor || !voice) {
        m_kill = true;
        return;
    }
    BuildRing();
    SetDefaultParameters();
}

// For deferred loading: there is no cursor or ring yet, and the pending flag makes Update call
// LoadAsync. Rate and length come from the source, so the play position can be computed before the
// cursor exists.
EmitterObj::EmitterObj(int priority, int bank, DriverSourceInterface* voice, DataObj* data, const DataHandle& source)
    : m_source(source) {
    InitCommon(priority, bank, voice, data);
    m_loadingPending = true;
    if (data) {
        const TrackParams params = data->GetTrackParams();
        m_bytesPerSecond = params.samplingRate * BytesPerFrame(params);
        m_totalBytes = ClampedBytes(static_cast<int64_t>(params.numSamples) * BytesPerFrame(params));
    }
    SetDefaultParameters();
}

// Releases neither voice nor cursor; the manager has to take both back before deleting the
// emitter.
EmitterObj::~EmitterObj() { CleanUp(); }

void EmitterObj::InitCommon(int priority, int bank, DriverSourceInterface* voice, DataObj* data) {
    m_priority = priority;
    m_bankId = bank;
    m_voice = voice;
    m_data = data;
    for (float& value : m_floats)
        value = 0.0f;
    // m_floats is indexed by parameter number minus one, because EEP_RELATIVE comes first and is
    // an int kept in m_relative.
    m_floats[EEP_MAX_DISTANCE - 1] = LARGEST_FLOAT;
    m_floats[EEP_SPARE - 1] = LARGEST_FLOAT;
    if (data && data->GetDecoder())
        m_decoderType = data->GetDecoder()->GetType();
}

// Through the setters, so that every value is dirty and a mono emitter
// sends all of them to its voice on its first pass.
void EmitterObj::SetDefaultParameters() {
    Set3DParameteri(EEP_RELATIVE, 0);
    Set3DParameterf(EEP_MAX_DISTANCE, LARGEST_FLOAT);
    Set3DParameterf(EEP_REFERENCE_DISTANCE, 1.0f);
    Set3DParameterf(EEP_ROLLOFF, 1.0f);
    Set3DParameterf(EEP_INNER_CONE, 360.0f);
    Set3DParameterf(EEP_OUTER_CONE, 360.0f);
    Set3DParameterf(EEP_OUTER_CONE_GAIN, 0.0f);
    Set3DParameter3f(EEP_POSITION, 0.0f, 0.0f, 0.0f);
    Set3DParameter3f(EEP_VELOCITY, 0.0f, 0.0f, 0.0f);
    Set3DParameter3f(EEP_DIRECTION, 0.0f, 0.0f, 0.0f);
}

// If voice and cursor can both work on referenced memory, the size covers the whole track;
// otherwise it is a quarter of a second. Rounding down keeps whole frames: 22050 Hz with 4-byte
// frames gives 22050 bytes, then 22048. A frame size of 0 reaching the last line yields 0, which
// callers treat as failure.
int EmitterObj::ComputeBufferSize(DriverSourceInterface& voice, DecoderCursorInterface& cursor, bool wholeFrames) {
    const TrackParams& params = cursor.GetTrackParams();
    const int frame = BytesPerFrame(params);
    int size = 0;
    if (voice.AllowBufferReference() && cursor.AllowBufferReference()) {
        size = ClampedBytes(static_cast<int64_t>(params.numSamples) * params.bitsPerSample / 8);
        if (!wholeFrames)
            return size;
    } else {
        size = ClampedBytes(static_cast<int64_t>(params.samplingRate) * frame / 4);
    }
    return frame > 0 ? size / frame * frame : 0;
}

// Chooses the ring by who may keep pointers to memory. A voice that reads buffers in place needs
// several, a cursor that lends its own memory needs one empty slot, and otherwise a single buffer
// is reused for every upload. m_bufferSize and m_cursor must be set beforehand.
bool EmitterObj::BuildRing() {
    const bool cursorReferences = m_cursor->AllowBufferReference();
    m_ring.clear();
    if (m_voice->AllowBufferReference() && !cursorReferences) {
        // One more buffer than the voice queues, so the one being decoded
        // is never one the voice still reads.
        const int count = m_voice->GetBufferCount() + 1;
        for (int i = 0; i < count; ++i) {
            void* buffer = CorvaAlloc(static_cast<std::size_t>(m_bufferSize));
            if (!buffer) {
                CorvaLog(3, "Could not allocate all emitter internal buffer (%d/%d)\n", i, count);
                break;
            }
            m_ring.push_back(buffer);
        }
    } else if (cursorReferences) {
        m_ring.push_back(nullptr); // the cursor points the slot into its memory
    } else {
        void* buffer = CorvaAlloc(static_cast<std::size_t>(m_bufferSize));
        if (buffer)
            m_ring.push_back(buffer);
        else
            CorvaLog(3, "Could not allocate all emitter internal buffer (%d/%d)\n", 0, 1);
    }
    m_ringCount = static_cast<int>(m_ring.size());
    m_ringIndex = 0;
    // Nothing can be decoded without a slot, so the emitter is marked for removal.
    if (m_ringCount == 0)
        m_kill = true;
    return m_ringCount > 0;
}

// Opens the cursors and builds the ring for an emitter made without them; Update calls it with
// m_lock held. Any failure sets the kill flag, which the manager checks after the updates of the
// same pass, so loading is not tried over and over.
bool EmitterObj::LoadAsync() {
    bool failed = !m_data || !m_voice || !m_data->IsReady() || !m_data->GetStream() || !m_data->GetDecoder();
    if (failed) {
        m_kill = true;
        if (!m_data || !m_voice)
            m_actual = EA_ERROR;
        return false;
    }
    StreamInterface* stream = m_data->GetStream();
    DecoderInterface* decoder = m_data->GetDecoder();
    StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    DecoderCursorInterface* cursor = streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
    // A missing cursor gives size 0, so failed cursor creation and an unusable format share one
    // failure path.
    const int size = cursor ? ComputeBufferSize(*m_voice, *cursor, false) : 0;
    if (size <= 0) {
        decoder->DestroyCursor(cursor);
        stream->DestroyCursor(streamCursor);
        m_kill = true;
        m_actual = EA_ERROR;
        return false;
    }
    m_cursor = cursor;
    m_bufferSize = size;
    return BuildRing();
}

// Frees the ring only when the emitter allocated it; buffers referenced by the cursor are the
// cursor's own. Pointers are nulled, so the second call from the destructor frees nothing twice.
void EmitterObj::CleanUp() {
    const bool ownsBuffers = m_cursor && !m_cursor->AllowBufferReference();
    if (ownsBuffers) {
        for (void*& buffer : m_ring) {
            CorvaFree(buffer);
            buffer = nullptr;
        }
    }
    CorvaFree(m_dspInUse);
    CorvaFree(m_dspPending);
    m_dspInUse = m_dspPending = nullptr;
}

// Hands ownership to the caller. With the cursor null, a later Update returns before it touches
// the voice.
DecoderCursorInterface* EmitterObj::TakeCursor() {
    MutexLock hold(m_lock);
    DecoderCursorInterface* cursor = m_cursor;
    m_cursor = nullptr;
    return cursor;
}

int EmitterObj::GetRingCount() {
    MutexLock hold(m_lock);
    return m_ringCount;
}

int EmitterObj::GetBufferSize() {
    MutexLock hold(m_lock);
    return m_bufferSize;
}

// Records the request and sets up the fade; the voice itself starts in ApplyRequest. After a pause
// request the fade heads back to full level instead of being restarted from 0.
void EmitterObj::Play(float fade) {
    MutexLock hold(m_lock);
    if (m_requested == ER_PAUSE) {
        m_playFade.StartTowards(1.0f, fade);
    } else {
        m_playFade.start = 0.0f; // a fade-in from silence
        m_playFade.target = 1.0f;
        m_playFade.elapsed = 0.0f;
        m_playFade.duration = fade;
        m_playFade.done = false;
    }
    m_requested = ER_PLAY;
}

void EmitterObj::Pause(float fade) {
    MutexLock hold(m_lock);
    // Already fading out: only a shorter fade has an effect. With 2 seconds left, 0.5 replaces the
    // fade and 3 is ignored.
    if (m_requested == ER_PAUSE || m_requested == ER_STOP) {
        if (fade < m_playFade.TimeLeft())
            m_playFade.StartTowards(0.0f, fade);
    } else if (m_requested == ER_PLAY) {
        m_requested = ER_PAUSE;
        if (m_actual == EA_PLAYING)
            m_playFade.StartTowards(0.0f, fade);
        else
            m_playFade.SetDone(1.0f);
    }
}

void EmitterObj::Resume(float fade) {
    MutexLock hold(m_lock);
    // A requested stop is not undone by resuming, even if the voice is still paused.
    if (m_requested == ER_PAUSE || (m_actual == EA_PAUSED && m_requested != ER_STOP)) {
        m_requested = ER_PLAY;
        m_playFade.StartTowards(1.0f, fade);
    }
}

void EmitterObj::Stop(float fade) {
    MutexLock hold(m_lock);
    // With nothing playing no fade is needed, and marking it done lets ApplyRequest complete the
    // stop on its next call.
    if (m_actual != EA_PLAYING) {
        m_requested = ER_STOP;
        m_playFade.SetDone(1.0f);
        return;
    }
    if (m_requested == ER_STOP) {
        // Only a shorter fade than what is left changes a stop under way.
        if (fade < m_playFade.TimeLeft())
            m_playFade.StartTowards(0.0f, fade);
        return;
    }
    m_requested = ER_STOP;
    m_playFade.StartTowards(0.0f, fade);
}

// Only sets a flag; the rewind happens in Update, before new data is decoded.
void EmitterObj::Reset() {
    MutexLock hold(m_lock);
    m_resetPending = true;
}

void EmitterObj::SetLoop(bool loop) {
    MutexLock hold(m_lock);
    m_loopRequested = loop;
}

// Reports what the cursor was last given, so a change made by SetLoop shows only after an Update
// has applied it.
bool EmitterObj::GetLoop() {
    MutexLock hold(m_lock);
    return m_loopApplied;
}

void EmitterObj::SetGain(float gain, float time) {
    MutexLock hold(m_lock);
    m_requestedGain = gain;
    m_gainFade.StartTowards(gain, time);
}

void EmitterObj::SetPitch(float pitch, float time) {
    MutexLock hold(m_lock);
    // GetPitch reports the new target at once, until the next Update replaces it with the fade's
    // current value.
    m_currentPitch = pitch;
    m_pitchFade.StartTowards(pitch, time);
}

float EmitterObj::GetGain() {
    MutexLock hold(m_lock);
    return m_currentGain;
}

float EmitterObj::GetPitch() {
    MutexLock hold(m_lock);
    return m_currentPitch;
}

// The manager passes in the gain of the emitter's group on every pass; it is one factor of the
// final gain.
void EmitterObj::SetGainModifier(float modifier) {
    MutexLock hold(m_lock);
    m_gainModifier = modifier;
}

void EmitterObj::SetGroup(int group) {
    MutexLock hold(m_lock);
    m_group = group;
}

int EmitterObj::GetGroup() {
    MutexLock hold(m_lock);
    return m_group;
}

bool EmitterObj::IsGroup(uint32_t mask) {
    MutexLock hold(m_lock);
    // The range check comes first because shifting a 32-bit value by 32 or more, or by a negative
    // amount, is undefined. Group 3 matches any mask containing 8.
    return m_group >= 0 && m_group < 32 && (mask & (1u << m_group)) != 0;
}

// EEP_RELATIVE is the only int parameter. The dirty flag makes Push3DParameters send it on a later
// pass.
void EmitterObj::Set3DParameteri(int index, int value) {
    MutexLock hold(m_lock);
    if (index == EEP_RELATIVE) {
        m_relative = value;
        m_dirty[index] = true;
    } else if (index > EEP_RELATIVE && index < EEP_COUNT) {
        CorvaLog(4, "Emitter parameter %d doesn't take an int as value\n", index);
    } else {
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

void EmitterObj::Set3DParameterf(int index, float value) {
    MutexLock hold(m_lock);
    SetFloatParameter(index, value);
}

// The caller must hold m_lock. An index outside the float range changes nothing and is only
// logged.
void EmitterObj::SetFloatParameter(int index, float value) {
    if (index >= EEP_MAX_DISTANCE && index <= EEP_SPARE) {
        m_floats[index - 1] = value;
        m_dirty[index] = true;
    } else if (index == EEP_RELATIVE || (index >= EEP_POSITION && index < EEP_COUNT)) {
        CorvaLog(4, "Emitter parameter %d doesn't take an f32 as value\n", index);
    } else {
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

namespace {

// Maps a vector parameter to its storage and returns null for any other index, which the callers
// use as their validity test.
float* VectorParameter(int index, float* position, float* velocity, float* direction) {
    switch (index) {
    case EEP_POSITION: return position;
    case EEP_VELOCITY: return velocity;
    case EEP_DIRECTION: return direction;
    default: return nullptr;
    }
}

} // namespace

void EmitterObj::Set3DParameter3f(int index, float x, float y, float z) {
    MutexLock hold(m_lock);
    float* vector = VectorParameter(index, m_position, m_velocity, m_direction);
    if (vector) {
        vector[0] = x;
        vector[1] = y;
        vector[2] = z;
        m_dirty[index] = true;
    } else if (index >= 0 && index < EEP_POSITION) {
        CorvaLog(4, "Emitter parameter %d doesn't take 3 floats as value\n", index);
    } else {
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

// Checks the scalar indices itself so that the log names the right type. Locking is left to
// Set3DParameter3f.
void EmitterObj::Set3DParameterfv(int index, const CorvaVector3f& value) {
    if (index >= 0 && index < EEP_POSITION) {
        CorvaLog(4, "Emitter parameter %d doesn't take a CorvaVector3f as value\n", index);
        return;
    }
    Set3DParameter3f(index, value.x, value.y, value.z);
}

// On a wrong index value is left as it was, so callers should initialise it. The other parameter
// getters behave the same way.
void EmitterObj::Get3DParameteri(int index, int& value) {
    MutexLock hold(m_lock);
    if (index == EEP_RELATIVE)
        value = m_relative;
    else if (index > EEP_RELATIVE && index < EEP_COUNT)
        CorvaLog(4, "Emitter parameter %d doesn't take an int as value\n", index);
    else
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
}

void EmitterObj::Get3DParameterf(int index, float& value) {
    MutexLock hold(m_lock);
    if (index >= EEP_MAX_DISTANCE && index <= EEP_SPARE)
        value = m_floats[index - 1];
    else if (index == EEP_RELATIVE || (index >= EEP_POSITION && index < EEP_COUNT))
        CorvaLog(4, "Emitter parameter %d doesn't take an f32 as value\n", index);
    else
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
}

void EmitterObj::Get3DParameter3f(int index, float& x, float& y, float& z) {
    MutexLock hold(m_lock);
    const float* vector = VectorParameter(index, m_position, m_velocity, m_direction);
    if (vector) {
        x = vector[0];
        y = vector[1];
        z = vector[2];
    } else if (index >= 0 && index < EEP_POSITION) {
        CorvaLog(4, "Emitter parameter %d doesn't take 3 floats as value\n", index);
    } else {
        CorvaLog(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

void EmitterObj::Get3DParameterfv(int index, CorvaVector3f& value) {
    if (index >= 0 && index < EEP_POSITION) {
        CorvaLog(4, "Emitter parameter %d doesn't take a CorvaVector3f as value\n", index);
        return;
    }
    Get3DParameter3f(index, value.x, value.y, value.z);
}

// Takes only id 0 and ignores null or empty text. The text is copied, so the caller may release
// its own, and a later call replaces one that Update has not yet picked up.
void EmitterObj::SetDSPParameter(int id, const void* text) {
    if (id != 0) {
        CorvaLog(4, "Emitter dsp parameter %d doesn't exist\n", id);
        return;
    }
    const char* name = static_cast<const char*>(text);
    if (!name || !name[0])
        return;
    MutexLock hold(m_lock);
    CorvaFree(m_dspPending);
    m_dspPending = CopyText(name);
}

// Seeks immediately, except for native decoders or when the cursor is not loaded. Negative times
// count as 0. At 48000 Hz with 4-byte frames, 1.5 seconds is frame 72000 and byte offset 288000.
void EmitterObj::SetPlayCursor(float seconds) {
    MutexLock hold(m_lock);
    if (!m_voice || !m_cursor || m_decoderType == NATIVE_DECODER_TYPE || !m_data || !m_data->IsReady())
        return;
    const TrackParams& params = m_cursor->GetTrackParams();
    if (params.numSamples <= 0)
        return;
    const unsigned frame = static_cast<unsigned>(static_cast<float>(params.samplingRate) * (seconds < 0 ? 0 : seconds));
    // The voice is reset before it gets the offset, so that positions read from it count from the
    // new place.
    m_voice->Reset();
    m_voice->SetByteOffset(ClampedBytes(static_cast<int64_t>(frame) * BytesPerFrame(params)));
    m_cursor->Seek(frame);
    if (m_requested == ER_PAUSE)
        m_requested = ER_STOP;
}

float EmitterObj::GetPlayCursor() {
    MutexLock hold(m_lock);
    if (m_totalBytes < 1 || !m_voice || m_bytesPerSecond < 1)
        return 0.0f;
    // The remainder folds looped playback into one track length: with 1920000 bytes in total and
    // 192000 a second, offset 2112000 leaves 192000, so 1 second. The checks above rule out a
    // division by zero.
    return static_cast<float>(m_voice->GetByteOffset() % m_totalBytes) / static_cast<float>(m_bytesPerSecond);
}

int EmitterObj::GetStatus() {
    MutexLock hold(m_lock);
    switch (m_actual) {
    case EA_PLAYING:
        // While playing with an unfinished fade, the request tells the direction: ER_PLAY means
        // fading in, anything else fading out.
        if (m_playFade.done)
            return ES_PLAYING;
        return m_requested == ER_PLAY ? ES_FADING_IN : ES_FADING_OUT;
    case EA_PAUSED: return ES_PAUSED;
    case EA_STOPPED:
    case EA_ENDED: return ES_STOPPED;
    default: return ES_NONE;
    }
}

// A play request counts as playing even before the voice has started. As with DoneLocked, the
// caller holds m_lock.
bool EmitterObj::PlayingLocked() const { return m_actual == EA_PLAYING || m_requested == ER_PLAY; }

// Holds both when the voice has ended under a stop request and after ApplyRequest has turned the
// rewound stop into ER_NONE.
bool EmitterObj::DoneLocked() const {
    return (m_actual == EA_ENDED && m_requested == ER_STOP) || (m_actual == EA_STOPPED && m_requested == ER_NONE);
}

bool EmitterObj::IsPlaying() {
    MutexLock hold(m_lock);
    return PlayingLocked();
}

bool EmitterObj::IsDone() {
    MutexLock hold(m_lock);
    return DoneLocked();
}

bool EmitterObj::ShouldDie() {
    MutexLock hold(m_lock);
    // A finished emitter stays while handles refer to it; the kill flag and the error state remove
    // it regardless of references.
    return (DoneLocked() && GetRefCountLocked() == 0) || m_kill || m_actual == EA_ERROR;
}

bool EmitterObj::IsAlive() { return !ShouldDie(); }

bool EmitterObj::IsReady() {
    MutexLock hold(m_lock);
    return !m_loadingPending;
}

void EmitterObj::NeedToDie() {
    MutexLock hold(m_lock);
    m_kill = true;
}

// Writes the requested state, whereas GetState reads the actual one, so the two need not agree
// right after a call.
void EmitterObj::SetState(int requested) {
    MutexLock hold(m_lock);
    m_requested = requested;
}

int EmitterObj::GetState() {
    MutexLock hold(m_lock);
    return m_actual;
}

void EmitterObj::SetAutoKillAfterDone(bool autoKill) {
    MutexLock hold(m_lock);
    m_autoKill = autoKill;
}

EmitterHandleUserData EmitterObj::GetUserData() {
    MutexLock hold(m_lock);
    return m_userData;
}

void EmitterObj::SetUserData(const EmitterHandleUserData& data) {
    MutexLock hold(m_lock);
    m_userData = data;
}

void EmitterObj::SetInteractiveMusicStateChange(const char* name) {
    MutexLock hold(m_lock);
    m_musicChangePending = true;
    // Longer names are cut to what the field holds.
    std::strncpy(m_musicState, name ? name : "", MUSIC_STATE_SIZE - 1);
    // strncpy adds no terminator when the name fills the space, so the last byte is set
    // explicitly.
    m_musicState[MUSIC_STATE_SIZE - 1] = '\0';
}

const char* EmitterObj::GetInteractiveMusicState() { return m_musicState; }

void EmitterObj::RegisterStateChangedCallback(EmitterStateCallback callback, void* user) {
    MutexLock hold(m_lock);
    m_callback = callback;
    m_callbackUser = user;
}

void EmitterObj::UnregisterStateChangedCallback() { RegisterStateChangedCallback(nullptr, nullptr); }

// Copies out what is needed, so the caller can run the callback without m_lock. Clearing the flag
// reports a change once, and several changes between two calls merge into the latest state. With
// no callback registered the flag stays set for a later one.
bool EmitterObj::NeedToSendStateChangedCallback(EmitterStateCallback& callback, void*& user,
                                                EmitterExternState& state) {
    MutexLock hold(m_lock);
    if (!m_callback || !m_stateChanged)
        return false;
    m_stateChanged = false;
    callback = m_callback;
    user = m_callbackUser;
    switch (m_actual) {
    case EA_PLAYING: state = EES_PLAYING; break;
    case EA_PAUSED: state = EES_PAUSED; break;
    case EA_STOPPED:
    case EA_ENDED: state = EES_STOPPED; break;
    default: state = EES_NONE; break;
    }
    return true;
}

int EmitterObj::GetPriority() {
    MutexLock hold(m_lock);
    return m_priority;
}

int EmitterObj::GetPriorityBankId() {
    MutexLock hold(m_lock);
    return m_bankId;
}

bool EmitterObj::IsInBank() {
    MutexLock hold(m_lock);
    return m_inBank;
}

void EmitterObj::SetInBank(bool inBank) {
    MutexLock hold(m_lock);
    m_inBank = inBank;
}

// Passes the voice a pointer into the emitter's own storage, whose type follows from the index:
// int, float or three floats. EEP_SPARE is never sent. Update calls this with m_lock held.
void EmitterObj::Push3DParameters() {
    for (int index = 0; index < EEP_COUNT; ++index) {
        if (!m_dirty[index] || index == EEP_SPARE)
            continue;
        void* value = nullptr;
        if (index == EEP_RELATIVE)
            value = &m_relative;
        else if (index < EEP_POSITION)
            value = &m_floats[index - 1];
        else
            value = VectorParameter(index, m_position, m_velocity, m_direction);
        m_voice->Set3DParameter(index, value);
        m_dirty[index] = false;
    }
}

// One pass under m_lock: load if needed, rewind, apply changed settings, advance the fades, read
// the voice's state, decode at most one buffer, and last act on the requested state.
void EmitterObj::Update(float dt) {
    MutexLock hold(m_lock);
    if (m_loadingPending && m_actual != EA_ERROR) {
        if (!LoadAsync())
            return;
        m_loadingPending = false;
    }
    if (!m_voice || !m_cursor)
        return; // a failed creation: the pass removes it
    const int startActual = m_actual;

    // If the voice is not stopped, it is reset too and the pass ends here, so feeding and state
    // changes resume on the next pass from a clean start.
    if (m_resetPending) {
        m_resetPending = false;
        m_cursor->Reset();
        m_actual = m_voice->GetState();
        if (m_actual != EA_STOPPED) {
            m_voice->Reset();
            return;
        }
    }
    if (m_loopRequested != m_loopApplied) {
        m_cursor->SetLoop(m_loopRequested);
        m_loopApplied = m_loopRequested;
    }
    // Only mono voices are positioned; other emitters keep their values dirty.
    if (m_cursor->GetTrackParams().numChannels == 1)
        Push3DParameters();
    if (m_dspPending) {
        CorvaFree(m_dspInUse);
        m_dspInUse = m_dspPending;
        m_dspPending = nullptr;
        // The text stays allocated in m_dspInUse after being handed over, until another replaces
        // it or CleanUp frees it.
        m_voice->SetDSPParameter(0, m_dspInUse);
    }
    m_voice->Update(dt);

    m_gainFade.Advance(dt);
    m_playFade.Advance(dt);
    // The three factors multiply: group gain 0.5, play fade 0.5 and own gain 0.8 give 0.2.
    m_currentGain = m_gainModifier * m_playFade.Value() * m_gainFade.Value();
    // The voice's value is read back each pass, so gain is sent whenever the two differ, even if
    // the voice changed it itself. Pitch works the same way.
    m_sourceGain = m_voice->GetGain();
    if (m_sourceGain != m_currentGain) {
        m_voice->SetGain(m_currentGain);
        m_sourceGain = m_currentGain;
    }
    m_pitchFade.Advance(dt);
    m_currentPitch = m_pitchFade.Value();
    m_sourcePitch = m_voice->GetPitch();
    if (m_sourcePitch != m_currentPitch) {
        m_voice->SetPitch(m_currentPitch);
        m_sourcePitch = m_currentPitch;
    }

    m_actual = m_voice->GetState();
    // A voice can also end because it ran out of buffers; only when the cursor has no data left
    // either is the sound really over.
    if (m_actual == EA_ENDED && m_requested != ER_STOP && !m_cursor->HasData()) {
        m_requested = ER_STOP; // the end of the sound: stop and rewind
        m_resetPending = true;
        m_atStart = true;
    }
    if (m_actual == EA_ERROR) {
        // Compared with the state at the start of the pass, so a lasting error is flagged once.
        if (startActual != EA_ERROR)
            m_stateChanged = true;
        return;
    }
    if (m_decoderType == NATIVE_DECODER_TYPE)
        ProcessNativeData();
    else
        ProcessNonNativeData();
    ApplyRequest();
    // EA_STOPPED is left out because a stop passes through EA_ENDED first, and both are reported
    // outside as EES_STOPPED; one stop would otherwise be notified twice.
    if (m_actual != startActual && m_actual != EA_STOPPED)
        m_stateChanged = true;
}

// Moves the voice one step towards the requested state. Actual and requested states are compared
// and assigned directly, so the matching values of the two enumerations must stay equal.
void EmitterObj::ApplyRequest() {
    if (m_actual == m_requested)
        return;
    switch (m_requested) {
    case ER_PLAY:
        m_atStart = false;
        m_voice->Play();
        m_actual = m_voice->GetState();
        break;
    case ER_PAUSE:
        // Until the fade is done nothing happens here, and the request is looked at again on the
        // next pass.
        if (m_playFade.done) {
            m_voice->SetGain(0.0f);
            m_voice->Pause();
            m_actual = m_voice->GetState();
        }
        break;
    case ER_STOP:
        // A stop takes more than one pass: the voice is stopped and a rewind requested, and once
        // the voice is seen as EA_STOPPED after that, the request becomes ER_NONE and the emitter
        // counts as done.
        if (m_actual == EA_STOPPED) {
            m_requested = ER_NONE; // stopped and rewound: done
        } else if (m_playFade.done) {
            m_voice->Stop();
            m_actual = m_voice->GetState();
            // Recorded as ended, since the rewind is still to come; EA_STOPPED stands for stopped
            // and rewound.
            if (m_actual == EA_STOPPED)
                m_actual = EA_ENDED;
            m_atStart = true;
            m_resetPending = true;
        }
        break;
    case ER_NONE: m_requested = m_actual; break;
    default: m_actual = m_requested = ER_ERROR; break;
    }
}

// Feeds at most one buffer per call, and only if the voice wants data and the cursor has some.
// When nothing is decoded the ring index stays, so the same slot is tried again.
void EmitterObj::ProcessNonNativeData() {
    if (!m_voice->NeedData() || !m_cursor->HasData())
        return;
    if (m_ringCount < 1)
        return;
    // A reference into the ring, because DecodeRef may point the slot at the cursor's memory and
    // Upload then reads it from the ring.
    void*& slot = m_ring[static_cast<std::size_t>(m_ringIndex)];
    if (!slot && !m_cursor->AllowBufferReference()) {
        m_requested = ER_ERROR;
        return;
    }
    const int bytes = m_cursor->DecodeRef(slot, m_bufferSize);
    if (bytes > 0)
        Upload(bytes);
}

// A new music state takes effect from the data not yet played: what the
// voice holds beyond its margin is dropped and the cursor rewound by as
// much, then decoded again in the new state.
void EmitterObj::ProcessNativeData() {
    // The cast holds because Update comes here only for NATIVE_DECODER_TYPE.
    DecoderNativeCursor* music = static_cast<DecoderNativeCursor*>(m_cursor);
    if (m_musicChangePending) {
        m_musicChangePending = false;
        // Nothing has been played yet, so the whole sound can start over in the new state with no
        // margin to respect.
        if (m_atStart) {
            music->Reset();
            music->SetInteractiveMusicState(m_musicState);
            m_voice->Reset();
            m_ringIndex = 0;
        } else {
            music->SetInteractiveMusicState(m_musicState);
            int buffersDropped = 0;
            int bytesDropped = 0;
            m_voice->FreeDisposableData(music->GetRewindLimit(), buffersDropped, bytesDropped);
            if (bytesDropped > 0 && m_ringCount > 0) {
                // Steps back over the dropped buffers so that their slots are filled again. In a
                // ring of 4 at index 1 with 3 dropped, the index becomes -2 and then 2. Taking the
                // remainder first means one addition is enough.
                m_ringIndex -= buffersDropped % m_ringCount;
                if (m_ringIndex < 0)
                    m_ringIndex += m_ringCount;
                music->Rewind(bytesDropped);
                void* slot = m_ring[static_cast<std::size_t>(m_ringIndex)];
                if (slot && m_voice->NeedData()) {
                    const int bytes = music->Decode(slot, m_bufferSize);
                    if (bytes > 0)
                        Upload(bytes);
                }
                // This pass has had its chance to upload. If nothing was dropped, the normal path
                // below decodes instead.
                return;
            }
        }
    }
    ProcessNonNativeData();
}

// Callers make sure that the ring is not empty and bytes is positive. The index wraps, from 3 to 0
// in a ring of 4, and stays at 0 in a ring of one.
void EmitterObj::Upload(int bytes) {
    m_voice->UploadData(m_ring[static_cast<std::size_t>(m_ringIndex)], bytes);
    m_ringIndex = (m_ringIndex + 1) % m_ringCount;
}

void EmitterObj::PrintDebug() {
    static const char* const RULE = "  ###############################################################################";
    MutexLock hold(m_lock);
    Console* console = Console::GetInstance();
    if (!console)
        return;
    console->Print(1, "%s\n", RULE);
    console->Print(1, "%s\n", "  ##############################      Emitter      ##############################");
    console->Print(1, "%s\n", RULE);
    console->Print(1, "%s\n", "  #");
    console->Print(1, "  #    Emitter Id : %lld\n", static_cast<long long>(GetId()));
    console->Print(1, "%s\n", "  #");
    console->Print(1, "  #    State : %d\n", m_actual);
    console->Print(1, "  #    Looping : %d\n", m_loopApplied ? 1 : 0);
    console->Print(1, "  #    GroupId : %d\n", m_group);
    console->Print(1, "  #    Reference count : %d\n", GetRefCountLocked());
    console->Print(1, "%s\n", "  #");
    console->Print(1, "%s\n", RULE);
    if (m_voice)
        m_voice->PrintDebug();
}

void EmitterObj::GetDebugInfo(DebugChunk_emitter& info) {
    MutexLock hold(m_lock);
    info.id = GetId();
    info.dataSourceId = m_source.GetId();
    std::memcpy(info.position, m_position, sizeof(info.position));
    info.requestedState = m_requested;
    info.sourceGain = m_sourceGain;
    // Built from the fade targets, so it shows where the gain is heading rather than its present
    // value.
    info.targetGain = m_gainModifier * m_playFade.target * m_gainFade.target;
    info.sourcePitch = m_sourcePitch;
    info.currentPitch = m_currentPitch;
    info.loop = m_loopApplied;
    info.refCount = GetRefCountLocked();
    info.group = m_group;
    std::memcpy(info.velocity, m_velocity, sizeof(info.velocity));
    std::memcpy(info.direction, m_direction, sizeof(info.direction));
    const bool mono = m_cursor && m_cursor->GetTrackParams().numChannels <= 1;
    // -1 marks an emitter that is not mono or has no cursor yet, for which the setting is not in
    // effect.
    info.parameters.relativeToListener = mono ? m_relative : -1;
    info.parameters.maxDistance = m_floats[0];
    info.parameters.referenceDistance = m_floats[1];
    info.parameters.rolloffFactor = m_floats[2];
    info.parameters.innerConeAngle = m_floats[3];
    info.parameters.outerConeAngle = m_floats[4];
    info.parameters.outerConeGain = m_floats[5];
    info.parameters.spare = m_floats[6];
}

} // namespace corva
