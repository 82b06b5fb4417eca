#pragma once

// Where a playback channel's PCM goes: the ALSA device or the null sink.
// Calls come from one thread at a time (the channel's user serialises them).

namespace kvplatform {
namespace detail {

class CAudioSink {
public:
    virtual ~CAudioSink() = default;
    // 16-bit interleaved at rate; asks for fragments of fragmentBytes and
    // a buffer of `fragments` of them; grantedBytes receives the fragment
    // size in use. 0 or a negative errno value.
    virtual int configure(int rate, int channels, int fragmentBytes, int fragments, int& grantedBytes) = 0;
    virtual int prepare() = 0;
    // Blocks until there is room; bytes taken or a negative errno value.
    virtual int write(const void* data, int bytes) = 0;
    virtual int pause(bool paused) = 0;
    virtual int drain() = 0;
    virtual int status() = 0; // SND_PCM_STATUS_*
    virtual bool isAlsa() const = 0;
};

} // namespace detail
} // namespace kvplatform
