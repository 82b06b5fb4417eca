// The mixer voice. A mix reads the caller's PCM in place, slot after slot of
// the queue; only a resampled voice copies what one mix needs (plus a frame
// to interpolate against) into the driver's shared work block.
//
// Gains never jump once a voice has been heard: every change of target is
// ramped over 3 ms at the start of a mix, and when the queued data ends
// inside a mix its last 3 ms fade to silence, so neither a gain change nor
// an underrun clicks. A ramp never outlives its mix: at the end of a mix in
// which a ramp ran, the current gains are set to the targets. A voice that
// ran dry (faded out, or found its queue empty at a mix) is left at silence,
// so that data uploaded later ramps in over the same 3 ms instead of
// starting at full amplitude.
//
// The byte offset counts what the play position passed: frames played, and
// the rest of a slot dropped when the queue ran out. A resampled voice copies
// a few frames beyond its position to interpolate against; those stay queued
// and are not counted until the position reaches them.
//
// Fixed point throughout (16384 is 1.0). Products that can exceed 32 bits,
// the resampling step and positions within a mix, are taken in 64 bits.
#include "corva/DriverCallbackSourceInterface.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace corva {

int DriverCallbackSourceInterface::s_driverSampleRate = 48000;
// Held as seconds in 14-bit fixed point: 1024 / 48000 * 16384 = 349.5, truncated to 349.
int DriverCallbackSourceInterface::s_driverCallbackPeriod = 349; // 1024 frames at 48 kHz

namespace {

// Shifting a position right by SHIFT gives its whole frame and masking it gives the part between
// two frames, so 24576 is frame 1 with a fraction of 8192, one half.
enum { ONE = 16384, FRACTION_MASK = 16383, SHIFT = 14 };

// Takes 64 bits so that the limit applies before the narrowing cast. At the four times full scale
// named in TargetGains, the extreme product -32768 * 65536 is -2147483648, the lowest value a
// 32-bit int holds.
int clampGain(int64_t gain) {
    if (gain < 0)
        return 0;
    return gain > DriverCallbackSourceInterface::MAX_CHANNEL_GAIN ? DriverCallbackSourceInterface::MAX_CHANNEL_GAIN
                                                                  : static_cast<int>(gain);
}

} // namespace

// The gains of one voice during a single mix. StartGains plans the ramp and the fade, the mixing
// loops call Before ahead of every frame, and FinishGains carries the outcome back to the voice.
struct DriverCallbackSourceInterface::GainTrack {
    int left = 0;
    int right = 0;
    int rampLength = 0;
    int rampLeft = 0;
    int rampRight = 0;
    // INT_MAX stands for "no fade": no frame number of a mix reaches it, and FadesOut tests for
    // it.
    int fadeStart = INT_MAX;
    int fadeLength = 0;
    int fadeLeft = 0;
    int fadeRight = 0;
    // Tells FinishGains that a ramp or fade step was applied; without one the voice's current
    // gains stay as they are.
    bool ran = false;

    bool FadesOut() const { return fadeStart != INT_MAX; }

    // The gain step of one frame, applied before the frame is mixed.
    inline void Before(int frame) {
        // The ramp is tested first, but StartGains cuts it off at fadeStart, so a frame never
        // belongs to both.
        if (frame < rampLength) {
            left += rampLeft;
            right += rampRight;
            ran = true;
        } else if (frame >= fadeStart) {
            // The fade step is worked out here and not in StartGains because it depends on the
            // gain the ramp has reached by now. From 16384 over 144 frames the step is -113, which
            // leaves 112 at the end; rounding toward zero keeps the gain from crossing below
            // silence, and FinishGains clears the rest.
            if (frame == fadeStart) {
                // The fade length is 0 when no frame at all is available, and the division below
                // must not see that.
                const int length = fadeLength > 0 ? fadeLength : 1;
                fadeLeft = -std::abs(left / length);
                fadeRight = -std::abs(right / length);
            }
            left += fadeLeft;
            right += fadeRight;
            ran = true;
        }
    }
};

// Only records the settings; the slots are allocated in Init.
DriverCallbackSourceInterface::DriverCallbackSourceInterface(unsigned voiceId, const TrackParams& params,
                                                             int bufferCount)
    : m_trackParams(params), m_bufferCount(bufferCount), m_voiceId(voiceId) {}

DriverCallbackSourceInterface::~DriverCallbackSourceInterface() { Cleanup(); }

bool DriverCallbackSourceInterface::IsPlayableFormat(const TrackParams& params) {
    return params.numChannels >= 1 && params.numChannels <= CORVA_MAX_PLAYABLE_CHANNELS &&
           (params.bitsPerSample == 8 || params.bitsPerSample == 16) && IsPlayableRate(params.samplingRate);
}

void DriverCallbackSourceInterface::SetDriverSampleRate(int rate) { s_driverSampleRate = rate; }

void DriverCallbackSourceInterface::SetDriverCallbackPeriod(float seconds) {
    s_driverCallbackPeriod = static_cast<int>(seconds * ONE);
}

// Derives the fixed-point values from the track format and allocates the queue. A refused format
// or a failed allocation ends in ES_ERROR, a state in which Play, UploadData and FillBuffer do
// nothing.
void DriverCallbackSourceInterface::Init() {
    MutexLock hold(m_lock);
    m_gain = ONE;
    m_pitch = ONE;
    // A driver rate that is zero or negative falls back to 48000, which also keeps the division
    // below valid.
    const int outputRate = s_driverSampleRate > 0 ? s_driverSampleRate : 48000;
    // Source frames to advance per output frame at pitch 1: 44100 Hz into 48000 Hz gives 44100 *
    // 16384 / 48000 = 15052.
    const int64_t base = static_cast<int64_t>(m_trackParams.samplingRate) * ONE / outputRate;
    m_baseStep = base > INT_MAX ? INT_MAX : static_cast<int>(base);
    // 44100 Hz gives 132 frames and 48000 Hz gives 144.
    m_rampLength = static_cast<int>(static_cast<int64_t>(m_trackParams.samplingRate) * 3 / 1000);
    m_frameSize = m_trackParams.numChannels * m_trackParams.bitsPerSample / 8;
    m_3d = Source3DParameters();
    m_byteOffset = 0;
    if (!IsPlayableFormat(m_trackParams)) {
        CorvaLog(2, "Source %u refused: %d channels of %d bits at %d Hz\n", m_voiceId, m_trackParams.numChannels,
                 m_trackParams.bitsPerSample, m_trackParams.samplingRate);
        m_state = ES_ERROR;
        return;
    }
    const int wanted = m_bufferCount;
    if (wanted > 0)
        m_queue = static_cast<Slot*>(CorvaAlloc(sizeof(Slot) * static_cast<std::size_t>(wanted)));
    if (!m_queue) {
        CorvaLog(3, "Could not allocate all buffer for source % d : %d allocated on %d\n", m_voiceId, 0, wanted);
        // With a count of zero the methods that test it never touch the null queue.
        m_bufferCount = 0;
        m_state = ES_ERROR;
        return;
    }
    FreeQueue();
}

// Releases the slot array only. The PCM that the slots point to belongs to the caller.
void DriverCallbackSourceInterface::Cleanup() {
    MutexLock hold(m_lock);
    CorvaFree(m_queue);
    m_queue = nullptr;
    m_bufferCount = 0;
}

// Marks every slot free and restarts both indices at 0, forgetting queued data without touching
// it. It takes no lock itself: Init, Stop and Reset call it with the lock held.
void DriverCallbackSourceInterface::FreeQueue() {
    for (int i = 0; i < m_bufferCount; ++i) {
        m_queue[i] = Slot();
        m_queue[i].free = true;
    }
    m_uploadIndex = 0;
    m_playIndex = 0;
}

// Needs a non-zero m_bufferCount, since it divides by it; callers check that before they reach the
// queue.
void DriverCallbackSourceInterface::NextPlaySlot() { m_playIndex = (m_playIndex + 1) % m_bufferCount; }

void DriverCallbackSourceInterface::Play() {
    MutexLock hold(m_lock);
    if (m_state != ES_ERROR)
        m_state = ES_PLAYING;
}

void DriverCallbackSourceInterface::Pause() {
    MutexLock hold(m_lock);
    if (m_state != ES_PLAYING)
        return;
    // The queue and position are kept, but a voice that has been heard ramps up from zero when it
    // plays again.
    Silence();
    m_state = ES_PAUSED;
}

void DriverCallbackSourceInterface::Stop() {
    MutexLock hold(m_lock);
    if (m_state == ES_ERROR)
        return;
    m_state = ES_STOPPED;
    // Stopping discards whatever is still queued, so data has to be uploaded again before the next
    // Play is heard.
    FreeQueue();
    Silence();
    m_byteOffset = 0;
}

// Unlike Stop, this also takes a voice out of ES_ERROR. It does nothing when there are no slots.
void DriverCallbackSourceInterface::Reset() {
    MutexLock hold(m_lock);
    if (m_bufferCount <= 0)
        return;
    m_state = ES_READY;
    FreeQueue();
    m_byteOffset = 0;
}

int DriverCallbackSourceInterface::GetState() {
    MutexLock hold(m_lock);
    // A playing voice with an empty queue is reported as stopped, while m_state itself stays
    // ES_PLAYING. Data uploaded later is therefore mixed without another call to Play.
    if (m_state == ES_PLAYING && (m_bufferCount <= 0 || m_queue[m_playIndex].free))
        return ES_STOPPED;
    return m_state;
}

int DriverCallbackSourceInterface::GetByteOffset() {
    MutexLock hold(m_lock);
    return m_byteOffset;
}

// Changes the reported counter only; the play position in the queue does not move, and later mixes
// count on from this value.
void DriverCallbackSourceInterface::SetByteOffset(int offset) {
    MutexLock hold(m_lock);
    m_byteOffset = offset;
}

bool DriverCallbackSourceInterface::NeedData() {
    MutexLock hold(m_lock);
    // Slots are filled in ring order, so when the next one to fill is still in use the whole queue
    // is full.
    return m_state != ES_ERROR && m_bufferCount > 0 && m_queue[m_uploadIndex].free;
}

// Queues a pointer, not a copy, so the caller's memory must stay valid and unchanged until the
// slot is free again. A refused upload is not reported to the caller; NeedData tells beforehand
// whether a slot is free.
void DriverCallbackSourceInterface::UploadData(void* data, int bytes) {
    MutexLock hold(m_lock);
    if (m_state == ES_ERROR || bytes <= 0 || m_bufferCount <= 0 || !data)
        return;
    Slot& slot = m_queue[m_uploadIndex];
    // When the queue is full the upload and play indices are equal, just as when it is empty. The
    // free flag is what tells the two cases apart.
    if (!slot.free) {
        CorvaLog(3, "Trying to upload to source %d, but no buffer free\n", static_cast<int>(m_voiceId));
        return;
    }
    slot.data = static_cast<const unsigned char*>(data);
    slot.size = bytes;
    slot.fraction = 0;
    slot.framePosition = 0;
    slot.free = false;
    m_uploadIndex = (m_uploadIndex + 1) % m_bufferCount;
}

// Limits the gain to 0..1 before converting, so 0.5 becomes 8192. The new value is heard at the
// next mix, where TargetGains reads it.
void DriverCallbackSourceInterface::SetGain(float gain) {
    MutexLock hold(m_lock);
    if (gain > 1.0f)
        m_gain = ONE;
    else if (!(gain >= 0.0f))
        m_gain = 0; // also NaN
    else
        m_gain = static_cast<int>(gain * ONE);
}

// Limits the pitch to 2.0 and keeps it at 1 or more in fixed point. Zero, negative and NaN values
// fail both comparisons and leave the initial target of 1.
void DriverCallbackSourceInterface::SetPitch(float pitch) {
    MutexLock hold(m_lock);
    int target = 1;
    if (pitch > 2.0f)
        target = 2 * ONE;
    else if (pitch > 0.0f)
        target = static_cast<int>(pitch * ONE);
    // A tiny positive pitch truncates to 0 and is raised here.
    if (target < 1)
        target = 1;
    m_pitch = target;
    // With no mix running there is nothing to glide from, so the pitch applies at once.
    if (m_state != ES_PLAYING) {
        m_currentPitch = target;
        m_pitchStep = 0;
        return;
    }
    // Glide over one engine update, one mix at a time.
    int64_t factor = ONE;
    // The share of the change made per mix is the mix period divided by the update interval. With
    // a period of 349 and an interval of 1396 the factor is 4096, so going from 16384 to 32768
    // takes four steps of 4096. An interval no longer than the period gives the whole change in
    // one mix.
    if (m_updateInterval > s_driverCallbackPeriod && m_updateInterval > 0)
        factor = static_cast<int64_t>(s_driverCallbackPeriod) * ONE / m_updateInterval;
    // A small change can round to a step of 0; FillBuffer then goes straight to the target.
    m_pitchStep = static_cast<int>((static_cast<int64_t>(target - m_currentPitch) * factor) >> SHIFT);
}

float DriverCallbackSourceInterface::GetGain() {
    MutexLock hold(m_lock);
    return static_cast<float>(m_gain) / ONE;
}

float DriverCallbackSourceInterface::GetPitch() {
    MutexLock hold(m_lock);
    return static_cast<float>(m_pitch) / ONE;
}

// Keeps a running average of the time between updates, moving one eighth of the difference per
// call. From 0, an update of 33 ms (540 in fixed point) brings it to 67. SetPitch uses it to
// spread a pitch change.
void DriverCallbackSourceInterface::Update(float seconds) {
    MutexLock hold(m_lock);
    m_updateInterval += (static_cast<int>(seconds * ONE) - m_updateInterval) >> 3;
}

int DriverCallbackSourceInterface::GetBufferCount() {
    MutexLock hold(m_lock);
    return m_bufferCount;
}

// The type decides how data is read: an int for E3S_RELATIVE, a full vector for position, velocity
// and direction, and a single float for the rest. The single floats only pick a target in the
// switch and share the store and the log after it, so any other case must return.
void DriverCallbackSourceInterface::Set3DParameter(int type, void* data) {
    if (!data)
        return;
    MutexLock hold(m_lock);
    const float* values = static_cast<const float*>(data);
    float* target = nullptr;
    const char* name = nullptr;
    switch (type) {
    case E3S_RELATIVE:
        m_3d.relativeToListener = *static_cast<const int*>(data);
        CorvaLog(5, "Setting 'Relative to listener' for %d to %d\n", static_cast<int>(m_voiceId),
                 m_3d.relativeToListener);
        return;
    case E3S_MAX_DISTANCE: target = &m_3d.maxDistance; name = "Max distance"; break;
    case E3S_REFERENCE_DISTANCE: target = &m_3d.referenceDistance; name = "Reference distance"; break;
    case E3S_ROLLOFF: target = &m_3d.rolloffFactor; name = "Rolloff factor"; break;
    case E3S_INNER_CONE: target = &m_3d.innerConeAngle; name = "Inner cone angle"; break;
    case E3S_OUTER_CONE: target = &m_3d.outerConeAngle; name = "Outer cone angle"; break;
    case E3S_OUTER_CONE_GAIN: target = &m_3d.outerConeGain; name = "Outer cone gain"; break;
    case E3S_POSITION: std::memcpy(m_3d.position, values, sizeof(m_3d.position)); return;
    case E3S_VELOCITY: std::memcpy(m_3d.velocity, values, sizeof(m_3d.velocity)); return;
    case E3S_DIRECTION: std::memcpy(m_3d.direction, values, sizeof(m_3d.direction)); return;
    default:
        CorvaLog(4, "Remote IO source doesn't support property %d\n", type);
        return;
    }
    *target = *values;
    CorvaLog(5, "Setting '%s' for %d to %f\n", name, static_cast<int>(m_voiceId), static_cast<double>(*values));
}

int DriverCallbackSourceInterface::GetBaseStep() {
    MutexLock hold(m_lock);
    return m_baseStep;
}
// The step chosen by the latest mix that found the voice playing with data queued, with pitch and
// Doppler shift included.
int DriverCallbackSourceInterface::GetStep() {
    MutexLock hold(m_lock);
    return m_step;
}
int DriverCallbackSourceInterface::GetRampLength() {
    MutexLock hold(m_lock);
    return m_rampLength;
}
int DriverCallbackSourceInterface::GetUpdateInterval() {
    MutexLock hold(m_lock);
    return m_updateInterval;
}
// Both gains are read under one lock, so they belong to the same mix.
void DriverCallbackSourceInterface::GetCurrentGains(int& left, int& right) {
    MutexLock hold(m_lock);
    left = m_currentGainLeft;
    right = m_currentGainRight;
}
int DriverCallbackSourceInterface::GetFixedGain() {
    MutexLock hold(m_lock);
    return m_gain;
}
int DriverCallbackSourceInterface::GetFixedPitch() {
    MutexLock hold(m_lock);
    return m_pitch;
}

// Counts the unplayed frames from the play slot onward and stops at the requested number, so a
// result below `frames` means the queue ends inside the mix. Returns -1 without slots. The caller
// holds the lock.
int DriverCallbackSourceInterface::GetNbAvailableSamples(int frames) {
    if (m_bufferCount <= 0)
        return -1;
    int sum = 0;
    for (int i = 0, index = m_playIndex; i < m_bufferCount; ++i, index = (index + 1) % m_bufferCount) {
        const Slot& slot = m_queue[index];
        if (slot.free)
            break;
        const int left = SlotFrames(slot) - slot.framePosition;
        sum += left > 0 ? left : 0;
        if (sum >= frames)
            return frames;
    }
    return sum;
}

// Copies up to `bytes` from the queue into the buffer and moves the play position by `advance`, a
// fixed-point number of frames. The copy reaches further than the move, because interpolation
// needs frames beyond the last position. Returns the bytes copied, which is fewer than asked when
// the queue runs out. The caller holds the lock and has checked that there are slots.
int DriverCallbackSourceInterface::GetWorkData(unsigned char* buffer, int bytes, int64_t advance) {
    if (m_queue[m_playIndex].free)
        return 0;
    int copied = 0;
    for (;;) {
        Slot& slot = m_queue[m_playIndex];
        const int frames = SlotFrames(slot);
        const int played = slot.framePosition;
        const int from = slot.framePosition * m_frameSize;
        const int left = frames * m_frameSize - from;
        const int rest = bytes - copied;
        // Where the mix will end, measured from the start of this slot. It may lie beyond the
        // slot's end.
        const int64_t position = static_cast<int64_t>(slot.framePosition) * ONE + slot.fraction + advance;
        // The rest of the request lies within this slot. For example, 1024 output frames at step
        // 15052 from position 0 copy 943 frames but advance 15413248, leaving the slot at frame
        // 940 with a fraction of 12288.
        if (rest <= left) {
            std::memcpy(buffer + copied, slot.data + from, static_cast<std::size_t>(rest));
            copied += rest;
            slot.framePosition = static_cast<int>(position >> SHIFT);
            slot.fraction = static_cast<int>(position & FRACTION_MASK);
            // Capped at the slot's length so that the byte offset never counts frames the slot
            // does not hold.
            Consume((slot.framePosition < frames ? slot.framePosition : frames) - played);
            break;
        }
        if (left > 0) {
            std::memcpy(buffer + copied, slot.data + from, static_cast<std::size_t>(left));
            copied += left;
        }
        const int64_t end = static_cast<int64_t>(frames) * ONE;
        // The copy needs more than this slot has, yet the position stays inside it, so the slot
        // must remain queued for the next mix.
        if (position < end) {
            slot.framePosition = static_cast<int>(position >> SHIFT);
            slot.fraction = static_cast<int>(position & FRACTION_MASK);
            const Slot& next = m_queue[(m_playIndex + 1) % m_bufferCount];
            // With a single slot the "next" one would be this slot again, hence the count test.
            // There is room for the extra frame because less than the request has been copied.
            if (m_bufferCount > 1 && !next.free && SlotFrames(next) > next.framePosition) {
                // One frame ahead, so that the last positions of this slot interpolate into the next.
                std::memcpy(buffer + copied, next.data + next.framePosition * m_frameSize,
                            static_cast<std::size_t>(m_frameSize));
                copied += m_frameSize;
                Consume(slot.framePosition - played);
            } else {
                // Nothing follows to interpolate into, so the last few frames are dropped and
                // counted as played.
                slot.free = true;
                NextPlaySlot();
                Consume(frames - played);
            }
            break;
        }
        slot.free = true;
        NextPlaySlot();
        Consume(frames - played);
        // The part of the advance beyond this slot carries over: ending at 103.5 in a slot of 100
        // frames moves the next slot on by 3.5 frames.
        advance = position - end;
        if (m_queue[m_playIndex].free)
            break;
    }
    return copied;
}

// A stereo voice ignores 3D placement and gets the same gain on both sides. A mono voice
// multiplies its own gain by distance, direction and panning; gain 16384 at distance gain 8192,
// full direction and panning of 16384 and 8192 gives 8192 left and 4096 right.
void DriverCallbackSourceInterface::TargetGains(const Mix3DState& state, int& left, int& right) {
    if (m_trackParams.numChannels != 1) {
        left = right = m_gain;
        return;
    }
    const int64_t distance = PositionalModel::GetDistanceGain(state, m_3d);
    const int64_t direction = PositionalModel::GetDirectionalGain(state, m_3d);
    int panLeft = 0;
    int panRight = 0;
    PositionalModel::GetStereoPanning(state, m_3d, panLeft, panRight);
    const int64_t gain = (direction * ((m_gain * distance) >> SHIFT)) >> SHIFT;
    // A voice amplified by the inverse model stops at four times full scale,
    // where a 16-bit sample times the gain still fits the 32-bit product.
    left = clampGain((gain * panLeft) >> SHIFT);
    right = clampGain((gain * panRight) >> SHIFT);
}

// Plans the gains of one mix. `fadeEnd` is the number of frames that have data; a value of
// `frames` or more means no fade is needed.
void DriverCallbackSourceInterface::StartGains(GainTrack& gains, int frames, int fadeEnd) {
    if (fadeEnd < frames) {
        // With 1024 frames wanted, 500 available and a ramp of 144, the fade covers frames 356 to
        // 499. If only 100 are available it starts at frame 0 and lasts 100.
        gains.fadeStart = fadeEnd - m_rampLength;
        gains.fadeLength = m_rampLength;
        if (gains.fadeStart < 0) {
            gains.fadeStart = 0;
            gains.fadeLength = fadeEnd;
        }
    }
    // The very first mix starts directly at the target. Stop and Reset do not clear the flag, so a
    // restarted voice ramps instead.
    if (!m_started) {
        m_started = true;
        m_currentGainLeft = m_targetLeft;
        m_currentGainRight = m_targetRight;
    } else {
        // The ramp has to end before the fade begins. When the data is too short for both, the
        // length becomes 0 and only the fade runs.
        int length = m_rampLength < gains.fadeStart ? m_rampLength : gains.fadeStart;
        if (frames < length)
            length = frames;
        if (length >= 1) {
            gains.rampLength = length;
            // The division drops a remainder: 0 to 16384 over 144 frames rises by 113 and reaches
            // 16272. FinishGains closes the gap.
            gains.rampLeft = (m_targetLeft - m_currentGainLeft) / length;
            gains.rampRight = (m_targetRight - m_currentGainRight) / length;
        }
    }
    gains.left = m_currentGainLeft;
    gains.right = m_currentGainRight;
}

void DriverCallbackSourceInterface::FinishGains(const GainTrack& gains) {
    // A fade can end slightly above zero, so the gains are cleared here and the next data ramps in
    // from exact silence.
    if (gains.FadesOut()) {
        Silence();
        return;
    }
    if (!gains.ran)
        return;
    m_currentGainLeft = m_targetLeft;
    m_currentGainRight = m_targetRight;
}

void DriverCallbackSourceInterface::Silence() { m_currentGainLeft = m_currentGainRight = 0; }

void DriverCallbackSourceInterface::Consume(int frames) {
    if (frames > 0)
        m_byteOffset += frames * m_frameSize;
}

// Adds this voice to the interleaved stereo accumulation buffer, two ints per frame, and leaves it
// untouched when there is nothing to play. Pitch and Doppler shift fix the step first; the step
// then decides between direct mixing and interpolation. Both paths run with the lock taken here.
void DriverCallbackSourceInterface::FillBuffer(int* accumulation, int frames, const MixContext& context) {
    MutexLock hold(m_lock);
    if (m_state != ES_PLAYING || m_bufferCount <= 0 || frames <= 0)
        return;
    if (m_queue[m_playIndex].free) {
        Silence(); // dry: whatever is uploaded next ramps in
        return;
    }
    if (m_currentPitch != m_pitch) {
        const int distance = m_pitch - m_currentPitch;
        // Go straight to the target when the step is 0, when less than a step remains, or when the
        // step points away from the target. Otherwise the glide could stall or overshoot.
        if (m_pitchStep == 0 || std::abs(distance) < std::abs(m_pitchStep) || (distance > 0) != (m_pitchStep > 0))
            m_currentPitch = m_pitch;
        else
            m_currentPitch += m_pitchStep;
    }
    if (m_trackParams.numChannels == 1)
        m_3d.dopplerPitch = PositionalModel::GetDopplerPitch(context.state3D, m_3d);
    // 64-bit: a 96 kHz source at pitch 2 with a strong Doppler shift passes 2^31.
    int64_t step = ((static_cast<int64_t>(m_baseStep) * m_currentPitch >> SHIFT) * m_3d.dopplerPitch) >> SHIFT;
    // A step of 0 would never leave the current frame, and FillInterpolated divides by it.
    if (step == 0)
        step = 1;
    m_step = step > INT_MAX ? INT_MAX : static_cast<int>(step);
    if (m_trackParams.bitsPerSample != 16)
        return;
    TargetGains(context.state3D, m_targetLeft, m_targetRight);
    // At exactly one source frame per output frame no interpolation is needed and the caller's PCM
    // is read in place. Any other step needs the shared work block and is skipped without one.
    if (m_step == ONE)
        FillDirect(accumulation, frames);
    else if (context.work)
        FillInterpolated(accumulation, frames, *context.work);
}

namespace {

// Adds frames [begin, end) of 16-bit PCM with the gains of each frame.
template <int CHANNELS, class Gains>
void mixFrames(int* accumulation, const int16_t* source, int begin, int end, Gains& gains) {
    for (int frame = begin; frame < end; ++frame, source += CHANNELS) {
        // `frame` counts from the start of the mix, not of the slot, so a ramp or fade continues
        // smoothly across slots.
        gains.Before(frame);
        int* out = accumulation + 2 * frame;
        if (CHANNELS == 1) {
            out[0] += (source[0] * gains.left) >> SHIFT;
            out[1] += (source[0] * gains.right) >> SHIFT;
        } else {
            // The left gain serves both channels because TargetGains gives a stereo voice equal
            // gains.
            out[0] += (source[0] * gains.left) >> SHIFT;
            out[1] += (source[1] * gains.left) >> SHIFT;
        }
    }
}

// Linear interpolation of frames [0, count) from `position` by `step`.
template <int CHANNELS, class Gains>
void mixInterpolated(int* accumulation, const int16_t* work, int count, int64_t position, int step, Gains& gains) {
    // Every output frame reads a source frame and its successor, so the work block must reach one
    // frame past the last position.
    for (int frame = 0; frame < count; ++frame, position += step) {
        gains.Before(frame);
        const int64_t index = (position >> SHIFT) * CHANNELS;
        const int fraction = static_cast<int>(position & FRACTION_MASK);
        int* out = accumulation + 2 * frame;
        // With neighbours 100 and 200 and a fraction of 8192 the result is 100 + (8192 * 100 >>
        // 14) = 150. The largest product, 16383 * 65535, still fits 32 bits.
        const int first = work[index] + ((fraction * (work[index + CHANNELS] - work[index])) >> SHIFT);
        if (CHANNELS == 1) {
            out[0] += (first * gains.left) >> SHIFT;
            out[1] += (first * gains.right) >> SHIFT;
        } else {
            const int second = work[index + 1] + ((fraction * (work[index + 3] - work[index + 1])) >> SHIFT);
            out[0] += (first * gains.left) >> SHIFT;
            out[1] += (second * gains.left) >> SHIFT;
        }
    }
}

} // namespace

void DriverCallbackSourceInterface::FillDirect(int* accumulation, int frames) {
    Slot& first = m_queue[m_playIndex];
    // A resampled mix may have stopped between two frames. Direct mixing needs a whole frame, so
    // the position rounds up and the skipped frame counts as played.
    if (first.fraction != 0) {
        first.framePosition += 1;
        first.fraction = 0;
        Consume(1);
    }
    GainTrack gains;
    StartGains(gains, frames, GetNbAvailableSamples(frames));
    int done = 0;
    while (done < frames) {
        Slot& slot = m_queue[m_playIndex];
        if (slot.free)
            break;
        const int left = SlotFrames(slot) - slot.framePosition;
        const int take = left < frames - done ? left : frames - done;
        if (take > 0) {
            const int16_t* source =
                reinterpret_cast<const int16_t*>(slot.data) + slot.framePosition * m_trackParams.numChannels;
            if (m_trackParams.numChannels == 1)
                mixFrames<1>(accumulation, source, done, done + take, gains);
            else
                mixFrames<2>(accumulation, source, done, done + take, gains);
            slot.framePosition += take;
            done += take;
            Consume(take);
        }
        // Also retires a slot that had nothing left to take; without this the loop would stay on
        // it forever.
        if (slot.framePosition >= SlotFrames(slot)) {
            slot.free = true;
            NextPlaySlot();
        }
    }
    FinishGains(gains);
}

// Copies the source frames this mix needs into the shared block, then interpolates from there. The
// block is overwritten on every call, so nothing in it may be relied on afterwards.
void DriverCallbackSourceInterface::FillInterpolated(int* accumulation, int frames, MixWorkBuffer& work) {
    // The start fraction can push the last position one frame further, its interpolation partner
    // is one beyond that, and a count is one more than the last index: together three extra
    // frames.
    const int64_t needed = ((static_cast<int64_t>(frames) * m_step) >> SHIFT) + 3;
    // Four bytes hold a 16-bit stereo frame; mono voices reserve the same.
    const int64_t capacity = needed * 4;
    if (capacity > work.capacity) {
        // The old contents are not needed, so the block is freed before the larger one is
        // allocated. On failure the capacity becomes 0, which makes the next user allocate again.
        CorvaFree(work.data);
        work.data = capacity <= INT_MAX ? static_cast<unsigned char*>(CorvaAlloc(static_cast<std::size_t>(capacity)))
                                        : nullptr;
        work.capacity = work.data ? static_cast<int>(capacity) : 0;
        if (!work.data) {
            CorvaLog(2, "Source %u: no work buffer for %lld frames\n", m_voiceId, static_cast<long long>(needed));
            m_state = ES_ERROR;
            return;
        }
    }
    const int wanted = static_cast<int>(needed) * m_frameSize;
    // Must be read before GetWorkData, which overwrites the fraction or moves on to another slot.
    const int64_t start = m_queue[m_playIndex].fraction;
    const int copied = GetWorkData(work.data, wanted, static_cast<int64_t>(frames) * m_step);
    // Positions past the queued data interpolate against silence, never stale bytes.
    std::memset(work.data + copied, 0, static_cast<std::size_t>(wanted - copied));
    // The number of output frames the copied data lasts. 500 source frames at step 15052 cover
    // 544, of which 543 are mixed. A complete copy always covers the whole mix, so only a queue
    // that ran out leads to the fade.
    const int64_t covered = static_cast<int64_t>(copied / m_frameSize) * ONE / m_step;
    int count = frames;
    GainTrack gains;
    if (covered < frames) {
        count = static_cast<int>(covered) - 1;
        if (count <= 0) {
            Silence(); // ran dry with nothing left to mix
            return;
        }
        StartGains(gains, frames, count);
    } else {
        StartGains(gains, frames, INT_MAX);
    }
    const int16_t* samples = reinterpret_cast<const int16_t*>(work.data);
    if (m_trackParams.numChannels == 1)
        mixInterpolated<1>(accumulation, samples, count, start, m_step, gains);
    else
        mixInterpolated<2>(accumulation, samples, count, start, m_step, gains);
    FinishGains(gains);
}

// Takes back up to `bytes` of queued data, newest first, and reports the slots and bytes released.
// The first loop walks forward from the play slot to find where the mixer's margin ends; the
// second walks backward from the newest slot and stops at that point.
void DriverCallbackSourceInterface::FreeDisposableData(int bytes, int& buffersFreed, int& bytesFreed) {
    buffersFreed = 0;
    bytesFreed = 0;
    if (bytes <= 0)
        return;
    MutexLock hold(m_lock);
    if (m_bufferCount <= 0)
        return;
    // About three mixes' worth of this voice's data stays for the mixer.
    const int64_t mixFrames = ((static_cast<int64_t>(s_driverSampleRate) * (s_driverCallbackPeriod + 1)) >> SHIFT) + 1;
    const int64_t margin = 3 * static_cast<int64_t>(m_frameSize) * (((m_step * mixFrames) >> SHIFT) + 1);
    int marginSlot = -1;
    int keepPoint = 0;
    int64_t sum = 0;
    for (int i = 0, index = m_playIndex; i < m_bufferCount; ++i, index = (index + 1) % m_bufferCount) {
        const Slot& slot = m_queue[index];
        if (slot.free)
            break;
        const int played = slot.framePosition * m_frameSize;
        const int unplayed = slot.size - played;
        // The margin ends inside this slot. With 6162 bytes to keep and two unplayed slots of
        // 4096, it is the second one, cut no shorter than 2066 bytes.
        if (sum + unplayed > margin) {
            marginSlot = index;
            keepPoint = played + static_cast<int>(margin - sum);
            break;
        }
        sum += unplayed;
    }
    int remaining = bytes;
    for (int i = 0, index = (m_uploadIndex + m_bufferCount - 1) % m_bufferCount; i < m_bufferCount;
         ++i, index = (index + m_bufferCount - 1) % m_bufferCount) {
        Slot& slot = m_queue[index];
        if (slot.free)
            break;
        const int following = (index + 1) % m_bufferCount;
        if (index == marginSlot) {
            // Taking everything asked for would cut into the margin, so the slot shrinks only to
            // keepPoint. With 3000 bytes asked for, a size of 4096 and a keepPoint of 2066, 2030
            // bytes are released.
            if (slot.size - remaining < keepPoint) {
                bytesFreed += slot.size - keepPoint;
                slot.size = keepPoint;
                if (keepPoint == 0) {
                    slot.free = true;
                    ++buffersFreed;
                    m_uploadIndex = index;
                } else {
                    m_uploadIndex = following;
                }
            } else {
                slot.size -= remaining;
                bytesFreed += remaining;
                m_uploadIndex = following;
            }
            return;
        }
        const int unplayed = slot.size - slot.framePosition * m_frameSize;
        if (unplayed >= remaining) {
            slot.size -= remaining;
            bytesFreed += remaining;
            // The shortened slot stays queued, so the next upload goes into the slot after it.
            m_uploadIndex = following;
            return;
        }
        slot.free = true;
        ++buffersFreed;
        bytesFreed += slot.size;
        remaining -= slot.size;
        // The oldest freed slot is the next to fill, so the queue keeps its order.
        m_uploadIndex = index;
    }
}

} // namespace corva
