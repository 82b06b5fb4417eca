/*
 * Keeps the effect library as one owned memory stream plus two lists, names and offsets, matched
 * by index. Deserialize reads the file into a buffer for DeserializeBytes, which parses into
 * locals and swaps them into the members after the last check. GetEffectStream then finds a name
 * and moves the shared stream to its offset. CHeaderReader decodes the header, while the blob is
 * copied undecoded for CMemoryStream to read.
 */
#include "Quarn/Particles/CEffectsManager.h"

#include "Application/Log/CGameLog.h"

#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"

#include <cstring>

CEffectsManager* CEffectsManager::Singleton = nullptr;

namespace {

// A little-endian cursor over the header that never reads past the end.
class CHeaderReader {
public:
    CHeaderReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool u32(uint32_t& value) {
        if (m_size - m_at < 4)
            return false;
        value = uint32_t(m_data[m_at]) | uint32_t(m_data[m_at + 1]) << 8 | uint32_t(m_data[m_at + 2]) << 16 |
                uint32_t(m_data[m_at + 3]) << 24;
        m_at += 4;
        return true;
    }
    bool bytes(size_t n, const uint8_t*& out) {
        // Compares n with what is left instead of adding it to m_at, so a huge length cannot
        // overflow the sum.
        if (m_size - m_at < n)
            return false;
        out = m_data + m_at;
        m_at += n;
        return true;
    }
    size_t remaining() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

CEffectsManager::CEffectsManager() { Singleton = this; }

CEffectsManager::~CEffectsManager() {
    // A manager made later may have taken Singleton over; only the current holder clears it.
    if (Singleton == this)
        Singleton = nullptr;
}

int CEffectsManager::Deserialize(quarn::io::IFileSystem& files, const char* path) {
    quarn::io::IReadFile* file = files.createAndOpenFile(path);
    if (!file) {
        CGameLog::error("Effects Manager Deserialize: Cannot open file '%s'", path);
        return -1;
    }
    const long size = file->getSize();
    // A size of zero or less gives an empty buffer, which DeserializeBytes refuses at the version
    // word.
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    const int read = bytes.empty() ? 0 : file->read(bytes.data(), unsigned(bytes.size()));
    file->drop();
    if (read < 0 || size_t(read) != bytes.size()) {
        CGameLog::error("Effects Manager Deserialize: Cannot read file '%s'", path);
        return -1;
    }
    return DeserializeBytes(bytes.data(), bytes.size());
}

int CEffectsManager::DeserializeBytes(const uint8_t* data, size_t size) {
    CHeaderReader in(data, data ? size : 0);
    uint32_t version = 0;
    if (!in.u32(version) || version != VERSION) {
        CGameLog::error("Effects Manager Deserialize: version mismatch");
        return -1;
    }
    uint32_t count = 0;
    // An entry takes at least its length and offset words.
    if (!in.u32(count) || count > in.remaining() / 8) {
        CGameLog::error("Effects Manager Deserialize: %u effects do not fit in the file", count);
        return -1;
    }
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;
    // The check above bounds these allocations: with 80 bytes left, a count above 10 has been
    // refused.
    names.reserve(count);
    offsets.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0, offset = 0;
        const uint8_t* name = nullptr;
        if (!in.u32(length) || !in.bytes(length, name) || !in.u32(offset)) {
            CGameLog::error("Effects Manager Deserialize: effect %u runs past the end of the file", i);
            return -1;
        }
        names.emplace_back(reinterpret_cast<const char*>(name), length);
        offsets.push_back(offset);
    }
    uint32_t blobSize = 0;
    const uint8_t* blob = nullptr;
    // The limit of INT32_MAX is there because CMemoryStream counts in int and GetEffectStream
    // casts offsets to int.
    if (!in.u32(blobSize) || !in.bytes(blobSize, blob) || blobSize > uint32_t(INT32_MAX)) {
        CGameLog::error("Effects Manager Deserialize: the effect data runs past the end of the file");
        return -1;
    }
    // An offset equal to the blob size is refused too, so an empty blob passes only with no
    // effects.
    for (uint32_t i = 0; i < count; ++i)
        if (offsets[i] >= blobSize) {
            CGameLog::error("Effects Manager Deserialize: effect '%s' lies outside the effect data", names[i].c_str());
            return -1;
        }
    uint8_t* copy = new uint8_t[blobSize ? blobSize : 1];
    if (blobSize)
        std::memcpy(copy, blob, blobSize);
    // The stream takes over the array. The previous stream is destroyed here, so pointers from
    // earlier GetEffectStream calls end with it.
    m_stream.reset(new CMemoryStream(copy, blobSize, true));
    m_names.swap(names);
    m_offsets.swap(offsets);
    return 0;
}

CMemoryStream* CEffectsManager::GetEffectStream(const char* name) {
    if (!name || !m_stream)
        return nullptr;
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) {
            // A short read in one effect leaves the sticky error on the shared stream and would
            // make the next effect look damaged. SetPosition accepts the offset because it was
            // checked against the blob.
            m_stream->ClearError();
            m_stream->SetPosition(int(m_offsets[i]));
            return m_stream.get();
        }
    return nullptr;
}
