/*
 * Collects named members and lays them out as one archive. Both add() and addExternal() go through
 * accept(), so m_members holds only usable, distinct names, and build() computes all offsets from
 * that list before writing anything.
 */
#include "writers/GlaPacker.h"

#include "writers/ByteWriter.h"
#include "writers/FileOutput.h"

#include <algorithm>
#include <cctype>

namespace kvwriters {

namespace {

// Folds only A-Z, independent of the locale; other bytes pass unchanged.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 0x20);
    }
    return out;
}

} // namespace

bool GlaPacker::accept(const std::string& name) const {
    // A zero byte inside a name would end it early in the zero-terminated name block.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    for (const SMember& member : m_members) {
        if (lowered(member.name) == lowered(name))
            return false;
    }
    return true;
}

bool GlaPacker::add(const std::string& name, const std::vector<unsigned char>& data) {
    if (!accept(name))
        return false;
    m_members.push_back(SMember{name, data, uint32_t(data.size()), false});
    return true;
}

bool GlaPacker::add(const std::string& name, const std::string& data) {
    return add(name, std::vector<unsigned char>(data.begin(), data.end()));
}

bool GlaPacker::addExternal(const std::string& name, const std::string& path, uint32_t sizeField) {
    // The terminator is included in the limit, so a path may have up to 32766 characters.
    if (!accept(name) || path.size() + 1 > 32767)
        return false;
    ByteWriter record;
    record.u16le(uint32_t(path.size() + 1)).text(path).u8(0);
    m_members.push_back(SMember{name, record.bytes, sizeField, true});
    return true;
}

std::vector<unsigned char> GlaPacker::build() const {
    const uint32_t count = uint32_t(m_members.size());
    // Names follow the directory: with two entries they start at 48.
    const uint32_t namesStart = 16 + 16 * count;
    std::vector<uint32_t> nameOffsets;
    std::string names;
    for (const SMember& member : m_members) {
        // Relative to the name block, not the file: names "a.x" and "bc" get 0 and 4.
        nameOffsets.push_back(uint32_t(names.size()));
        names += member.name;
        names.push_back('\0');
    }
    const uint32_t dataStart = namesStart + uint32_t(names.size());

    ByteWriter out;
    out.u32be(0).u32be(dataStart).u32be(namesStart).u32be(count);
    uint32_t offset = dataStart;
    for (size_t i = 0; i < m_members.size(); ++i) {
        const SMember& member = m_members[i];
        out.u32be(offset).u32be(member.sizeField).u32be(nameOffsets[i]);
        out.u32be(member.external ? uint32_t(EXTERNAL_FLAG) : 0u);
        // Advances by the bytes really stored; an external member's sizeField may differ from
        // them.
        offset += uint32_t(member.data.size());
    }
    out.text(names);
    for (const SMember& member : m_members)
        out.raw(member.data);
    return out.bytes;
}

bool GlaPacker::write(const std::string& path) const { return writeFile(path, build()); }

} // namespace kvwriters
