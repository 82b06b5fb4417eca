/*
 * Plays 16-bit PCM through alsa-lib's default device behind the sink interface. A sink object
 * exists only once the device has opened; configure then fixes the frame size by which write turns
 * byte counts into ALSA's frames and back, so it has to succeed before prepare and write. Frames
 * taken and underruns go to the shared audio statistics as they happen.
 */
#include "AlsaAudioSink.h"

#include "PlatformInternal.h"

#include <alsa/asoundlib.h>

// Only this file sees alsa-lib; platform/asound.h's names stay apart in kvplatform.
namespace kvplatform {
namespace detail {
namespace {

::snd_pcm_t* pcmOf(void* pcm) { return static_cast<::snd_pcm_t*>(pcm); }

void quiet(const char*, int, const char*, int, const char*, ...) {}

// Numbers of the sound architecture's channel states (platform/asound.h).
enum { READY = 1, PREPARED = 2, RUNNING = 3, UNDERRUN = 4, PAUSED = 10 };

} // namespace

CAlsaAudioSink* CAlsaAudioSink::open() {
    // The handler holds for the whole process, not just this device.
    snd_lib_error_set_handler(&quiet);
    ::snd_pcm_t* pcm = nullptr;
    if (::snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return nullptr;
    return new CAlsaAudioSink(pcm);
}

CAlsaAudioSink::~CAlsaAudioSink() { ::snd_pcm_close(pcmOf(m_pcm)); }

int CAlsaAudioSink::configure(int rate, int channels, int fragmentBytes, int fragments, int& grantedBytes) {
    ::snd_pcm_t* pcm = pcmOf(m_pcm);
    m_frameBytes = 2 * channels;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int result = snd_pcm_hw_params_any(pcm, hw);
    if (result >= 0)
        result = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (result >= 0)
        result = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (result >= 0)
        result = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(channels));
    // Direction 0 asks for exactly this rate; a device that cannot run at it fails here instead of
    // playing at another pitch.
    unsigned exactRate = static_cast<unsigned>(rate);
    if (result >= 0)
        result = snd_pcm_hw_params_set_rate(pcm, hw, exactRate, 0);
    // ALSA counts in frames: 4096 bytes of stereo at 4 bytes a frame ask for a period of 1024. The
    // call below writes back the nearest period the device offers, and the buffer is sized from
    // that one.
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(fragmentBytes / m_frameBytes);
    if (result >= 0)
        result = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    snd_pcm_uframes_t buffer = period * static_cast<snd_pcm_uframes_t>(fragments < 2 ? 2 : fragments);
    if (result >= 0)
        result = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (result >= 0)
        result = snd_pcm_hw_params(pcm, hw);
    if (result < 0) {
        logError("audio: ALSA refuses %d Hz, %d channels: %s", rate, channels, ::snd_strerror(result));
        return result;
    }
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    m_canPause = snd_pcm_hw_params_can_pause(hw) != 0;
    grantedBytes = static_cast<int>(period) * m_frameBytes;
    return 0;
}

int CAlsaAudioSink::prepare() { return ::snd_pcm_prepare(pcmOf(m_pcm)); }

int CAlsaAudioSink::write(const void* data, int bytes) {
    const snd_pcm_sframes_t frames =
        ::snd_pcm_writei(pcmOf(m_pcm), data, static_cast<snd_pcm_uframes_t>(bytes / m_frameBytes));
    // ALSA reports an underrun as -EPIPE and takes no more data until the channel is prepared
    // again.
    if (frames == -EPIPE)
        noteAudioUnderrun();
    if (frames < 0)
        return static_cast<int>(frames);
    noteAudioFrames(frames);
    return static_cast<int>(frames) * m_frameBytes;
}

int CAlsaAudioSink::pause(bool paused) {
    if (m_canPause)
        return ::snd_pcm_pause(pcmOf(m_pcm), paused ? 1 : 0);
    // Without hardware pause the buffered fragments are dropped; the mixer
    // has not advanced past them, so nothing but their few milliseconds is lost.
    return paused ? ::snd_pcm_drop(pcmOf(m_pcm)) : ::snd_pcm_prepare(pcmOf(m_pcm));
}

int CAlsaAudioSink::drain() { return ::snd_pcm_drain(pcmOf(m_pcm)); }

// States without a case of their own fold into READY. That includes a pause without hardware
// support, because the drop leaves ALSA in its setup state.
int CAlsaAudioSink::status() {
    switch (::snd_pcm_state(pcmOf(m_pcm))) {
    case SND_PCM_STATE_PREPARED: return PREPARED;
    case SND_PCM_STATE_RUNNING: return RUNNING;
    case SND_PCM_STATE_XRUN: return UNDERRUN;
    case SND_PCM_STATE_PAUSED: return PAUSED;
    default: return READY;
    }
}

} // namespace detail
} // namespace kvplatform
