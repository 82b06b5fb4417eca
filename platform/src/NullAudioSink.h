#pragma once

#include "AudioSink.h"

#include <cstdio>
#include <string>

namespace kvplatform {
namespace detail {

// A device without a speaker: a play clock consumes the written frames at
// the channel's rate, and a write waits, as on a device, until the buffer
// of `fragments` fragments has room. A write that comes after the buffer
// has played out fails with -EPIPE (an underrun, counted) and the channel
// stays stopped until it is prepared again; its clock then starts afresh.
// With a capture path every written frame also goes to a WAV file.
class CNullAudioSink : public CAudioSink {
public:
    explicit CNullAudioSink(const std::string& capturePath);
    ~CNullAudioSink() override;

    int configure(int rate, int channels, int fragmentBytes, int fragments, int& grantedBytes) override;
    int prepare() override;
    int write(const void* data, int bytes) override;
    int pause(bool paused) override;
    int drain() override;
    int status() override;
    bool isAlsa() const override { return false; }

private:
    double playedFrames(double now) const;
    void finishCapture(); // writes the sizes into the WAV header

    int m_rate = 0;
    int m_frameBytes = 0;
    long long m_capacity = 0; // frames the buffer holds
    int m_state;
    bool m_started = false;
    double m_clockStart = 0; // seconds; frames played = (now - start) x rate
    double m_pausedAt = 0;
    long long m_written = 0; // frames since the clock started
    std::string m_capturePath;
    std::FILE* m_capture = nullptr;
    long long m_capturedBytes = 0;
};

} // namespace detail
} // namespace kvplatform
