#pragma once

#include "corva/CorvaNativeSubDecoder.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/Mutex.h"

namespace corva {

class DecoderNative;

// One playback of an interactive-music file: its own playlists, its own
// mixer and a queue of state requests that any thread may fill. It keeps
// two snapshots of the whole playback, about one second of output apart,
// so that the engine can take back audio it decoded ahead and let a new
// state be heard sooner; a rewind never crosses the last state change.
class DecoderNativeCursor : public DecoderCursorInterface {
public:
    DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream);
    ~DecoderNativeCursor() override;

    int Decode(void* buffer, int bytes) override;
    bool HasData() override;
    int Reset() override;
    int GetRewindLimit() override;
    void Rewind(int bytes) override;
    // The music only restarts: 0, and playback is unchanged.
    int Seek(unsigned frame) override;
    // Looping comes from the file's loop counts.
    void SetLoop(bool loop) override;

    // Queues a change of state by name; unknown names are ignored. Any thread.
    void SetInteractiveMusicState(const char* name);
    // The oldest queued state, taken off the queue, or -1.
    int GetStateIndex();

    // For tests.
    const CorvaNativeSubDecoder* GetMixer() const { return m_mixer; }

private:
    const NativeMusicFile* m_file = nullptr;
    NativePlaylistsManager m_playlists;
    CorvaList<int> m_pending; // newest first
    CorvaNativeSubDecoder* m_mixer = nullptr;
    int m_decodeCalls = 0;
    NativeSubDecoderState m_snapshots[2]; // older, newer
    int m_olderSnapshot = 0;
    int m_sinceOlder = 0;
    int m_sinceNewer = 0;
    int m_snapshotInterval = 0;
    int m_sinceStateChange = 0;
    Mutex m_lock;
};

} // namespace corva
