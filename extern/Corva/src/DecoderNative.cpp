/*
 * Parses a native file once under a lock and shares the result with the cursors it creates.
 */
#include "corva/DecoderNative.h"

#include "corva/CorvaMemory.h"
#include "corva/DecoderNativeCursor.h"

namespace corva {

DecoderCursorInterface* DecoderNative::CreateNewCursor(StreamCursorInterface* stream) {
    return CorvaNew<DecoderNativeCursor>(this, stream);
}

bool DecoderNative::ParseFile(StreamCursorInterface* stream) {
    MutexLock hold(m_parseLock);
    if (!m_parseNeeded)
        return true;
    if (!stream)
        return false;
    ++m_parseCount;
    // The playlists are built from the parsed file, so the order matters. On failure both are
    // emptied and m_parseNeeded stays set, so the next call starts afresh.
    if (!m_file.Parse(stream) || !m_playlists.Build(m_file)) {
        m_file.Clear();
        m_playlists = NativePlaylistsManager();
        return false;
    }
    m_parseNeeded = false;
    return true;
}

DecoderInterface* DecoderNativeFactory(void*) { return CorvaNew<DecoderNative>(); }

} // namespace corva
