// Every chunk size in a WAV file is outside data: the parser measures the
// stream first and cuts a data chunk to the bytes the stream really holds,
// so that no later read or frame count trusts a size it cannot back.
#include "corva/DecoderMSWav.h"

#include "corva/Console.h"
#include "corva/DecoderMSWavCursor.h"
#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"

#include <cstring>

namespace corva {

namespace {

// Built byte by byte, so the result depends neither on the host's byte order nor on alignment: 44
// AC gives 0xAC44, or 44100.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes of the format chunk that are read; a longer body has its remainder skipped.
const int FORMAT_BODY = 16;

} // namespace

// The ids are four raw characters without a terminator, hence memcmp and not a string compare.
bool WaveChunk::IsRiffWave() const {
    return std::memcmp(riffId, "RIFF", 4) == 0 && std::memcmp(formType, "WAVE", 4) == 0;
}

DecoderCursorInterface* DecoderMSWav::CreateNewCursor(StreamCursorInterface* stream) {
    return CorvaNew<DecoderMSWavCursor>(this, stream);
}

// Parses once under the lock; later calls return true without touching the stream. True means only
// that the walk ended, not that a usable WAV was found: callers still have to check IsRiffWave and
// hasFormat. A false return leaves m_parseNeeded set, so a later call tries again.
bool DecoderMSWav::ParseFile(StreamCursorInterface* stream) {
    MutexLock hold(m_parseLock);
    if (!m_parseNeeded)
        return true;
    if (!stream)
        return false;
    const int resume = stream->Tell();
    int streamSize = 0;
    if (stream->Seek(0, CFSO_END) == 0)
        streamSize = stream->Tell();
    if (streamSize < 0 || stream->Seek(0, CFSO_START) != 0) {
        stream->Seek(resume, CFSO_START);
        return false;
    }

    // Filled locally and copied to m_chunk after the walk, so the early returns above leave
    // m_chunk unchanged.
    WaveChunk chunk;
    bool riffSeen = false;
    for (;;) {
        int position = stream->Tell();
        if (position < 0 || position >= streamSize)
            break;
        // A 5-byte body starting at 44 ends at 49, so the next header is at 50. The local position
        // moves along with the stream because bodyLeft and node.offset are computed from it.
        if ((position & 1) != 0) { // chunks are padded to even offsets
            if (stream->Seek(1, CFSO_CURRENT) != 0)
                break;
            ++position;
        }
        unsigned char header[8];
        if (stream->Read(header, 8) < 8)
            break;
        const uint32_t size = le32(header + 4);
        // Bytes after this 8-byte header: a header at 36 in a 1000-byte stream leaves 956.
        const int64_t bodyLeft = static_cast<int64_t>(streamSize) - position - 8;
        if (std::memcmp(header, "RIFF", 4) == 0) {
            std::memcpy(chunk.riffId, header, 4);
            chunk.riffSize = size;
            if (stream->Read(reinterpret_cast<unsigned char*>(chunk.formType), 4) < 4)
                break;
            riffSeen = true;
            // Only the form type is consumed, so the walk goes on with the chunks inside the RIFF
            // body and does not skip it whole.
            continue;
        }
        // Body bytes still to pass over; branches that read part of the body subtract what they
        // took. A format chunk of 18 bytes leaves 2.
        int64_t skip = size;
        // A format chunk shorter than 16 bytes matches no branch and is skipped like an unknown
        // chunk, leaving hasFormat unset.
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= FORMAT_BODY) {
            unsigned char body[FORMAT_BODY];
            if (stream->Read(body, FORMAT_BODY) < FORMAT_BODY)
                break;
            std::memcpy(chunk.formatId, header, 4);
            chunk.formatSize = size;
            chunk.formatTag = le16(body);
            chunk.channels = le16(body + 2);
            chunk.samplingRate = le32(body + 4);
            chunk.byteRate = le32(body + 8);
            chunk.blockAlign = le16(body + 12);
            chunk.bitsPerSample = le16(body + 14);
            chunk.hasFormat = true;
            skip = size - FORMAT_BODY;
        } else if (std::memcmp(header, "fact", 4) == 0 && size >= 4) {
            unsigned char body[4];
            if (stream->Read(body, 4) < 4)
                break;
            std::memcpy(chunk.factId, header, 4);
            chunk.factSize = size;
            chunk.factSampleCount = le32(body);
            chunk.hasFact = true;
            skip = size - 4;
        } else if (std::memcmp(header, "data", 4) == 0) {
            std::memcpy(chunk.dataId, header, 4);
            DataNode node;
            // This is the offset of the chunk header; the samples start 8 bytes later.
            node.offset = position;
            node.size = static_cast<int>(size > bodyLeft ? bodyLeft : size);
            if (static_cast<int64_t>(size) > bodyLeft)
                CorvaLog(3, "WAV data chunk of %u bytes holds only %d\n", size, node.size);
            chunk.lastDataSize = static_cast<uint32_t>(node.size);
            chunk.dataNodes.push_back(node);
            skip = node.size;
        }
        // Also keeps the cast to int below in range, since bodyLeft cannot exceed the int stream
        // size.
        if (skip > bodyLeft)
            break;
        if (skip > 0 && stream->Seek(static_cast<int>(skip), CFSO_CURRENT) != 0)
            break;
        // A stream that does not begin with RIFF is given up after its first chunk.
        if (!riffSeen)
            break;
    }
    stream->Seek(resume < 0 ? 0 : resume, CFSO_START);
    m_chunk = chunk;
    m_parseNeeded = false;
    return true;
}

DecoderInterface* DecoderMSWavFactory(void*) { return CorvaNew<DecoderMSWav>(); }

} // namespace corva
