#include "VorbisCommentCheck.h"

#include "corva/Console.h"
#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"

#include <cstdint>
#include <cstring>

namespace corva {

namespace {

// The bytes of one logical packet, taken segment by segment across pages.
// A page header is "OggS", version, flags, granule position (8), serial (4),
// sequence (4), checksum (4), the segment count and that many lacing values;
// a lacing value below 255 ends a packet.
class PacketReader {
public:
    explicit PacketReader(StreamCursorInterface* stream) : m_stream(stream) {}

    // Moves to the start of the next packet on a fresh page.
    bool StartPage() {
        unsigned char header[27];
        if (m_stream->Read(header, 27) != 27 || std::memcmp(header, "OggS", 4) != 0)
            return false;
        m_segmentCount = header[26];
        m_segment = 0;
        m_left = 0;
        m_packetEnded = false;
        return m_stream->Read(m_lacing, m_segmentCount) == m_segmentCount;
    }

    // Skips the rest of the page's segments (the first page holds only the
    // identification packet).
    bool SkipPage() {
        int bytes = 0;
        for (int i = 0; i < m_segmentCount; ++i)
            bytes += m_lacing[i];
        return m_stream->Seek(bytes, CFSO_CURRENT) == 0;
    }

    // One byte of the packet; false past its end or the stream's.
    bool Byte(unsigned char& byte) {
        while (m_left == 0) {
            if (m_packetEnded)
                return false;
            if (m_segment == m_segmentCount && !StartPage())
                return false;
            if (m_segmentCount == 0)
                return false;
            const int lacing = m_lacing[m_segment++];
            m_left = lacing;
            m_packetEnded = lacing < 255;
        }
        if (m_stream->Read(&byte, 1) != 1)
            return false;
        --m_left;
        return true;
    }

    bool U32(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned char byte;
            if (!Byte(byte))
                return false;
            value |= static_cast<uint32_t>(byte) << (8 * i);
        }
        return true;
    }

    // Steps over count bytes of the packet; false if it holds fewer.
    bool Skip(uint32_t count) {
        while (count > 0) {
            unsigned char byte;
            if (m_left == 0) {
                if (!Byte(byte))
                    return false;
                --count;
                continue;
            }
            const int step = count < static_cast<uint32_t>(m_left) ? static_cast<int>(count) : m_left;
            if (m_stream->Seek(step, CFSO_CURRENT) != 0)
                return false;
            m_left -= step;
            count -= static_cast<uint32_t>(step);
        }
        return true;
    }

private:
    StreamCursorInterface* m_stream;
    unsigned char m_lacing[255] = {};
    int m_segmentCount = 0;
    int m_segment = 0;
    int m_left = 0;
    bool m_packetEnded = false;
};

enum E_COMMENT_HEADER { E_COMMENT_HEADER_NOT_VORBIS, E_COMMENT_HEADER_FITS, E_COMMENT_HEADER_TOO_LARGE };

E_COMMENT_HEADER checkCommentHeader(PacketReader& packet) {
    if (!packet.StartPage() || !packet.SkipPage() || !packet.StartPage())
        return E_COMMENT_HEADER_NOT_VORBIS;
    unsigned char magic[7];
    for (unsigned char& byte : magic)
        if (!packet.Byte(byte))
            return E_COMMENT_HEADER_NOT_VORBIS;
    if (magic[0] != 3 || std::memcmp(magic + 1, "vorbis", 6) != 0)
        return E_COMMENT_HEADER_NOT_VORBIS;
    uint32_t length = 0;
    if (!packet.U32(length) || !packet.Skip(length))
        return E_COMMENT_HEADER_TOO_LARGE;
    uint32_t count = 0;
    if (!packet.U32(count))
        return E_COMMENT_HEADER_TOO_LARGE;
    // Each comment's length field is read before it, so a count past the
    // packet's end fails on a length field within the first few bytes.
    for (uint32_t i = 0; i < count; ++i)
        if (!packet.U32(length) || !packet.Skip(length))
            return E_COMMENT_HEADER_TOO_LARGE;
    unsigned char framing = 0;
    return packet.Byte(framing) ? E_COMMENT_HEADER_FITS : E_COMMENT_HEADER_TOO_LARGE;
}

} // namespace

bool VorbisCommentCheck::Accepts(StreamCursorInterface* stream) {
    const int start = stream->Tell();
    if (start < 0)
        return true;
    PacketReader packet(stream);
    const E_COMMENT_HEADER result = checkCommentHeader(packet);
    if (stream->Seek(start, CFSO_START) != 0) {
        CorvaLog(2, "Vorbis stream could not return to its start after its comment header\n");
        return false;
    }
    if (result == E_COMMENT_HEADER_TOO_LARGE) {
        CorvaLog(2, "Vorbis comment header larger than its packet, stream refused\n");
        return false;
    }
    return true;
}

} // namespace corva
