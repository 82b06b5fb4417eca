/*
 * Turns values into little-endian bytes and back, and moves such byte blocks to and from files in
 * the save directory. Multi-byte values all pass through s32, so byte order is settled in one
 * place. The reader keeps a reference to the caller's vector, which must outlive it, and its error
 * flag is never reset, so a caller can read a whole record and check failed() once. Writing goes
 * through a temporary file that CommitPlayerFile puts in place.
 */
#include "Application/Data/PlayerFileRecord.h"

#include "Application/Data/PlayerFileCommit.h"
#include "Application/Log/CGameLog.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

void CPlayerRecordWriter::s32(int32_t value) {
    uint32_t bits = uint32_t(value);
    // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        u8((bits >> (8 * i)) & 0xFF);
}

void CPlayerRecordWriter::f32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    s32(int32_t(bits));
}

// Three flags take 7 bytes, 4 for the count and 3 for the flags. On the reader, count(1) followed
// by one b() per entry takes them back.
void CPlayerRecordWriter::bits(const std::vector<bool>& list) {
    s32(int32_t(list.size()));
    for (bool bit : list)
        b(bit);
}

unsigned int CPlayerRecordReader::u8() {
    if (remaining() < 1) {
        m_error = true;
        return 0;
    }
    return m_data[m_position++];
}

int32_t CPlayerRecordReader::s32() {
    if (remaining() < 4) {
        m_error = true;
        // Uses up the leftover bytes, so that a later u8 fails too and does not return part of a
        // cut value.
        m_position = m_data.size();
        return 0;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(m_data[m_position++]) << (8 * i);
    return int32_t(bits);
}

float CPlayerRecordReader::f32() {
    uint32_t bits = uint32_t(s32());
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

size_t CPlayerRecordReader::count(size_t entrySize) {
    int32_t n = s32();
    // Dividing avoids the overflow that n * entrySize could cause. With 10 bytes left and entries
    // of 4, a count of 2 passes and 3 is refused. entrySize must not be 0.
    if (n < 0 || size_t(n) > remaining() / entrySize) {
        m_error = true;
        return 0;
    }
    return size_t(n);
}

namespace {

// The path below the save directory that the file system resolves name to,
// or "" when the file does not exist there.
quarn::core::stringc existingSavePath(const char* name) {
    quarn::io::CFilePtr file = quarn::io::CFileSystem::open(name, "rb");
    return file ? file->getPath() : quarn::core::stringc();
}

} // namespace

bool ReadPlayerFile(const char* name, std::vector<unsigned char>& data) {
    quarn::io::IReadFile* file = quarn::io::createReadFile(name);
    if (!file)
        return false;
    long size = file->getSize();
    bool ok = size >= 0;
    if (ok) {
        data.resize(size_t(size));
        // An empty file is a success with no data. On a failed read data has already been resized,
        // so its content means nothing when the result is false.
        ok = size == 0 || file->read(data.data(), unsigned(size)) == int(size);
    }
    file->drop();
    return ok;
}

bool WritePlayerFile(const char* name, const std::vector<unsigned char>& bytes, const char* label) {
    const std::string temporaryName = std::string(name) + ".tmp";
    quarn::io::IWriteFile* file = quarn::io::createWriteFile(temporaryName.c_str(), false);
    if (!file) {
        CGameLog::error("%s: cannot create: %s", label, temporaryName.c_str());
        return false;
    }
    bool written = file->write(bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    file->flush();
    // The path is fetched while the file object is still held, and the object is dropped before
    // the commit, which needs a closed file.
    quarn::core::stringc temporary = file->getFullPath();
    file->drop();
    if (!written) {
        std::remove(temporary.c_str());
        CGameLog::error("%s: save failed, old file kept", label);
        return false;
    }
    if (!CommitPlayerFile(temporary, bytes.size())) {
        CGameLog::error("%s: save failed, old file kept", label);
        return false;
    }
    return true;
}

void KeepPlayerFileAside(const char* name, const char* label) {
    const quarn::core::stringc path = existingSavePath(name);
    if (path.empty())
        return;
    const quarn::core::stringc backup = path + ".bak";
    struct stat status;
    // The check comes first because rename would silently replace an existing backup.
    if (stat(backup.c_str(), &status) == 0) {
        CGameLog::warning("%s: file of another version left in place, the backup kept", label);
        return;
    }
    std::rename(path.c_str(), backup.c_str());
}

bool DeletePlayerFile(const char* name) {
    quarn::core::stringc path = existingSavePath(name);
    return !path.empty() && std::remove(path.c_str()) == 0;
}
