#include "corva/DriverQSA.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"

#include <cerrno>
#include <cstring>

namespace corva {

using namespace kvplatform;

DriverInterface* CreateDriver() { return CorvaNew<DriverQSA>(); }

DriverQSA::DriverQSA(CorvaThread::E_MODE mode) : m_mode(mode) { Init(nullptr); }

DriverQSA::~DriverQSA() { Shutdown(); }

bool DriverQSA::Check(int result, const char* operation, int line) {
    if (result >= 0)
        return true;
    CorvaLog(1, "%s:%d : Error in driver : %d : %s\n", operation, line, result, snd_strerror(result));
    return false;
}

// A device that cannot be set up for our format, or that fails while it
// plays, is not left to the output thread: the failure is logged once, the
// preferred device is opened again (it may have come back), and when that
// fails too the platform's null sink takes over, which keeps the mixer's
// clock running at real time so that voices still advance and end.
void DriverQSA::Init(void*) {
    bool setUp = false;
    {
        MutexLock hold(m_lock);
        CorvaLog(5, "Starting QSA init\n");
        ReleaseMixBuffers();
        setUp = OpenChannel(false) && PrimeChannel();
        if (!setUp && m_card >= 0) { // a device opened but refused the format
            CorvaLog(2, "Output device refuses %d Hz 16-bit stereo, playing to the null sink\n", OUTPUT_RATE);
            setUp = OpenChannel(true) && PrimeChannel();
        }
    }
    if (!setUp)
        return; // nothing to set up without a channel
    SetDefaultParameter();
    m_thread = CorvaNew<CorvaThread>(&DriverQSA::Update, this, nullptr, "DriverQSA::Update", m_mode);
    if (!m_thread) {
        Console::PrintStatic(1, "error in DriverQSA init, could not start CorvaThread\n");
        return;
    }
    {
        MutexLock hold(m_lock);
        m_paused = false;
        m_active = true;
    }
    CorvaLog(5, "End of QSA init\n");
}

bool DriverQSA::OpenChannel(bool nullSink) {
    const int opened = nullSink ? snd_pcm_open_name(&m_pcm, "null", SND_PCM_OPEN_PLAYBACK)
                                : snd_pcm_open_preferred(&m_pcm, &m_card, &m_device, SND_PCM_OPEN_PLAYBACK);
    if (!Check(opened, "Init", __LINE__)) {
        m_pcm = nullptr;
        return false;
    }
    snd_pcm_channel_info_t info;
    std::memset(&info, 0, sizeof(info));
    info.channel = SND_PCM_CHANNEL_PLAYBACK;
    Check(snd_pcm_channel_info(m_pcm, &info), "Init", __LINE__);

    snd_pcm_channel_params_t params;
    std::memset(&params, 0, sizeof(params));
    params.channel = SND_PCM_CHANNEL_PLAYBACK;
    params.mode = SND_PCM_MODE_BLOCK;
    params.format.interleave = 1;
    params.format.format = SND_PCM_SFMT_S16_LE;
    params.format.rate = OUTPUT_RATE;
    params.format.voices = info.max_voices; // the mixer's two channels need two voices
    params.start_mode = SND_PCM_START_DATA;
    params.stop_mode = SND_PCM_STOP_STOP;
    params.block.frag_size = info.max_fragment_size;
    params.block.frags_min = MIN_FRAGMENTS;
    params.block.frags_max = MAX_FRAGMENTS;
    std::strncpy(params.sw_mixer_subchn_name, "Wave playback channel", sizeof(params.sw_mixer_subchn_name) - 1);
    Check(snd_pcm_channel_params(m_pcm, &params), "Init", __LINE__);
    Check(snd_pcm_channel_prepare(m_pcm, SND_PCM_CHANNEL_PLAYBACK), "Init", __LINE__);

    snd_pcm_channel_setup_t setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.channel = SND_PCM_CHANNEL_PLAYBACK;
    if (Check(snd_pcm_channel_setup(m_pcm, &setup), "Init", __LINE__) && setup.format.voices == 2 &&
        setup.block.frag_size >= FRAME_BYTES) {
        const int size = setup.block.frag_size / FRAME_BYTES * FRAME_BYTES;
        if (size != m_fragmentSize || !m_fragment) {
            CorvaFree(m_fragment);
            m_fragment = static_cast<short*>(CorvaAlloc(static_cast<std::size_t>(size)));
            m_fragmentSize = m_fragment ? size : 0;
        }
        if (m_fragment)
            return true;
    }
    CloseChannel(false);
    return false;
}

bool DriverQSA::PrimeChannel() {
    const int frames = m_fragmentSize / FRAME_BYTES;
    DriverCallbackSourceInterface::SetDriverCallbackPeriod(static_cast<float>(frames) / OUTPUT_RATE);
    DriverCallbackSourceInterface::SetDriverSampleRate(OUTPUT_RATE);
    _FillBuffer(m_fragment, frames);
    // A failed priming write is only reported: the first step recovers it.
    Check(snd_pcm_write(m_pcm, m_fragment, m_fragmentSize), "Init", __LINE__);
    return true;
}

void DriverQSA::CloseChannel(bool drain) {
    if (!m_pcm)
        return;
    if (drain)
        Check(snd_pcm_plugin_playback_drain(m_pcm), "Shutdown", __LINE__);
    Check(snd_pcm_close(m_pcm), "Shutdown", __LINE__);
    m_pcm = nullptr;
}

void DriverQSA::ReplaceFailedChannel(int error) {
    CloseChannel(false);
    if (!m_reopened) {
        m_reopened = true;
        CorvaLog(2, "Output device failed (%s), opening it again\n", snd_strerror(error));
        if (OpenChannel(false) && PrimeChannel())
            return;
    }
    CorvaLog(2, "Output device failed again (%s), playing to the null sink\n", snd_strerror(error));
    if (!OpenChannel(true) || !PrimeChannel())
        CorvaLog(2, "%s\n", "No output channel left: the mixer stops");
}

void DriverQSA::Shutdown() {
    Console::PrintStatic(5, "****entering DriverQSA Shutdown\n");
    if (m_thread) {
        m_thread->Stop();
        CorvaDelete(m_thread);
        m_thread = nullptr;
    }
    MutexLock hold(m_lock);
    m_active = false;
    CloseChannel(true);
    CorvaFree(m_fragment);
    m_fragment = nullptr;
    m_fragmentSize = 0;
}

void DriverQSA::Suspend() {
    Console::PrintStatic(5, "****entering DriverQSA Suspend\n");
    MutexLock hold(m_lock);
    if (!m_active)
        return;
    Check(snd_pcm_playback_pause(m_pcm), "Suspend", __LINE__);
    m_paused = true;
}

void DriverQSA::Resume() {
    Console::PrintStatic(5, "****entering DriverQSA Resume\n");
    MutexLock hold(m_lock);
    if (!m_active)
        return;
    Check(snd_pcm_playback_resume(m_pcm), "Resume", __LINE__);
    m_paused = false;
}

bool DriverQSA::StepOutput() { return m_thread && m_thread->Step() >= 0; }

int DriverQSA::GetFragmentSize() {
    MutexLock hold(m_lock);
    return m_fragmentSize;
}

bool DriverQSA::IsPaused() {
    MutexLock hold(m_lock);
    return m_paused;
}

void DriverQSA::Update(void* self, void*) { static_cast<DriverQSA*>(self)->DoCallback(); }

void DriverQSA::DoCallback() {
    MutexLock hold(m_lock);
    if (!m_fragment || m_paused || !m_pcm)
        return;
    _FillBuffer(m_fragment, m_fragmentSize / FRAME_BYTES);
    const int written = snd_pcm_write(m_pcm, m_fragment, m_fragmentSize);
    // An underrun stops the channel and is recovered; any other error is the device's own.
    if (written < 0 && written != -EPIPE) {
        ReplaceFailedChannel(written);
        return;
    }
    if (written < m_fragmentSize) {
        const int error = Recover(written, m_fragmentSize);
        if (error < 0)
            ReplaceFailedChannel(error);
    }
}

// An underrun (a stopped channel) is prepared and the rest of the fragment
// written again; only when that write fails too is the device broken. The
// value is that write's error, or 0.
int DriverQSA::Recover(int written, int size) {
    std::memset(&m_status, 0, sizeof(m_status));
    m_status.channel = SND_PCM_CHANNEL_PLAYBACK;
    if (snd_pcm_channel_status(m_pcm, &m_status) >= 0 &&
        (m_status.status == SND_PCM_STATUS_READY || m_status.status == SND_PCM_STATUS_UNDERRUN))
        snd_pcm_channel_prepare(m_pcm, SND_PCM_CHANNEL_PLAYBACK);
    const int from = written > 0 ? written : 0;
    const int rewritten =
        snd_pcm_plugin_write(m_pcm, reinterpret_cast<const unsigned char*>(m_fragment) + from, size - from);
    return rewritten < 0 ? rewritten : 0;
}

} // namespace corva
