#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The flat little-endian records of the player files in the save directory
// (settings, achievements): built in memory, then written whole through a
// temporary that replaces the old file only once every byte is on the disk.

class CPlayerRecordWriter {
public:
    std::vector<unsigned char> bytes;

    void u8(unsigned int value) { bytes.push_back((unsigned char)value); }
    void b(bool value) { u8(value ? 1 : 0); }
    void s32(int32_t value);
    void u32(uint32_t value) { s32(int32_t(value)); }
    void f32(float value);
    // A count, then one byte per bit.
    void bits(const std::vector<bool>& list);
};

// Reads never run past the data: a short read sets the sticky failure and
// yields 0.
class CPlayerRecordReader {
public:
    explicit CPlayerRecordReader(const std::vector<unsigned char>& data) : m_data(data), m_position(0), m_error(false) {}

    bool failed() const { return m_error; }
    size_t remaining() const { return m_data.size() - m_position; }

    unsigned int u8();
    bool b() { return u8() != 0; }
    int32_t s32();
    uint32_t u32() { return uint32_t(s32()); }
    float f32();
    // A count of entries of entrySize bytes each; refused when the data
    // cannot hold that many.
    size_t count(size_t entrySize);

private:
    const std::vector<unsigned char>& m_data;
    size_t m_position;
    bool m_error;
};

// The whole file of the name in the save directory; false when it is
// missing or cannot be read.
bool ReadPlayerFile(const char* name, std::vector<unsigned char>& data);
// Writes the bytes to "NAME.tmp" and renames it over NAME (see
// CommitPlayerFile); a failure is logged with the owner's label and the old
// file is kept.
bool WritePlayerFile(const char* name, const std::vector<unsigned char>& bytes, const char* label);
// A file that cannot be used (of another version, damaged) is moved to
// "NAME.bak", unless a backup is there already: that one may be a good file
// of another program, and it is never replaced by one that failed to load.
void KeepPlayerFileAside(const char* name, const char* label);
// True when a file was deleted.
bool DeletePlayerFile(const char* name);
