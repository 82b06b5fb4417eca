/*
 * Serialises a saved game's header into bytes, field by field in a fixed order. The small writer
 * pads with zeros only before 32-bit values, so strings and the four bytes of each player follow
 * without gaps. Values are stored as given, without checks.
 */
#include "writers/SavedGameHeaderWriter.h"

namespace kvwriters {

namespace {

class CAlignedWriter {
public:
    std::vector<unsigned char> bytes;

    void align(size_t n) {
        // Counts from the first byte written, so this buffer must begin the file. The default
        // title takes 1 + 10 + 1 = 12 bytes, so the version after it needs no padding.
        while (bytes.size() % n)
            bytes.push_back(0);
    }
    void u8(uint32_t v) { bytes.push_back(static_cast<unsigned char>(v)); }
    void u32(uint32_t v) {
        align(4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void text(const std::string& s) {
        // An empty text is a single zero byte, with no terminator after it.
        if (s.empty()) {
            u8(0);
            return;
        }
        if (s.size() < 128) {
            u8(static_cast<uint32_t>(s.size()));
        } else {
            // The top bit marks a two-byte length, high part first: 300 becomes 0x81 0x2C.
            u8(0x80 | static_cast<uint32_t>(s.size() >> 8));
            u8(static_cast<uint32_t>(s.size() & 0xFF));
        }
        bytes.insert(bytes.end(), s.begin(), s.end());
        u8(0);
    }
};

} // namespace

std::vector<unsigned char> writeSavedGameHeader(const SSavedGameHeader& header) {
    CAlignedWriter out;
    out.text(header.title);
    out.u32(header.version);
    out.text(header.levelFile);
    for (uint32_t guard : header.guards)
        out.u32(guard);
    out.u32(header.actionCount);
    for (uint32_t size : header.actionSizes)
        out.u32(size);
    // An override changes only the stored count; the records below still follow players.
    out.u32(header.playerCountOverride >= 0 ? static_cast<uint32_t>(header.playerCountOverride)
                                            : static_cast<uint32_t>(header.players.size()));
    out.u32(static_cast<uint32_t>(header.localPlayer));
    out.u32(static_cast<uint32_t>(header.computerPlayer));
    for (const SSavedGameHeader::SPlayer& p : header.players) {
        out.u8(p.id);
        out.u8(p.race);
        out.u8(p.colour);
        out.u8(p.team);
    }
    return out.bytes;
}

} // namespace kvwriters
