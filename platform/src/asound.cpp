// The playback channel of platform/asound.h over a sink (AudioSink.h): the
// channel keeps the sound architecture's call order and states, and the
// sink does the playing. Which sink a channel gets is decided at its open.
#include "platform/asound.h"

#include "AlsaAudioSink.h"
#include "NullAudioSink.h"
#include "PlatformInternal.h"
#include "platform/control.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

// What a caller's handle points to. The configured flag gates the calls that need a format, setup
// keeps what was granted, and underruns counts this channel alone, apart from the process-wide
// statistics.
struct kvplatform::snd_pcm {
    std::unique_ptr<kvplatform::detail::CAudioSink> sink;
    bool configured = false;
    snd_pcm_channel_setup_t setup{};
    int underruns = 0;
};

namespace kvplatform {
namespace detail {
namespace {

// Shared by all channels of the process. The mutex is needed because sinks add to the statistics
// from whichever thread is writing.
struct SAudioSettings {
    std::mutex mutex;
    E_AUDIO_OUTPUT output = EAO_AUTO;
    std::string capturePath;
    SAudioOutputStats stats;
};

SAudioSettings& settings() {
    static SAudioSettings s;
    return s;
}

enum { RATE_MIN = 8000, RATE_MAX = 48000, FRAGMENT_MIN = 64, FRAGMENT_PREFERRED = 4096, VOICES_MAX = 2 };

} // namespace

// Channels already open keep their sink and capture file; the defaults apply from the next open.
void resetAudio() {
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().output = EAO_AUTO;
    settings().capturePath.clear();
    settings().stats = SAudioOutputStats();
}

void noteAudioFrames(long long frames) {
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().stats.frames += frames;
}

void noteAudioUnderrun() {
    std::lock_guard<std::mutex> lock(settings().mutex);
    ++settings().stats.underruns;
}

} // namespace detail

void setAudioOutput(E_AUDIO_OUTPUT output) {
    std::lock_guard<std::mutex> lock(detail::settings().mutex);
    detail::settings().output = output;
}

// The path is read when a channel opens, so it has to be set before that.
void setAudioCapture(const std::string& wavPath) {
    std::lock_guard<std::mutex> lock(detail::settings().mutex);
    detail::settings().capturePath = wavPath;
}

SAudioOutputStats audioOutputStats() {
    std::lock_guard<std::mutex> lock(detail::settings().mutex);
    return detail::settings().stats;
}

namespace {

// A channel over the sink that the output setting allows: ALSA first unless
// the null sink is asked for or forced.
int openChannel(snd_pcm_t** handle, bool nullSinkOnly, int mode) {
    if (!handle || mode != SND_PCM_OPEN_PLAYBACK)
        return -EINVAL;
    *handle = nullptr;
    E_AUDIO_OUTPUT output;
    std::string capture;
    {
        // Copied out so that the lock is not held while a device opens, which can take a while.
        std::lock_guard<std::mutex> lock(detail::settings().mutex);
        output = detail::settings().output;
        capture = detail::settings().capturePath;
    }
    // The null sink by name contradicts a setting that insists on ALSA, so the open fails.
    if (nullSinkOnly && output == EAO_ALSA)
        return -ENODEV;
    std::unique_ptr<detail::CAudioSink> sink;
    // EAO_AUTO tries ALSA and falls back to the null sink, EAO_ALSA fails with -ENODEV when no
    // device opens, and EAO_NULL never tries ALSA.
    if (output != EAO_NULL && !nullSinkOnly)
        sink.reset(detail::CAlsaAudioSink::open());
    if (!sink && output == EAO_ALSA)
        return -ENODEV;
    if (!sink)
        sink.reset(new detail::CNullAudioSink(capture));
    {
        // Counted once a sink exists, so refused opens do not show in the statistics.
        std::lock_guard<std::mutex> lock(detail::settings().mutex);
        ++detail::settings().stats.opens;
        if (sink->isAlsa())
            ++detail::settings().stats.alsaOpens;
    }
    snd_pcm_t* pcm = new snd_pcm_t;
    pcm->sink = std::move(sink);
    *handle = pcm;
    return 0;
}

} // namespace

int snd_pcm_open_preferred(snd_pcm_t** handle, int* card, int* device, int mode) {
    const int result = openChannel(handle, false, mode);
    // Card and device are reported as 0 whichever sink was chosen; either pointer may be null.
    if (result == 0 && card)
        *card = 0;
    if (result == 0 && device)
        *device = 0;
    return result;
}

// Knows the single name "null". The handle is cleared before the name is checked, so a refused
// name leaves it null too.
int snd_pcm_open_name(snd_pcm_t** handle, const char* name, int mode) {
    if (handle)
        *handle = nullptr;
    if (!name || std::strcmp(name, "null") != 0)
        return -ENOENT;
    return openChannel(handle, true, mode);
}

// Deleting the handle destroys its sink, which closes the ALSA device or completes the WAV file.
// Nothing is drained first: a caller who wants the buffered end heard drains before closing.
int snd_pcm_close(snd_pcm_t* handle) {
    if (!handle)
        return -EINVAL;
    delete handle;
    return 0;
}

// The caller fills in the channel beforehand. The limits are this layer's own constants; the
// device is not asked.
int snd_pcm_channel_info(snd_pcm_t* handle, snd_pcm_channel_info_t* info) {
    if (!handle || !info || info->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    info->max_voices = detail::VOICES_MAX;
    info->min_rate = detail::RATE_MIN;
    info->max_rate = detail::RATE_MAX;
    info->min_fragment_size = detail::FRAGMENT_MIN;
    info->max_fragment_size = detail::FRAGMENT_PREFERRED;
    return 0;
}

// Checks the whole request before the sink sees it. When the sink refuses, the stored setup and
// the configured flag stay as they were.
int snd_pcm_channel_params(snd_pcm_t* handle, snd_pcm_channel_params_t* params) {
    if (!handle || !params || params->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    const snd_pcm_format_t& format = params->format;
    if (format.format != SND_PCM_SFMT_S16_LE || !format.interleave || format.voices < 1 ||
        format.voices > detail::VOICES_MAX || format.rate < detail::RATE_MIN || format.rate > detail::RATE_MAX ||
        params->block.frag_size < detail::FRAGMENT_MIN || params->block.frags_max < 1)
        return -EINVAL;
    int granted = 0;
    const int result = handle->sink->configure(format.rate, format.voices, params->block.frag_size,
                                               params->block.frags_max, granted);
    if (result < 0)
        return result;
    handle->configured = true;
    handle->setup.channel = SND_PCM_CHANNEL_PLAYBACK;
    handle->setup.mode = params->mode;
    handle->setup.format = format;
    // The fragment size is the granted one, which may differ from the request: the null sink turns
    // 4098 bytes of stereo into 4096. Callers should read it back through snd_pcm_channel_setup.
    // The fragment count is stored as requested.
    handle->setup.block.frag_size = granted;
    handle->setup.block.frags = params->block.frags_max;
    return 0;
}

int snd_pcm_channel_prepare(snd_pcm_t* handle, int channel) {
    if (!handle || channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    // Without parameters there is no frame size or rate to prepare with; the other playback calls
    // refuse with -EBADFD in the same way.
    if (!handle->configured)
        return -EBADFD;
    return handle->sink->prepare();
}

int snd_pcm_channel_setup(snd_pcm_t* handle, snd_pcm_channel_setup_t* setup) {
    if (!handle || !setup || setup->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    if (!handle->configured)
        return -EBADFD;
    *setup = handle->setup;
    return 0;
}

int snd_pcm_channel_status(snd_pcm_t* handle, snd_pcm_channel_status_t* status) {
    if (!handle || !status || status->channel != SND_PCM_CHANNEL_PLAYBACK)
        return -EINVAL;
    status->status = handle->configured ? handle->sink->status() : SND_PCM_STATUS_NOTREADY;
    // Total since the channel was opened; preparing again does not reset it.
    status->underrun = handle->underruns;
    return 0;
}

int snd_pcm_write(snd_pcm_t* handle, const void* buffer, int size) {
    // A null buffer is accepted when the size is 0.
    if (!handle || (!buffer && size > 0) || size < 0)
        return -EINVAL;
    if (!handle->configured)
        return -EBADFD;
    const int written = handle->sink->write(buffer, size);
    // The sink has already counted this underrun for the process; here it is added to the
    // channel's own total. The caller sees -EPIPE and has to prepare the channel before writing
    // again.
    if (written == -EPIPE)
        ++handle->underruns;
    return written;
}

// Same as the plain write: no conversion or regrouping into fragments takes place at this level.
int snd_pcm_plugin_write(snd_pcm_t* handle, const void* buffer, int size) {
    return snd_pcm_write(handle, buffer, size);
}

int snd_pcm_playback_pause(snd_pcm_t* handle) {
    if (!handle)
        return -EINVAL;
    return handle->configured ? handle->sink->pause(true) : -EBADFD;
}

int snd_pcm_playback_resume(snd_pcm_t* handle) {
    if (!handle)
        return -EINVAL;
    return handle->configured ? handle->sink->pause(false) : -EBADFD;
}

// Blocks while the sink plays out what it holds.
int snd_pcm_plugin_playback_drain(snd_pcm_t* handle) {
    if (!handle)
        return -EINVAL;
    return handle->configured ? handle->sink->drain() : -EBADFD;
}

// Results of 0 or more, such as a byte count from a write, read as "Success"; negative ones are
// errno values with the sign turned.
const char* snd_strerror(int error) { return error < 0 ? std::strerror(-error) : "Success"; }

} // namespace kvplatform
