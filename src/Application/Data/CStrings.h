#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

#include <vector>

namespace quarn {
namespace io {
class IReadFile;
}
} // namespace quarn

// One string pack: the texts of one topic in one language, and the names of
// its strings. String i is the zero-terminated text at offset i of the text
// file; the offset file lists where strings 1 to C start (string 0 starts at 0).
class CStrings {
public:
    CStrings();
    ~CStrings();
    CStrings(const CStrings&) = delete;
    CStrings& operator=(const CStrings&) = delete;

    // Replaces the texts from the two files (read from their current position
    // and from 0). 0 on success; -1 when a file is missing (the old texts stay)
    // or when a read, an allocation or an offset fails (the pack is left empty).
    int LoadStringPack(quarn::io::IReadFile* texts, quarn::io::IReadFile* offsets);
    // Replaces the names. 0 on success; -1 when the file is missing or ends
    // early (the names read before the end are kept).
    int LoadStringMap(quarn::io::IReadFile* map);
    // Index of the first string with exactly this name, or -1.
    int GetStringIdFromName(const char* name) const;
    // The text of string index, or null when there is no such string.
    const char* GetString(int index) const;
    // The name of string index, or null.
    const char* GetStringName(int index) const;
    // Number of strings the texts hold (0 when nothing is loaded).
    int GetStringCount() const { return m_texts ? int(m_count) + 1 : 0; }
    int GetNameCount() const { return int(m_names.size()); }
    // Gives every string this pack lacks (past its end, or empty) the text
    // of the same index in fallback, which must be loaded. Returns how many
    // texts were taken, or -1 when the joined texts would not fit the
    // pack's 16-bit offsets (this pack is then left as it was).
    int FillFrom(const CStrings& fallback);
    void FreeMemory();

private:
    void freeTexts();

    quarn::u16 m_count;
    char* m_texts;
    quarn::u16* m_offsets;
    int m_textsSize;
    std::vector<quarn::core::stringc> m_names;
};
