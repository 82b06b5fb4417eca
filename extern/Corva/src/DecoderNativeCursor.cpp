/*
 * Decodes interactive music through a mixer and can take back output already produced. State
 * changes are requested by name, queued under m_lock and applied one per Decode call. Decode also
 * keeps two alternating mixer snapshots and counts the bytes produced since each one and since the
 * last state change. GetRewindLimit and Rewind work from these counts.
 */
#include "corva/DecoderNativeCursor.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/DecoderNative.h"

namespace corva {

DecoderNativeCursor::DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
    if (!decoder || !decoder->ParseFile(stream))
        return;
    m_file = &decoder->GetFile();
    // The parsed file is shared, but each cursor plays from its own copy of the playlists; the
    // mixer holds a pointer to this member.
    m_playlists = decoder->GetPlaylists().PlaybackCopy();
    const NativeFormat& format = m_file->GetFormat();
    if (format.formatTag == NativeFormat::TAG_PCM || format.formatTag == NativeFormat::TAG_IMA_ADPCM)
        m_mixer = CorvaNew<CorvaNativeSubDecoder>(stream, m_file, &m_playlists);
    // An invalid mixer is deleted at once, so the other methods need only test for null.
    if (m_mixer && !m_mixer->IsValid()) {
        CorvaDelete(m_mixer);
        m_mixer = nullptr;
    }
    if (!m_mixer) {
        CorvaAssertFailed("DecoderNativeCursor", __LINE__, "Could not initialize Corva native subdecoder\n");
        return;
    }
    m_trackParams = m_mixer->GetTrackParams();
    // One second of 16-bit output.
    m_snapshotInterval = static_cast<int>(m_trackParams.numChannels * m_trackParams.samplingRate * 1000 / 500.0);
}

DecoderNativeCursor::~DecoderNativeCursor() { CorvaDelete(m_mixer); }

// An unknown name is ignored. The change takes effect in a later Decode, not here.
void DecoderNativeCursor::SetInteractiveMusicState(const char* name) {
    if (!m_file || !name)
        return;
    const int state = m_file->GetStateIndex(name);
    if (state < 0)
        return;
    MutexLock hold(m_lock);
    m_pending.push_front(state);
}

// Removes and returns the oldest request, or -1 if none waits: push_front and pop_back make the
// deque first in, first out.
int DecoderNativeCursor::GetStateIndex() {
    MutexLock hold(m_lock);
    if (m_pending.empty())
        return -1;
    const int state = m_pending.back();
    m_pending.pop_back();
    return state;
}

int DecoderNativeCursor::Decode(void* buffer, int bytes) {
    if (!m_mixer) {
        CorvaAssertFailed("Decode", __LINE__, "Not Corva native subdecoder, cannot decode\n\n");
        return 0;
    }
    // The second call takes a snapshot, and so does a call that would pass the interval. For 48000
    // Hz stereo the interval is 192000 bytes, so with 190000 counted a request for 4096 takes a
    // new one.
    if (m_decodeCalls == 1 || m_sinceNewer + bytes > m_snapshotInterval) {
        // The older snapshot is overwritten and becomes the newer one.
        m_olderSnapshot ^= 1;
        m_mixer->GetState(m_snapshots[m_olderSnapshot ^ 1]);
        // The former newer snapshot is now the older one, so its byte count moves with it.
        m_sinceOlder = m_sinceNewer;
        m_sinceNewer = 0;
    }
    // Applied after the snapshot above, an order GetRewindLimit relies on. Further requests wait
    // for later calls.
    const int state = GetStateIndex();
    if (state >= 0) {
        m_mixer->SetState(state);
        m_sinceStateChange = 0;
    } else if (m_decodeCalls == 0) {
        // With no request waiting, playback starts in state 0.
        m_mixer->SetState(0);
    }
    const int produced = m_mixer->Decode(buffer, bytes);
    // Bytes of the first call are not counted, so the snapshot of the second call starts from zero
    // and Rewind does not reach behind it.
    if (m_decodeCalls > 0) {
        m_sinceOlder += produced;
        m_sinceNewer += produced;
        m_sinceStateChange += produced;
    }
    ++m_decodeCalls;
    return produced;
}

bool DecoderNativeCursor::HasData() { return m_mixer && m_mixer->HasData(); }

int DecoderNativeCursor::Reset() {
    if (!m_mixer)
        return 0;
    m_mixer->Reset();
    // Makes the next Decode count as the first again: it selects state 0 unless a request arrives,
    // and the call after it takes a new snapshot.
    m_decodeCalls = 0;
    m_sinceOlder = m_sinceNewer = m_sinceStateChange = 0;
    MutexLock hold(m_lock);
    m_pending.clear();
    return 0;
}

// A snapshot taken in the decode that applied a state change was taken
// before the change: the bytes since it equal the bytes since the change,
// and going back to it would undo the change.
int DecoderNativeCursor::GetRewindLimit() {
    if (m_sinceStateChange <= m_sinceNewer)
        return 0;
    // With 30000 bytes since the newer snapshot, 220000 since the older and 50000 since the
    // change, the older one predates the change, so the limit is 30000.
    return m_sinceStateChange > m_sinceOlder ? m_sinceOlder : m_sinceNewer;
}

// Restores a snapshot at or before the target and runs the mixer forward to it. A request beyond
// the older snapshot is logged and changes nothing.
void DecoderNativeCursor::Rewind(int bytes) {
    if (!m_mixer || bytes <= 0)
        return;
    const NativeSubDecoderState& newer = m_snapshots[m_olderSnapshot ^ 1];
    const NativeSubDecoderState& older = m_snapshots[m_olderSnapshot];
    int from;
    if (bytes <= m_sinceNewer) {
        m_mixer->SetState(newer);
        from = m_sinceNewer;
    } else if (bytes <= m_sinceOlder) {
        m_mixer->SetState(older);
        from = m_sinceOlder;
    } else {
        CorvaLog(4, "%s\n", "Trying to rewind native decoder before oldest snapshot");
        return;
    }
    // With 10000 bytes since the snapshot and 3000 to take back, 7000 are run through again.
    if (from - bytes > 0)
        m_mixer->EmulateDecode(from - bytes);
    // The bytes taken back are decoded again: they no longer count, or a
    // second rewind would land past its target.
    m_sinceNewer = m_sinceNewer > bytes ? m_sinceNewer - bytes : 0;
    m_sinceOlder = m_sinceOlder > bytes ? m_sinceOlder - bytes : 0;
    m_sinceStateChange = m_sinceStateChange > bytes ? m_sinceStateChange - bytes : 0;
}

int DecoderNativeCursor::Seek(unsigned frame) {
    if (!m_mixer) {
        CorvaAssertFailed("Seek", __LINE__, "Not Corva native subdecoder, cannot Seek\n\n");
        return -1;
    }
    return m_mixer->Seek(frame);
}

// The argument is not used; the call only reports a missing mixer.
void DecoderNativeCursor::SetLoop(bool) {
    if (!m_mixer)
        CorvaAssertFailed("SetLoop", __LINE__, "Not Corva native subdecoder, cannot SetLoop\n\n");
}

} // namespace corva
