// The chunk area is read into one block no larger than the file, and each
// table is sized from its chunk: a record count must leave at least one
// byte per record, so no table can outgrow the bytes that describe it.
// Fields a short record lacks read as 0 ("Segm", "Rule") or keep the
// previous record's value ("Stat", "Trsn", "Plst"); "Cues", "Grps" and
// "Grpe" records must be whole.
#include "corva/NativeMusicFile.h"

#include "corva/Console.h"
#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace corva {

namespace {

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of p matters: 10 00 00 00 gives 16.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t i32(const unsigned char* p) { return static_cast<int32_t>(le32(p)); }

bool Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the reason and returns false, so a failed check can end with return Refuse(...). Text
// beyond 255 characters is cut.
bool Refuse(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    CorvaLog(2, "Native music file refused: %s\n", text);
    return false;
}

// A chunk opens with a 4-byte tag and a 4-byte length, and the length does not count these 8
// bytes.
const uint32_t CHUNK_HEADER = 8;
const uint32_t FORMAT_BODY = 12;
// Bytes between the chunk area and the audio data, which Parse leaves unread.
const uint32_t UNUSED_TAIL = 8;

// Each value indexes the four TABLE_ arrays below and numbers a bit in m_tablesSeen, so a new
// table needs its entry at the same place in all of them.
enum ETable { T_SEGM, T_CUES, T_STAT, T_RULE, T_TRSN, T_PLST, T_GRPS, T_GRPE, T_COUNT };
const char* const TABLE_TAGS[T_COUNT] = {"Segm", "Cues", "Stat", "Rule", "Trsn", "Plst", "Grps", "Grpe"};
// The table each one adds to, which must come first.
const int TABLE_NEEDS[T_COUNT] = {-1, T_SEGM, -1, -1, T_STAT, -1, T_PLST, T_GRPS};
// Tables that several chunks may extend.
const bool TABLE_APPENDS[T_COUNT] = {false, true, false, false, false, false, true, true};
// Least record sizes: shorter records cannot be whole.
const uint32_t TABLE_MIN_RECORD[T_COUNT] = {1, 12, 1, 1, 1, 1, 24, 32};

// Compares 4 bytes only, as a tag in the file has no terminator. -1 covers unknown tags and
// "Afmt", which ParseChunks tests for by itself.
int TableOf(const unsigned char* tag) {
    for (int t = 0; t < T_COUNT; ++t)
        if (std::memcmp(tag, TABLE_TAGS[t], 4) == 0)
            return t;
    return -1;
}

// Field `offset` of a record of `size` bytes, or `fallback` when the record ends before it.
int32_t Field(const unsigned char* record, uint32_t size, uint32_t offset, int32_t fallback) {
    // In a 10-byte record offset 4 is read, since 4 + 4 <= 10, but offset 8 would need 12 bytes
    // and gives the fallback.
    return offset + 4 <= size ? i32(record + offset) : fallback;
}
float FieldF(const unsigned char* record, uint32_t size, uint32_t offset) {
    const uint32_t bits = offset + 4 <= size ? le32(record + offset) : 0;
    float value;
    // Copying the bits avoids the aliasing trouble of reading them through a float pointer; a
    // missing field becomes 0.0f.
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

// One table chunk as ReadTable gets it. records points into the area block that Parse frees, so
// nothing may keep it.
struct NativeMusicFile::SChunk {
    int table;
    const unsigned char* records;
    uint32_t count;
    uint32_t recordSize;
};

// The m_last values go too, or a second Parse would fill the short records of its file from the
// one before.
void NativeMusicFile::Clear() {
    m_format = NativeFormat();
    m_audioStart = 0;
    m_segments.clear();
    m_cues.clear();
    m_statePlaylists.clear();
    m_stateNames.clear();
    m_rules.clear();
    m_transitions.clear();
    m_playlists.clear();
    m_groups.clear();
    m_groupsPerPlaylist.clear();
    m_elementsPerPlaylist.clear();
    m_elements.clear();
    m_lastSource = 0;
    m_lastTransition = TransitionParams();
    m_lastStateName.clear();
    m_tablesSeen = 0;
    m_parsed = false;
}

// With repeated state names the last state wins, as ReadTable overwrites the map entry.
int NativeMusicFile::GetStateIndex(const char* name) const {
    if (!name)
        return -1;
    const auto found = m_stateNames.find(CorvaString(name));
    return found == m_stateNames.end() ? -1 : found->second;
}

// The column is the destination: ReadTable appends a source's records in file order, so its third
// record is for state 2. Pairs without a record get default parameters.
TransitionParams NativeMusicFile::GetTransition(int source, int destination) const {
    if (source < 0 || destination < 0 || static_cast<std::size_t>(source) >= m_transitions.size())
        return TransitionParams();
    const CorvaVector<TransitionParams>& row = m_transitions[static_cast<std::size_t>(source)];
    return static_cast<std::size_t>(destination) < row.size() ? row[static_cast<std::size_t>(destination)]
                                                              : TransitionParams();
}

// Measures the stream, checks the fixed header, reads the chunk area whole and builds the tables
// from it. A failure leaves the object cleared, with m_parsed false.
bool NativeMusicFile::Parse(StreamCursorInterface* stream) {
    Clear();
    if (!stream)
        return false;
    int fileSize = -1;
    if (stream->Seek(0, CFSO_END) == 0)
        fileSize = stream->Tell();
    if (fileSize < 0 || stream->Seek(0, CFSO_START) != 0)
        return Refuse("the stream cannot be measured");
    unsigned char start[8 + HEADER_LENGTH];
    if (stream->Read(start, 8) < 8 || std::memcmp(start, "CrvN", 4) != 0)
        return Refuse("no \"CrvN\" magic");
    const uint32_t headerLength = le32(start + 4);
    if (headerLength != HEADER_LENGTH)
        return Refuse("header length %u (16 expected)", headerLength);
    if (stream->Read(start + 8, HEADER_LENGTH) < static_cast<int>(HEADER_LENGTH))
        return Refuse("header past the end of the file");
    const uint32_t audioStart = le32(start + 8 + 12);
    const uint32_t areaStart = 8 + HEADER_LENGTH;
    // With a 16-byte header the area starts at 24, so the audio can start at 32 at the earliest;
    // an offset of 132 leaves 132 - 24 - 8 = 100 bytes of chunks. This check keeps the subtraction
    // below from wrapping.
    if (audioStart < areaStart + UNUSED_TAIL || audioStart > static_cast<uint32_t>(fileSize))
        return Refuse("audio data offset %u outside the file of %d bytes", audioStart, fileSize);
    const uint32_t areaSize = audioStart - areaStart - UNUSED_TAIL;

    unsigned char* area = static_cast<unsigned char*>(CorvaAlloc(areaSize ? areaSize : 1));
    if (!area)
        return false;
    bool ok = areaSize == 0 || stream->Read(area, static_cast<int>(areaSize)) == static_cast<int>(areaSize);
    if (!ok)
        Refuse("chunk area unreadable");
    try {
        ok = ok && ParseChunks(area, areaSize, static_cast<uint32_t>(fileSize) - audioStart) && CheckIndexes();
    } catch (const std::bad_alloc&) {
        // Running out of memory in a table becomes an ordinary failure here, so area is still
        // freed and the half-built tables are cleared.
        ok = false;
    }
    CorvaFree(area);
    if (!ok) {
        Clear();
        return false;
    }
    m_audioStart = audioStart;
    CloseCueLists();
    m_parsed = true;
    return true;
}

// Walks from one chunk header to the next, keeping at <= size. Limits are tested by subtracting
// from size, as at plus a large length could wrap around. Unknown tags are stepped over by their
// length.
bool NativeMusicFile::ParseChunks(const unsigned char* area, uint32_t size, uint32_t audioBytes) {
    uint32_t at = 0;
    while (at < size) {
        if (size - at < CHUNK_HEADER)
            return Refuse("chunk header at %u past the chunk area", at);
        const unsigned char* tag = area + at;
        const uint32_t length = le32(area + at + 4);
        if (length > size - at - CHUNK_HEADER)
            return Refuse("\"%.4s\" length %u past the chunk area", reinterpret_cast<const char*>(tag), length);
        const unsigned char* body = area + at + CHUNK_HEADER;
        const int table = TableOf(tag);
        if (std::memcmp(tag, "Afmt", 4) == 0) {
            unsigned char format[FORMAT_BODY] = {};
            std::memcpy(format, body, length < FORMAT_BODY ? length : FORMAT_BODY);
            m_format.formatTag = le16(format);
            m_format.channels = le16(format + 2);
            m_format.samplingRate = le32(format + 4);
            m_format.blockSize = le16(format + 8);
            m_format.bitsPerSample = 16; // what the readers deliver, whatever the file says
            at += CHUNK_HEADER + length;
        } else if (table >= 0) {
            if (length < 4)
                return Refuse("\"%s\" length %u holds no record count", TABLE_TAGS[table], length);
            const int32_t count = i32(body);
            // A count of 0 or less adds nothing and leaves the table unmarked, so a table that
            // needs it is still refused.
            if (count <= 0) {
                at += CHUNK_HEADER + 4;
                continue;
            }
            // The file stores no record size; it follows from the length after the 4-byte count.
            // Length 100 with 4 records gives 96 / 4 = 24 bytes each, while length 12 with 10
            // records gives 0 and is refused.
            const uint32_t recordSize = (length - 4) / static_cast<uint32_t>(count);
            if (recordSize == 0)
                return Refuse("\"%s\" count %d past its length %u", TABLE_TAGS[table], count, length);
            const SChunk chunk = {table, body + 4, static_cast<uint32_t>(count), recordSize};
            if (!ReadTable(chunk, audioBytes))
                return false;
            at += CHUNK_HEADER + 4 + chunk.count * recordSize;
        } else {
            at += CHUNK_HEADER + length;
        }
    }
    return true;
}

bool NativeMusicFile::ReadTable(const SChunk& chunk, uint32_t audioBytes) {
    const char* tag = TABLE_TAGS[chunk.table];
    const unsigned bit = 1u << chunk.table;
    if ((m_tablesSeen & bit) && !TABLE_APPENDS[chunk.table])
        return Refuse("a second \"%s\" chunk", tag);
    const int needs = TABLE_NEEDS[chunk.table];
    if (needs >= 0 && !(m_tablesSeen & (1u << needs)))
        return Refuse("\"%s\" before \"%s\"", tag, TABLE_TAGS[needs]);
    // The i32 reads at fixed offsets below depend on this: they reach offset 8 in "Cues", 20 in
    // "Grps" and 28 in "Grpe", hence least sizes of 12, 24 and 32.
    if (chunk.recordSize < TABLE_MIN_RECORD[chunk.table])
        return Refuse("\"%s\" record size %u (at least %u)", tag, chunk.recordSize, TABLE_MIN_RECORD[chunk.table]);
    m_tablesSeen |= bit;
    const uint32_t size = chunk.recordSize;

    for (uint32_t i = 0; i < chunk.count; ++i) {
        const unsigned char* r = chunk.records + static_cast<std::size_t>(i) * size;
        switch (chunk.table) {
        case T_SEGM: {
            AudioSegment s;
            s.dataOffset = static_cast<uint32_t>(Field(r, size, 0, 0));
            s.dataSize = static_cast<uint32_t>(Field(r, size, 4, 0));
            const int32_t length = Field(r, size, 8, 0);
            // Subtracting avoids the wrap that offset plus size could have: with 1000 bytes of
            // audio, offset 900 and size 200 fail because 200 > 100.
            if (s.dataOffset > audioBytes || s.dataSize > audioBytes - s.dataOffset)
                return Refuse("\"Segm\" %u data offset %u and size %u past the %u bytes of audio", i, s.dataOffset,
                              s.dataSize, audioBytes);
            // A length of at least 1 keeps the last position, length - 1, from going negative in
            // CloseCueLists.
            if (length <= 0)
                return Refuse("\"Segm\" %u length %d", i, length);
            s.length = length;
            m_segments.push_back(s);
            // Each segment gets its cue list at once, holding position 0, so m_cues and m_segments
            // share their indexes.
            m_cues.emplace_back(1, 0);
            break;
        }
        case T_CUES: {
            const int32_t segment = i32(r + 4);
            const int32_t position = i32(r + 8);
            if (segment < 0 || static_cast<std::size_t>(segment) >= m_segments.size())
                return Refuse("\"Cues\" %u segment index %d", i, segment);
            if (position < 0 || position >= m_segments[static_cast<std::size_t>(segment)].length)
                return Refuse("\"Cues\" %u position %d outside segment %d", i, position, segment);
            m_cues[static_cast<std::size_t>(segment)].push_back(position);
            break;
        }
        case T_STAT: {
            // A first record too short for the field gets -1, which CheckIndexes refuses.
            const int previous = m_statePlaylists.empty() ? -1 : m_statePlaylists.back();
            m_statePlaylists.push_back(Field(r, size, 0, previous));
            const int index = static_cast<int>(m_statePlaylists.size()) - 1;
            if (size > 4) {
                // The name ends at its NUL or with the record.
                const uint32_t room = (size < uint32_t(STATE_RECORD_MAX) ? size : uint32_t(STATE_RECORD_MAX)) - 4;
                // A name that fills the record has no NUL, so the search is held to room and the
                // length falls back to it.
                const void* nul = std::memchr(r + 4, 0, room);
                const std::size_t nameLength = nul ? static_cast<const unsigned char*>(nul) - (r + 4) : room;
                m_lastStateName.assign(reinterpret_cast<const char*>(r + 4), nameLength);
            } else if (index == 0) {
                m_lastStateName.clear(); // no name field: the previous record's name, or the empty one
            }
            m_stateNames[m_lastStateName] = index;
            break;
        }
        case T_RULE: {
            TransitionRule rule;
            rule.type = Field(r, size, 0, 0);
            rule.sync = Field(r, size, 4, 0);
            rule.startMode = Field(r, size, 8, 0);
            rule.endMode = Field(r, size, 12, 0);
            rule.fadeIn = FieldF(r, size, 16);
            rule.fadeInEnd = FieldF(r, size, 20);
            rule.fadeOut = FieldF(r, size, 24);
            rule.fadeOutDelay = FieldF(r, size, 28);
            m_rules.push_back(rule);
            break;
        }
        case T_TRSN: {
            if (i == 0)
                m_transitions.assign(m_statePlaylists.size(), CorvaVector<TransitionParams>());
            // Missing fields keep the previous record's values.
            const int32_t source = Field(r, size, 0, m_lastSource);
            TransitionParams params = m_lastTransition;
            // Bytes 4 to 7 are skipped; the place in the row, not a stored field, tells the
            // destination.
            params.rule = Field(r, size, 8, params.rule);
            if (size > 12)
                params.restart = r[12] != 0;
            if (source < 0 || static_cast<std::size_t>(source) >= m_transitions.size())
                return Refuse("\"Trsn\" %u source state %d", i, source);
            CorvaVector<TransitionParams>& row = m_transitions[static_cast<std::size_t>(source)];
            // Keeps a row from growing wider than there are states: with 3 states, a fourth record
            // for one source is refused.
            if (row.size() >= m_statePlaylists.size())
                return Refuse("\"Trsn\" %u: more destinations than the %zu states for state %d", i,
                              m_statePlaylists.size(), source);
            row.push_back(params);
            m_lastSource = source;
            m_lastTransition = params;
            break;
        }
        case T_PLST: {
            const NativePlaylistRecord previous = m_playlists.empty() ? NativePlaylistRecord() : m_playlists.back();
            NativePlaylistRecord p;
            p.groupOrder = Field(r, size, 0, previous.groupOrder);
            p.playCount = Field(r, size, 4, previous.playCount);
            m_playlists.push_back(p);
            // Both counters stay in step with m_playlists; "Grps" and "Grpe" records take their
            // index from them.
            m_groupsPerPlaylist.push_back(0);
            m_elementsPerPlaylist.push_back(0);
            break;
        }
        case T_GRPS: {
            NativeGroupRecord g;
            g.playlist = i32(r);
            if (g.playlist < 0 || static_cast<std::size_t>(g.playlist) >= m_playlists.size())
                return Refuse("\"Grps\" %u playlist index %d", i, g.playlist);
            g.selectMode = i32(r + 8);
            g.randomGroups = i32(r + 12);
            g.loopCount = i32(r + 16);
            g.budget = i32(r + 20);
            // Numbered within its playlist: groups of playlists 0, 1, 0 get 0, 0, 1, and the count
            // goes on across further chunks.
            g.index = m_groupsPerPlaylist[static_cast<std::size_t>(g.playlist)]++;
            m_groups.push_back(g);
            break;
        }
        case T_GRPE: {
            NativeElementRecord e;
            e.playlist = i32(r);
            if (e.playlist < 0 || static_cast<std::size_t>(e.playlist) >= m_playlists.size())
                return Refuse("\"Grpe\" %u playlist index %d", i, e.playlist);
            e.group = i32(r + 8);
            // The group must already have been read, so a "Grps" chunk that comes after this one
            // does not help.
            if (e.group < 0 || e.group >= m_groupsPerPlaylist[static_cast<std::size_t>(e.playlist)])
                return Refuse("\"Grpe\" %u group index %d", i, e.group);
            e.segment = i32(r + 12);
            e.startMode = i32(r + 16);
            e.endMode = i32(r + 20);
            e.loopCount = i32(r + 24);
            e.weight = i32(r + 28);
            // Counts through the whole playlist, not per group: after two elements in group 0 take
            // 0 and 1, the first of group 1 takes 2.
            e.index = m_elementsPerPlaylist[static_cast<std::size_t>(e.playlist)]++;
            m_elements.push_back(e);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// Indexes into tables that may come later in the file.
bool NativeMusicFile::CheckIndexes() {
    for (std::size_t s = 0; s < m_statePlaylists.size(); ++s)
        if (m_statePlaylists[s] < 0 || static_cast<std::size_t>(m_statePlaylists[s]) >= m_playlists.size())
            return Refuse("\"Stat\" %zu playlist index %d", s, m_statePlaylists[s]);
    for (const NativeElementRecord& e : m_elements)
        if (e.segment < 0 || static_cast<std::size_t>(e.segment) >= m_segments.size())
            return Refuse("\"Grpe\" segment index %d", e.segment);
    // Without a "Trsn" chunk there would be no rows; this gives every state an empty one.
    m_transitions.resize(m_statePlaylists.size());
    // -1 is the one negative value let through, so code that uses t.rule has to test for it before
    // indexing m_rules.
    for (const CorvaVector<TransitionParams>& row : m_transitions)
        for (const TransitionParams& t : row)
            if (t.rule < -1 || (t.rule >= 0 && static_cast<std::size_t>(t.rule) >= m_rules.size()))
                return Refuse("\"Trsn\" rule index %d", t.rule);
    return true;
}

// Pads each list to at least four entries and ends it with the segment's last position. For length
// 1000, {0} becomes {0, 0, 999, 999}, {0, 400} becomes {0, 400, 999, 999} and {0, 200, 600}
// becomes {0, 200, 600, 999}.
void NativeMusicFile::CloseCueLists() {
    for (std::size_t s = 0; s < m_cues.size(); ++s) {
        CorvaVector<int>& cues = m_cues[s];
        const int last = m_segments[s].length - 1;
        if (cues.size() == 1)
            cues.push_back(0);
        if (cues.size() == 2)
            cues.push_back(last);
        cues.push_back(last);
    }
}

} // namespace corva
