#pragma once

// PCM playback in the manner of the tablet's sound architecture: a playback
// channel of fixed-size fragments, fed by blocking writes. On Linux a channel
// plays through ALSA's "default" device when one opens; otherwise through a
// null sink that consumes at real time, so that its writes block as a
// device's would, and that can also write what it receives to a WAV file
// (platform/control.h chooses). The names live in kvplatform: alsa-lib
// exports some of the same ones.
//
// Every call answers 0 (or a byte count) on success and a negative errno
// value on failure; snd_strerror names it.

namespace kvplatform {

struct snd_pcm;
typedef struct snd_pcm snd_pcm_t;

enum {
    SND_PCM_OPEN_PLAYBACK = 1,
    SND_PCM_CHANNEL_PLAYBACK = 0,
    SND_PCM_MODE_BLOCK = 1,
    SND_PCM_SFMT_S16_LE = 4,
    SND_PCM_START_DATA = 1, // playback starts with the first full fragment
    SND_PCM_STOP_STOP = 1   // an underrun stops the channel until it is prepared again
};

// Channel states of snd_pcm_channel_status.
enum {
    SND_PCM_STATUS_NOTREADY = 0,
    SND_PCM_STATUS_READY = 1,
    SND_PCM_STATUS_PREPARED = 2,
    SND_PCM_STATUS_RUNNING = 3,
    SND_PCM_STATUS_UNDERRUN = 4,
    SND_PCM_STATUS_PAUSED = 10
};

struct snd_pcm_channel_info_t {
    int channel;
    int max_voices;
    int min_rate;
    int max_rate;
    int min_fragment_size; // bytes
    int max_fragment_size; // bytes; the size this platform prefers
};

struct snd_pcm_format_t {
    int interleave;
    int format; // SND_PCM_SFMT_*
    int rate;
    int voices;
};

struct snd_pcm_channel_params_t {
    int channel;
    int mode;
    snd_pcm_format_t format;
    int start_mode;
    int stop_mode;
    struct {
        int frag_size; // bytes
        int frags_min;
        int frags_max;
    } block;
    char sw_mixer_subchn_name[32];
};

struct snd_pcm_channel_setup_t {
    int channel;
    int mode;
    snd_pcm_format_t format;
    struct {
        int frag_size; // bytes, as the device granted it
        int frags;
    } block;
};

struct snd_pcm_channel_status_t {
    int channel;
    int status; // SND_PCM_STATUS_*
    int underrun; // underruns since the channel was opened
};

// Opens the preferred playback device; card and device receive its numbers.
int snd_pcm_open_preferred(snd_pcm_t** handle, int* card, int* device, int mode);
// Opens a playback device by name. This platform knows one: "null", the
// null sink (paced at real time, captured when a capture is set), which is
// refused while the output is forced to ALSA. -ENOENT for any other name.
int snd_pcm_open_name(snd_pcm_t** handle, const char* name, int mode);
int snd_pcm_close(snd_pcm_t* handle);
int snd_pcm_channel_info(snd_pcm_t* handle, snd_pcm_channel_info_t* info);
// 16-bit little-endian interleaved, one or two voices, fragments of at least 64 bytes.
int snd_pcm_channel_params(snd_pcm_t* handle, snd_pcm_channel_params_t* params);
int snd_pcm_channel_prepare(snd_pcm_t* handle, int channel);
int snd_pcm_channel_setup(snd_pcm_t* handle, snd_pcm_channel_setup_t* setup);
int snd_pcm_channel_status(snd_pcm_t* handle, snd_pcm_channel_status_t* status);
// Blocks until the device has room; the bytes taken (whole frames), fewer
// or a negative value after an underrun.
int snd_pcm_write(snd_pcm_t* handle, const void* buffer, int size);
int snd_pcm_plugin_write(snd_pcm_t* handle, const void* buffer, int size);
int snd_pcm_playback_pause(snd_pcm_t* handle);
int snd_pcm_playback_resume(snd_pcm_t* handle);
// Blocks until what was written has played.
int snd_pcm_plugin_playback_drain(snd_pcm_t* handle);
const char* snd_strerror(int error);

} // namespace kvplatform
