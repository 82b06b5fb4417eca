/*
 * Imitates a blocking playback device with the monotonic clock and can copy the sound to a WAV
 * file. The first write after prepare starts the clock; from then on the frames written, set
 * against the frames played by elapsed time, decide whether a write passes at once, sleeps or
 * fails as an underrun. The order is configure, prepare, write. An open capture lasts until the
 * sink is destroyed, when its sizes are filled in.
 */
#include "NullAudioSink.h"

#include "PlatformInternal.h"
#include "platform/asound.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace kvplatform {
namespace detail {
namespace {

double now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

void sleepFor(double seconds) {
    if (seconds <= 0)
        return;
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>((seconds - static_cast<double>(time.tv_sec)) * 1e9);
    // An interrupted nanosleep stores the time left in the same struct, so a signal does not
    // shorten the wait.
    while (nanosleep(&time, &time) != 0 && errno == EINTR) {
    }
}

// Little-endian, as WAV wants it: 44100 (0xAC44) becomes the bytes 44 AC 00 00.
void put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

} // namespace

CNullAudioSink::CNullAudioSink(const std::string& capturePath)
    : m_state(SND_PCM_STATUS_NOTREADY), m_capturePath(capturePath) {}

CNullAudioSink::~CNullAudioSink() { finishCapture(); }

int CNullAudioSink::configure(int rate, int channels, int fragmentBytes, int fragments, int& grantedBytes) {
    m_rate = rate;
    m_frameBytes = 2 * channels;
    // Rounds down to whole frames: 4098 bytes of stereo grant 4096, and four such fragments give a
    // capacity of 4096 frames.
    grantedBytes = fragmentBytes / m_frameBytes * m_frameBytes;
    m_capacity = static_cast<long long>(grantedBytes / m_frameBytes) * fragments;
    m_state = SND_PCM_STATUS_READY;
    // A capture already open carries on through a reconfigure; opening it again with "wb" would
    // empty it.
    if (m_capturePath.empty() || m_capture)
        return 0;
    m_capture = std::fopen(m_capturePath.c_str(), "wb");
    if (!m_capture) {
        logError("audio capture: cannot write %s", m_capturePath.c_str());
        return 0; // the sink still plays
    }
    // RIFF WAVE, one PCM format chunk and one data chunk; sizes at the end.
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, static_cast<uint16_t>(channels));
    put32(header + 24, static_cast<uint32_t>(rate));
    put32(header + 28, static_cast<uint32_t>(rate * m_frameBytes));
    put16(header + 32, static_cast<uint16_t>(m_frameBytes));
    put16(header + 34, 16);
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    std::fwrite(header, 1, sizeof(header), m_capture);
    return 0;
}

void CNullAudioSink::finishCapture() {
    if (!m_capture)
        return;
    unsigned char size[4];
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes. With 4000
    // bytes captured, offset 4 gets 4036 and offset 40 gets 4000.
    put32(size, static_cast<uint32_t>(36 + m_capturedBytes));
    std::fseek(m_capture, 4, SEEK_SET);
    std::fwrite(size, 1, 4, m_capture);
    put32(size, static_cast<uint32_t>(m_capturedBytes));
    std::fseek(m_capture, 40, SEEK_SET);
    std::fwrite(size, 1, 4, m_capture);
    std::fclose(m_capture);
    m_capture = nullptr;
}

int CNullAudioSink::prepare() {
    // The rate stays 0 until configure has run.
    if (m_rate <= 0)
        return -EBADFD;
    m_started = false;
    m_written = 0;
    m_state = SND_PCM_STATUS_PREPARED;
    return 0;
}

double CNullAudioSink::playedFrames(double time) const { return (time - m_clockStart) * m_rate; }

int CNullAudioSink::write(const void* data, int bytes) {
    if (m_state != SND_PCM_STATUS_PREPARED && m_state != SND_PCM_STATUS_RUNNING)
        return -EBADFD;
    const long long frames = bytes / m_frameBytes;
    if (frames <= 0)
        return 0;
    double time = now();
    // The clock starts here and not in prepare, so a pause before the first write is no underrun.
    if (!m_started) {
        m_started = true;
        m_clockStart = time;
        m_written = 0;
        m_state = SND_PCM_STATUS_RUNNING;
    } else if (playedFrames(time) > static_cast<double>(m_written)) {
        // Played out before this write came: the channel stops until it is
        // prepared again, as a device's does.
        noteAudioUnderrun();
        m_state = SND_PCM_STATUS_UNDERRUN;
        return -EPIPE;
    }
    // Frames that must have played before the new ones fit. With a capacity of 4096, 4096 written
    // and 1024 more coming, 1024 must be out; at 44100 Hz with none played yet that is a sleep of
    // about 23 ms. A negative result means there is room already.
    const double mustPlay = static_cast<double>(m_written + frames - m_capacity);
    if (mustPlay > playedFrames(time))
        sleepFor((mustPlay - playedFrames(time)) / m_rate);
    m_written += frames;
    const int taken = static_cast<int>(frames) * m_frameBytes;
    if (m_capture) {
        std::fwrite(data, 1, static_cast<std::size_t>(taken), m_capture);
        m_capturedBytes += taken;
    }
    noteAudioFrames(frames);
    return taken;
}

int CNullAudioSink::pause(bool paused) {
    if (paused) {
        if (m_state != SND_PCM_STATUS_RUNNING)
            return -EBADFD;
        m_pausedAt = now();
        m_state = SND_PCM_STATUS_PAUSED;
        return 0;
    }
    if (m_state != SND_PCM_STATUS_PAUSED)
        return -EBADFD;
    // Moving the start forward by the length of the pause keeps the played count where it was;
    // otherwise the next write could look like an underrun.
    m_clockStart += now() - m_pausedAt; // the clock stood still
    m_state = SND_PCM_STATUS_RUNNING;
    return 0;
}

int CNullAudioSink::drain() {
    // Waits until the clock has consumed what was written. The channel is then READY, so it must
    // be prepared before another write.
    if (m_state == SND_PCM_STATUS_RUNNING) {
        const double time = now();
        sleepFor((static_cast<double>(m_written) - playedFrames(time)) / m_rate);
    }
    if (m_capture)
        std::fflush(m_capture);
    m_state = SND_PCM_STATUS_READY;
    return 0;
}

int CNullAudioSink::status() { return m_state; }

} // namespace detail
} // namespace kvplatform
