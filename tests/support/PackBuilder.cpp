/*
 * Lays out an archive in memory and can write it to disk. build() first joins the members' data
 * and notes where each starts, then writes the header, that data and a directory made from the
 * noted positions.
 */
#include "support/PackBuilder.h"

#include "support/ByteWriter.h"
#include "support/TempDataDir.h"

namespace kvtest {

PackBuilder& PackBuilder::add(const std::string& name, const std::string& data) {
    m_members.push_back(SMember{name, data});
    return *this;
}

std::vector<unsigned char> PackBuilder::build() const {
    ByteWriter body;
    std::vector<uint32_t> positions;
    for (const SMember& m : m_members) {
        // Positions count from the start of the file, header included: after a first member of 5
        // bytes, the second starts at 17.
        positions.push_back(static_cast<uint32_t>(12 + body.bytes.size()));
        body.text(m.data);
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(12 + body.bytes.size());
    const uint32_t directoryLength = static_cast<uint32_t>(64 * m_members.size());

    ByteWriter file;
    std::string tagBytes = tag;
    tagBytes.resize(4, '\0');
    file.text(tagBytes);
    // A negative override selects the computed value; zero and above replace it.
    file.u32le(directoryOffsetField < 0 ? directoryOffset : static_cast<uint32_t>(directoryOffsetField));
    file.u32le(directoryLengthField < 0 ? directoryLength : static_cast<uint32_t>(directoryLengthField));
    file.raw(body.bytes);
    for (size_t i = 0; i < m_members.size(); ++i) {
        std::string name = m_members[i].name;
        // Names over 56 bytes are cut, with no terminating zero.
        name.resize(56, '\0');
        file.text(name).u32le(positions[i]).u32le(static_cast<uint32_t>(m_members[i].data.size()));
    }
    file.raw(trailer);
    return file.bytes;
}

bool PackBuilder::writeTo(const std::string& path) const { return writeFile(path, build()); }

} // namespace kvtest
