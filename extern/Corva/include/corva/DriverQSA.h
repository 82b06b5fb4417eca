#pragma once

#include "corva/CorvaThread.h"
#include "corva/DriverCallbackInterface.h"

#include "platform/asound.h"

namespace corva {

// The platform output driver: the software mixer on the platform's PCM
// playback channel, 48 kHz 16-bit stereo, one fragment per step of its
// output thread ("DriverQSA::Update"), paced by the channel's blocking
// write. Opened and started by the constructor; a device that refuses the
// format is replaced by the platform's null sink, one that fails while
// playing is opened once more and then replaced likewise. Inactive, and so
// without voices, only when no channel can be set up at all.
//
// The output thread holds the driver lock for a whole step, write included;
// Shutdown stops the thread before it takes that lock.
class DriverQSA : public DriverCallbackInterface {
public:
    enum { OUTPUT_RATE = 48000, FRAME_BYTES = 4, MIN_FRAGMENTS = 1, MAX_FRAGMENTS = 2 };

    // EM_MANUAL: no thread runs; StepOutput runs one step on the caller's thread.
    explicit DriverQSA(CorvaThread::E_MODE mode = CorvaThread::EM_THREADED);
    ~DriverQSA() override;

    void Init(void* params) override;
    void Shutdown() override;
    void Suspend() override;
    void Resume() override;
    void PrintDebug() override {}

    // Manual mode: one output step; false when there is no thread object.
    bool StepOutput();
    int GetFragmentSize();
    bool IsPaused();

private:
    static void Update(void* self, void*);
    void DoCallback();
    // Each of these runs under the driver lock.
    // Opens the preferred device (or the null sink) and sets it up for the
    // output format, with a fragment buffer; false, with no channel, when
    // that fails.
    bool OpenChannel(bool nullSink);
    // Sets the mixer's period for the fragment and writes one first mix.
    bool PrimeChannel();
    void CloseChannel(bool drain);
    // A short write the channel could not take again: 0, or that write's error.
    int Recover(int written, int size);
    // After a write error: the device once more, then the null sink.
    void ReplaceFailedChannel(int error);
    // Logs a failed platform call at level 1; true when it succeeded.
    bool Check(int result, const char* operation, int line);

    kvplatform::snd_pcm_t* m_pcm = nullptr;
    kvplatform::snd_pcm_channel_status_t m_status{};
    short* m_fragment = nullptr;
    int m_fragmentSize = 0; // bytes
    int m_card = -1;
    int m_device = -1;
    bool m_paused = false;
    bool m_reopened = false; // the device was opened again after a failure
    CorvaThread* m_thread = nullptr;
    CorvaThread::E_MODE m_mode;
};

} // namespace corva
