#pragma once

#include "corva/DecoderInterface.h"
#include "corva/Mutex.h"
#include "corva/NativeMusicFile.h"
#include "corva/NativePlaylists.h"

namespace corva {

// ".crn" interactive-music files. The first cursor parses the file into
// the tables and master playlists held here; later cursors share them and
// each plays its own copy of the playlists. A file that fails to parse is
// parsed again by the next cursor, from empty tables.
class DecoderNative : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return EDT_NATIVE_MUSIC; }

    // Parses once; false when the file is refused.
    bool ParseFile(StreamCursorInterface* stream);
    const NativeMusicFile& GetFile() const { return m_file; }
    const NativePlaylistsManager& GetPlaylists() const { return m_playlists; }
    // How many times a file was read, for tests.
    int GetParseCount() const { return m_parseCount; }

private:
    NativeMusicFile m_file;
    NativePlaylistsManager m_playlists;
    bool m_parseNeeded = true;
    int m_parseCount = 0;
    Mutex m_parseLock;
};

DecoderInterface* DecoderNativeFactory(void* params);

} // namespace corva
