#pragma once

#include "Quarn/Io/CMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarn {
namespace io {
class IFileSystem;
}
} // namespace quarn

// The effect library "effects.bin": a little-endian header of named offsets
// into one blob of big-endian effect streams, each a name and its particle
// system records. Read once and kept in memory; one instance at a time is
// reachable through Singleton.
class CEffectsManager {
public:
    enum { VERSION = 6 };

    CEffectsManager();
    ~CEffectsManager();
    CEffectsManager(const CEffectsManager&) = delete;
    CEffectsManager& operator=(const CEffectsManager&) = delete;

    static CEffectsManager* Singleton;

    // Reads the library through the file system; 0 on success, -1 (logged)
    // when the file cannot be opened or is refused, the library unchanged.
    int Deserialize(quarn::io::IFileSystem& files, const char* path);
    // The same over bytes in memory. A library is taken only whole: every
    // name, offset and the blob are checked against the bytes present.
    int DeserializeBytes(const uint8_t* data, size_t size);

    // The shared library stream at the effect's offset (the first effect of
    // that name in file order), or null. The stream is shared: read the
    // effect through before asking for another.
    CMemoryStream* GetEffectStream(const char* name);

    size_t GetEffectCount() const { return m_names.size(); }
    const std::string& GetEffectName(size_t index) const { return m_names[index]; }

private:
    std::vector<std::string> m_names;
    std::vector<uint32_t> m_offsets;
    std::unique_ptr<CMemoryStream> m_stream;
};
