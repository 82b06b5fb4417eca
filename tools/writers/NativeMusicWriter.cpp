/*
 * Gathers an interactive-music file in memory: each call appends an encoded record to its table,
 * and segments also append their audio to m_audio. Records refer to one another by index, which is
 * why most adding methods return one. The format must be set before segment, which encodes with
 * it; build then lays out header, chunks and audio, and writeTo saves the result. Most references
 * are written unchecked, so broken files can be made too.
 */
#include "writers/NativeMusicWriter.h"

#include "writers/ByteWriter.h"
#include "writers/ImaAdpcmEncoder.h"

#include <algorithm>
#include <fstream>

namespace kvwriters {

namespace {
const uint32_t HEADER_LENGTH = 16;
const uint32_t UNUSED_TAIL = 8; // between the chunk area and the audio data

void add(std::vector<unsigned char>& to, const ByteWriter& w) { to.insert(to.end(), w.bytes.begin(), w.bytes.end()); }
} // namespace

NativeMusicWriter& NativeMusicWriter::formatRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockSize,
                                                uint16_t bits) {
    m_tag = tag;
    m_channels = channels;
    m_rate = rate;
    m_blockSize = blockSize;
    m_bits = bits;
    // Records that a format was given at all, since the values themselves may be arbitrary; build
    // leaves out "Afmt" without it.
    m_haveFormat = true;
    return *this;
}

NativeMusicWriter& NativeMusicWriter::formatPcm(uint16_t channels, uint32_t rate) {
    // The block size is one frame of 16-bit samples, so stereo gives 4 bytes.
    return formatRaw(TAG_PCM, channels, rate, static_cast<uint16_t>(2 * channels), 16);
}

NativeMusicWriter& NativeMusicWriter::formatImaAdpcm(uint16_t channels, uint32_t rate, uint16_t blockSize) {
    return formatRaw(TAG_IMA_ADPCM, channels, rate, blockSize, 4);
}

int NativeMusicWriter::segmentBytes(const std::vector<unsigned char>& data, uint32_t frames) {
    ByteWriter w;
    // The offset counts from the start of the audio area, not of the file, and must be read before
    // the data is appended. Each record takes 24 bytes.
    w.u32le(static_cast<uint32_t>(m_audio.size())).u32le(static_cast<uint32_t>(data.size())).u32le(frames).fill(12);
    add(m_segments.records, w);
    m_audio.insert(m_audio.end(), data.begin(), data.end());
    return static_cast<int>(m_segments.count++);
}

int NativeMusicWriter::segment(const std::vector<int16_t>& interleaved) {
    // Refuses samples that end in the middle of a frame. A channel count of 0, as before any
    // format call, is caught first because it would divide by zero.
    if (m_channels == 0 || interleaved.size() % m_channels != 0)
        return -1;
    const uint32_t frames = static_cast<uint32_t>(interleaved.size() / m_channels);
    if (m_tag == TAG_PCM) {
        ByteWriter w;
        for (int16_t s : interleaved)
            w.u16le(static_cast<uint16_t>(s));
        return segmentBytes(w.bytes, frames);
    }
    if (m_tag == TAG_IMA_ADPCM) {
        // Each segment gets an encoder of its own. The frame count stored below comes from the
        // input samples and not from the size of the encoded blocks.
        ImaAdpcmEncoder encoder(m_channels, m_blockSize);
        if (!encoder.valid())
            return -1;
        return segmentBytes(encoder.encode(interleaved), frames);
    }
    return -1;
}

NativeMusicWriter& NativeMusicWriter::cue(int32_t segment, int32_t position) {
    ByteWriter w;
    w.u32le(0).u32le(static_cast<uint32_t>(segment)).u32le(static_cast<uint32_t>(position));
    add(m_cues.records, w);
    ++m_cues.count;
    return *this;
}

int NativeMusicWriter::state(const std::string& name, int32_t playlist) {
    ByteWriter w;
    w.u32le(static_cast<uint32_t>(playlist));
    // Cutting at 27 characters leaves at least one fill byte after the name, and the field is
    // always 28 bytes: "calm" is followed by 24 of them.
    const std::string cut = name.substr(0, STATE_NAME_BYTES - 1);
    w.text(cut).fill(STATE_NAME_BYTES - cut.size());
    add(m_states.records, w);
    return static_cast<int>(m_states.count++);
}

int NativeMusicWriter::rule(const SRule& r) {
    ByteWriter w;
    w.u32le(static_cast<uint32_t>(r.type))
        .u32le(static_cast<uint32_t>(r.sync))
        .u32le(static_cast<uint32_t>(r.startMode))
        .u32le(static_cast<uint32_t>(r.endMode))
        .f32le(r.fadeIn)
        .f32le(r.fadeInEnd)
        .f32le(r.fadeOut)
        .f32le(r.fadeOutDelay)
        .fill(4);
    add(m_rules.records, w);
    return static_cast<int>(m_rules.count++);
}

NativeMusicWriter& NativeMusicWriter::transition(int32_t source, int32_t rule, bool restart) {
    ByteWriter w;
    // The destination state is not stored; it follows from the record's place among those of its
    // source.
    w.u32le(static_cast<uint32_t>(source)).u32le(0).u32le(static_cast<uint32_t>(rule)).u8(restart ? 1 : 0).fill(15);
    add(m_transitions.records, w);
    ++m_transitions.count;
    return *this;
}

int NativeMusicWriter::playlist(int32_t groupOrder, int32_t playCount) {
    ByteWriter w;
    w.u32le(static_cast<uint32_t>(groupOrder)).u32le(static_cast<uint32_t>(playCount));
    add(m_playlists.records, w);
    // These counters run parallel to the playlist table, one entry per playlist. group and element
    // use them to hand out indexes that start at 0 in each playlist, so they must grow here
    // together.
    m_groupsPerPlaylist.push_back(0);
    m_elementsPerPlaylist.push_back(0);
    return static_cast<int>(m_playlists.count++);
}

int NativeMusicWriter::group(int32_t playlist, int32_t selectMode, int32_t randomGroups, int32_t loopCount,
                             int32_t budget) {
    ByteWriter w;
    w.u32le(static_cast<uint32_t>(playlist))
        .u32le(0)
        .u32le(static_cast<uint32_t>(selectMode))
        .u32le(static_cast<uint32_t>(randomGroups))
        .u32le(static_cast<uint32_t>(loopCount))
        .u32le(static_cast<uint32_t>(budget));
    add(m_groups.records, w);
    ++m_groups.count;
    // The record has already been written at this point. An unknown playlist only means that there
    // is no index to return.
    if (playlist < 0 || static_cast<std::size_t>(playlist) >= m_groupsPerPlaylist.size())
        return -1;
    return m_groupsPerPlaylist[static_cast<std::size_t>(playlist)]++;
}

bool NativeMusicWriter::loopingStates(const std::vector<SLoopingState>& states, const SRule& change) {
    // Every segment is checked before the first record is added, so a refused call leaves the
    // tables as they were.
    for (const SLoopingState& state : states)
        for (int segment : state.segments)
            if (segment < 0 || static_cast<uint32_t>(segment) >= m_segments.count)
                return false;
    // One rule record is shared by all changes between different states.
    const int changeRule = rule(change);
    for (const SLoopingState& state : states) {
        const int list = playlist(0, -1);
        // No element budget: a budget is kept across the playlist's plays,
        // so any count would end the music after that many segments.
        const int in = group(list, 0, 0, 1, -1);
        // Elements take their order from the list, and each names the group just made for this
        // playlist.
        for (int segment : state.segments)
            element(list, in, segment, 0, 0, 1, 1);
        // The loop variable hides the method of the same name, hence this->.
        this->state(state.name, list);
    }
    // Two states give the rows 0-0, 0-1, 1-0, 1-1 with rules -1, change, change, -1. Sources are
    // numbered from 0 by their place in the list, which matches the state table only if it was
    // empty before the call.
    for (std::size_t from = 0; from < states.size(); ++from)
        for (std::size_t to = 0; to < states.size(); ++to)
            transition(static_cast<int32_t>(from), from == to ? -1 : changeRule, true);
    return true;
}

int NativeMusicWriter::element(int32_t playlist, int32_t group, int32_t segment, int32_t startMode, int32_t endMode,
                               int32_t loopCount, int32_t weight) {
    int index = -1;
    // An unknown playlist leaves the index at -1, which is both written to the record and
    // returned.
    if (playlist >= 0 && static_cast<std::size_t>(playlist) < m_elementsPerPlaylist.size())
        index = m_elementsPerPlaylist[static_cast<std::size_t>(playlist)]++;
    ByteWriter w;
    w.u32le(static_cast<uint32_t>(playlist))
        .u32le(static_cast<uint32_t>(index))
        .u32le(static_cast<uint32_t>(group))
        .u32le(static_cast<uint32_t>(segment))
        .u32le(static_cast<uint32_t>(startMode))
        .u32le(static_cast<uint32_t>(endMode))
        .u32le(static_cast<uint32_t>(loopCount))
        .u32le(static_cast<uint32_t>(weight));
    add(m_elements.records, w);
    ++m_elements.count;
    return index;
}

NativeMusicWriter& NativeMusicWriter::chunk(const std::string& tag, const std::vector<unsigned char>& body) {
    ByteWriter w;
    // The tag always fills four bytes: a longer one is cut and "AB" gets two fill bytes. The min
    // keeps the unsigned subtraction from wrapping for long tags.
    w.text(tag.substr(0, 4)).fill(4 - std::min<std::size_t>(4, tag.size())).u32le(static_cast<uint32_t>(body.size()));
    w.raw(body);
    add(m_extra, w);
    return *this;
}

void NativeMusicWriter::table(std::vector<unsigned char>& out, const char* tag, const STable& t) {
    if (t.count == 0)
        return;
    ByteWriter w;
    // The chunk size covers the count word as well as the records: three cues of 12 bytes give 4 +
    // 36 = 40.
    w.text(tag).u32le(static_cast<uint32_t>(4 + t.records.size())).u32le(t.count).raw(t.records);
    add(out, w);
}

std::vector<unsigned char> NativeMusicWriter::build() const {
    std::vector<unsigned char> chunks;
    if (m_haveFormat) {
        ByteWriter w;
        w.text("Afmt").u32le(12).u16le(m_tag).u16le(m_channels).u32le(m_rate).u16le(m_blockSize).u16le(m_bits);
        add(chunks, w);
    }
    table(chunks, "Segm", m_segments);
    table(chunks, "Cues", m_cues);
    table(chunks, "Stat", m_states);
    table(chunks, "Rule", m_rules);
    table(chunks, "Trsn", m_transitions);
    table(chunks, "Plst", m_playlists);
    table(chunks, "Grps", m_groups);
    table(chunks, "Grpe", m_elements);
    chunks.insert(chunks.end(), m_extra.begin(), m_extra.end());

    // Tag and length word take 8 bytes, the header 16, then come the chunks and the unused tail.
    // With only the 20-byte "Afmt" chunk the audio starts at 8 + 16 + 20 + 8 = 52. Any change to
    // the layout written below must be matched here, or the segments' offsets will point to the
    // wrong bytes.
    const uint32_t audioStart = 8 + HEADER_LENGTH + static_cast<uint32_t>(chunks.size()) + UNUSED_TAIL;
    ByteWriter file;
    file.text("CrvN").u32le(HEADER_LENGTH).u32le(0).u32le(0).u32le(0).u32le(audioStart);
    file.raw(chunks).fill(UNUSED_TAIL).raw(m_audio);
    return file.bytes;
}

bool NativeMusicWriter::writeTo(const std::string& path) const {
    const std::vector<unsigned char> bytes = build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If the file could not be opened, the stream is already in a failed state, the write does
    // nothing and the result is false.
    return static_cast<bool>(out);
}

} // namespace kvwriters
