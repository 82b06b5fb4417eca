#pragma once

#include "AudioSink.h"

namespace kvplatform {
namespace detail {

// ALSA's "default" playback device, blocking, 16-bit interleaved.
class CAlsaAudioSink : public CAudioSink {
public:
    // Null when no device opens (ALSA's own complaints are silenced).
    static CAlsaAudioSink* open();
    ~CAlsaAudioSink() override;

    int configure(int rate, int channels, int fragmentBytes, int fragments, int& grantedBytes) override;
    int prepare() override;
    int write(const void* data, int bytes) override;
    int pause(bool paused) override;
    int drain() override;
    int status() override;
    bool isAlsa() const override { return true; }

private:
    explicit CAlsaAudioSink(void* pcm) : m_pcm(pcm) {}

    void* m_pcm; // alsa-lib's snd_pcm_t, whose name this layer's own type takes
    int m_frameBytes = 4;
    bool m_canPause = false;
};

} // namespace detail
} // namespace kvplatform
