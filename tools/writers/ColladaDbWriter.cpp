/*
 * Lays out binary scene databases for fixtures: a fixed root record, arrays of fixed-size records
 * reached through count and pointer pairs, and the bulk data they address. The free functions take
 * a ColladaDbWriter, reserve records with library() or array(), and fill fields at byte offsets
 * from the returned position. SStaticSceneFixture::write() assembles a whole scene and can hand
 * back the positions of its records. On-demand key data collects in a trailer whose file offsets
 * are settled only in build(). Record sizes and field offsets are the format itself, so functions
 * that write the same kind of record must agree on them.
 */
#include "writers/ColladaDbWriter.h"

#include "writers/ByteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kvwriters {

namespace {

// Root fields are addressed by plain offsets, such as the whole clip from 24, the events track at
// 44 and the key data segments at 48. The library and scene pairs must fit within this size too.
const uint32_t RootSize = 188;
const uint32_t UpAxisY = 1;
const uint32_t FloatType = 6, ShortType = 2;
// Kinds stored at the start of an instance entry, ahead of the pointer to the instance record. The
// coronas and modular skin functions keep theirs, 11 and 13, as local constants.
const uint32_t InstanceController = 2, InstanceGeometry = 3, InstanceVisualScene = 6;
// Marks a vertex attribute slot that no source feeds. Slots are single bytes, so 255 cannot also
// serve as a source index.
const uint32_t NoSource = 0xFF;
const uint32_t ControllerSkin = 0, ControllerMorph = 1;
const uint32_t EmbeddedKeyData = 1;
// Chunk flags: vertex and index data (what a file may let go of once its
// buffers are built); key data is never let go of.
const uint32_t ChunkOfBuffers = 1, ChunkOfKeys = 0;

// Inverse of stored * scale + offset, rounded to the nearest step: with scale 0.5 and offset 1,
// the value 3 is stored as 4. The scale must not be zero, and the result has to fit in 16 signed
// bits.
int16_t quantise(float value, float scale, float offset) {
    return static_cast<int16_t>(std::lround((value - offset) / scale));
}

} // namespace

// The root is added and registered before anything else, so m_root is valid for the fields that
// later calls write into it.
ColladaDbWriter::ColladaDbWriter() {
    m_root = m_w.add(RootSize);
    m_w.setRoot(m_root);
    text(m_root + 0, "0,0,0,777");
    u32(m_root + 12, UpAxisY);
}

// The enumerator doubles as the byte offset of the library's count and pointer pair in the root.
// Calling this twice for one library overwrites the pair, so the records of a library must be
// reserved in a single call.
uint32_t ColladaDbWriter::library(Library which, uint32_t count, uint32_t elementSize) {
    const uint32_t first = array(count, elementSize);
    counted(m_root + which, count, first);
    return first;
}

// Returns the position of the first element; callers reach element k by adding k * elementSize.
// The product is taken in 32 bits and must not overflow.
uint32_t ColladaDbWriter::array(uint32_t count, uint32_t elementSize, uint32_t align) {
    return m_w.add(count * elementSize, align);
}

// Queues key data for the end of the file. The segment record cannot be completed here because the
// trailer's place in the file is still unknown, so the position inside the trailer is noted and
// build() turns it into a file offset.
void ColladaDbWriter::onDemand(uint32_t segment, const std::vector<unsigned char>& bytes) {
    SOnDemand entry;
    entry.segment = segment;
    entry.position = static_cast<uint32_t>(m_trailer.size());
    entry.size = static_cast<uint32_t>(bytes.size());
    m_trailer.insert(m_trailer.end(), bytes.begin(), bytes.end());
    // Rounds the trailer up to a multiple of four so that the next entry starts aligned: 5 bytes
    // become 8. The entry's size was taken before this and leaves the padding out.
    m_trailer.resize((m_trailer.size() + 3) & ~size_t(3), 0);
    m_onDemand.push_back(entry);
}

// Leaves the writer unchanged, since the offsets are patched into a copy. More content can
// therefore be added afterwards and build() called again.
std::vector<unsigned char> ColladaDbWriter::build() const {
    if (m_onDemand.empty())
        return m_w.build();
    // The trailer ends the file: its offset is known once the rest is laid out.
    ResContainerWriter w = m_w;
    w.setTrailer(m_trailer);
    // A first build is made only to measure the file. Subtracting the trailer's length gives its
    // start, which holds as long as the trailer comes last and the patches below overwrite
    // existing fields without changing the layout.
    const uint32_t trailerStart = static_cast<uint32_t>(w.build().size() - m_trailer.size());
    // Offsets 12 and 16 of a segment record take the absolute file offset and the unpadded size. A
    // trailer starting at 1000 with an entry at position 8 gives 1008.
    for (const SOnDemand& entry : m_onDemand) {
        w.put32(entry.segment + 12, trailerStart + entry.position);
        w.put32(entry.segment + 16, entry.size);
    }
    return w.build();
}

// Writes the pair used throughout the format: a 32-bit count, then a pointer in the next four
// bytes. The target is the position of the first element.
void ColladaDbWriter::counted(uint32_t at, uint32_t count, uint32_t target) {
    u32(at, count);
    pointer(at + 4, target);
}

namespace {

// Bytes of one stored key value.
uint32_t valueSize(const SAnimationRecipe& a) {
    // The key format takes precedence. The component type matters only when the format is neither
    // 0 nor 1, where type 1 means bytes and other types mean 32-bit floats.
    if (a.keyFormat == 0)
        return 1;
    if (a.keyFormat == 1)
        return 2;
    return a.componentType == 1 ? 1 : 4;
}

// Formats 1 and 3 store times in one and two bytes, and other formats use four. The animation and
// events writers share this rule, so a change here alters both.
uint32_t timeSize(int32_t format) { return format == 1 ? 1 : format == 3 ? 2 : 4; }

// Values must already be in stored units, because the recipe's scales and offsets are written
// beside the keys and not applied here. The fraction is dropped: 23170 becomes the bytes 82 5A,
// and 255 in one byte becomes FF.
void putValue(ByteWriter& out, const SAnimationRecipe& a, float value) {
    switch (valueSize(a)) {
    case 1:
        out.u8(static_cast<uint8_t>(static_cast<int32_t>(value)));
        break;
    case 2:
        out.u16le(static_cast<uint16_t>(static_cast<int16_t>(value)));
        break;
    default:
        out.f32le(value);
    }
}

// Adds zero to three bytes. Key sources are laid end to end after a header whose length is a
// multiple of four, so padding each one keeps the start of the next aligned.
void pad(ByteWriter& out) {
    while (out.size() % 4)
        out.u8(0);
}

// Reserves one array and copies the values into it. The returned position is what the caller
// stores as a pointer.
uint32_t floats(ColladaDbWriter& db, const std::vector<float>& values) {
    const uint32_t at = db.array(static_cast<uint32_t>(values.size()), 4);
    for (size_t k = 0; k < values.size(); ++k)
        db.f32(at + 4 * static_cast<uint32_t>(k), values[k]);
    return at;
}

} // namespace

// Writes the animation records first while gathering all key data into one list of sources, then
// turns that list into a block and attaches it to the segments. Every segment receives the whole
// block, whether embedded, chunked or on demand, so source indices mean the same thing in each.
// Every channel needs matching entries in times and values, which are indexed without a check.
SAnimationOffsets writeAnimations(ColladaDbWriter& db, const std::vector<SAnimationRecipe>& animations,
                                  const std::vector<SAnimationSegmentRecipe>& segments) {
    SAnimationOffsets at;
    const uint32_t count = static_cast<uint32_t>(animations.size());
    at.animations = db.library(ColladaDbWriter::ANIMATIONS, count, 32);
    // The key data's sources: per animation and sampler, times then values.
    std::vector<ByteWriter> sources;
    // Runs parallel to sources and holds element counts without padding. Values are counted as
    // scalars, so three keys of three components count as 9.
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < count; ++i) {
        const SAnimationRecipe& a = animations[i];
        const uint32_t record = at.animations + 32 * i;
        const uint32_t samplerCount = static_cast<uint32_t>(a.channels.size());
        db.text(record, a.id);
        // Samplers and channels are paired by index, one sampler per channel, which is why both
        // arrays have the same length.
        const uint32_t samplers = db.array(samplerCount, 28), channels = db.array(samplerCount, 16);
        for (uint32_t k = 0; k < samplerCount; ++k) {
            const uint32_t sampler = samplers + 28 * k;
            // Source numbering continues across animations. The first sampler takes 0 and 1, the
            // second 2 and 3, even when it belongs to another animation. The sampler stores this
            // index at 12 and the next one at 24, so times must be pushed before values below.
            const uint32_t input = static_cast<uint32_t>(sources.size());
            db.u32(sampler, static_cast<uint32_t>(a.interpolation));
            db.u32(sampler + 4, static_cast<uint32_t>(a.timeFormat));
            db.u32(sampler + 12, input);
            db.u32(sampler + 16, a.componentType);
            db.u32(sampler + 20, a.components);
            db.u32(sampler + 24, input + 1);
            ByteWriter times, values;
            for (uint32_t t : a.times[k]) {
                if (timeSize(a.timeFormat) == 1)
                    times.u8(static_cast<uint8_t>(t));
                else if (timeSize(a.timeFormat) == 2)
                    times.u16le(static_cast<uint16_t>(t));
                else
                    times.u32le(t);
            }
            for (float v : a.values[k])
                putValue(values, a, v);
            // Padding goes in before the sources are stored, so their sizes advance the positions
            // correctly later on, while the counts still come from the recipe.
            pad(times);
            pad(values);
            sources.push_back(times);
            counts.push_back(static_cast<uint32_t>(a.times[k].size()));
            sources.push_back(values);
            counts.push_back(static_cast<uint32_t>(a.values[k].size()));

            const SAnimationChannel& c = a.channels[k];
            const uint32_t channel = channels + 16 * k;
            db.text(channel + 4, c.target);
            db.u32(channel + 8, c.type);
            // In this range of types, offset 12 holds a pointer to a parameter name; for other
            // types it holds a single index byte. A target such as "mat" with type 86 therefore
            // needs its parameter filled in.
            if (c.type >= 86 && c.type <= 91)
                db.text(channel + 12, c.parameter);
            else
                db.u8(channel + 12, c.index);
        }
        db.counted(record + 4, samplerCount, samplers);
        db.counted(record + 12, samplerCount, channels);
        // A count of zero means no defaults record, and the pointer at 24 is not written.
        if (a.defaultCount) {
            const uint32_t defaults = db.array(1, 12);
            db.u32(defaults, a.defaultMask);
            db.u32(defaults + 4, a.defaultCount);
            uint32_t rest;
            // The values are stored either as single bytes or as floats. The array's length comes
            // from the recipe's defaults and not from defaultCount, so the two have to be kept in
            // step.
            if (a.defaultBytes) {
                rest = db.array(static_cast<uint32_t>(a.defaults.size()), 1);
                for (size_t k = 0; k < a.defaults.size(); ++k)
                    db.u8(rest + static_cast<uint32_t>(k), static_cast<uint32_t>(a.defaults[k]));
            } else {
                rest = floats(db, a.defaults);
            }
            db.pointer(defaults + 8, rest);
            db.pointer(record + 24, defaults);
        }
        // A negative key format means the keys need no scaling, and no record is attached.
        // Otherwise the record gives the format and the arrays used to turn stored keys back into
        // values.
        if (a.keyFormat >= 0) {
            const uint32_t scaling = db.array(1, 12);
            db.u32(scaling, static_cast<uint32_t>(a.keyFormat));
            db.pointer(scaling + 4, floats(db, a.scales));
            db.pointer(scaling + 8, floats(db, a.offsets));
            db.pointer(record + 28, scaling);
        }
    }
    // The block: the count, each source's count and position (from its own
    // field), then the arrays.
    const uint32_t n = static_cast<uint32_t>(sources.size());
    ByteWriter block;
    block.u32le(n);
    // The header is the count plus eight bytes per source, so with two sources the data begins at
    // 20.
    uint32_t position = 4 + 8 * n;
    for (uint32_t k = 0; k < n; ++k) {
        block.u32le(counts[k]);
        // The position field of source k sits at 8 + 8 * k, and the stored number is the distance
        // from there. With two sources and three 32-bit times, source 0 starts at 20 and stores 20
        // - 8 = 12; source 1 starts at 32 and stores 32 - 16 = 16.
        block.u32le(position - (8 + 8 * k));
        position += static_cast<uint32_t>(sources[k].size());
    }
    for (const ByteWriter& source : sources)
        block.bytes.insert(block.bytes.end(), source.bytes.begin(), source.bytes.end());
    const uint32_t segmentCount = static_cast<uint32_t>(segments.size());
    // Stays 0 for segments whose data lives in a chunk or in the trailer. Only the remaining
    // segments get a copy of the block in the data area.
    std::vector<uint32_t> embedded(segmentCount, 0);
    for (uint32_t s = 0; s < segmentCount; ++s) {
        if (segments[s].onDemand || segments[s].chunk)
            continue;
        embedded[s] = db.array(1, static_cast<uint32_t>(block.size()));
        db.container().putBytes(embedded[s], block.bytes.data(), static_cast<uint32_t>(block.size()));
    }
    // The root points to this small count and pointer pair, and the pair points to the segment
    // records, so there is one more step than with a library.
    const uint32_t vector = db.array(1, 8);
    const uint32_t records = db.array(segmentCount, 24);
    for (uint32_t s = 0; s < segmentCount; ++s) {
        const uint32_t segment = records + 24 * s;
        db.u32(segment, static_cast<uint32_t>(segments[s].start));
        db.u32(segment + 4, static_cast<uint32_t>(segments[s].end));
        // On demand is tested first and wins if both flags are set, matching the loop above. Such
        // a record gets neither the embedded flag at 8 nor the pointer at 20; build() fills 12 and
        // 16 instead.
        if (segments[s].onDemand) {
            db.onDemand(segment, block.bytes);
        } else if (segments[s].chunk) {
            db.u32(segment + 8, EmbeddedKeyData);
            db.container().pointer(segment + 20,
                                   ResContainerWriter::chunk(db.container().addChunk(block.bytes, ChunkOfKeys), 0));
        } else {
            db.u32(segment + 8, EmbeddedKeyData);
            db.pointer(segment + 20, embedded[s]);
        }
    }
    db.counted(vector, segmentCount, records);
    db.pointer(db.root() + 48, vector);
    // Gives the first segment record; the following ones are 24 bytes apart.
    at.segment = records;
    // Refers to the first segment alone, so it is 0 when that one is chunked or on demand, even if
    // a later segment has embedded data.
    at.keyData = embedded.empty() ? 0 : embedded[0];
    return at;
}

// Convenience form with a single segment that keeps the recipe's default start and storage and
// ends at segmentEnd.
SAnimationOffsets writeAnimations(ColladaDbWriter& db, const std::vector<SAnimationRecipe>& animations,
                                  int32_t segmentEnd) {
    SAnimationSegmentRecipe whole;
    whole.end = segmentEnd;
    return writeAnimations(db, animations, std::vector<SAnimationSegmentRecipe>{whole});
}

// Writes one track: the time format at 0, the key times at 8 and a parallel array of name lists at
// 16. Key k fires the names in list k, and the returned position is also stored in the root.
uint32_t writeEventsTrack(ColladaDbWriter& db, int32_t timeFormat, const std::vector<uint32_t>& times,
                          const std::vector<std::vector<std::string>>& names) {
    const uint32_t keys = static_cast<uint32_t>(times.size());
    const uint32_t track = db.array(1, 24);
    const uint32_t size = timeSize(timeFormat);
    const uint32_t timesAt = db.array(keys, size), lists = db.array(keys, 8);
    db.u32(track, static_cast<uint32_t>(timeFormat));
    for (uint32_t k = 0; k < keys; ++k) {
        if (size == 1)
            db.u8(timesAt + k, times[k]);
        else if (size == 2)
            db.container().put16(timesAt + 2 * k, static_cast<uint16_t>(times[k]));
        else
            db.u32(timesAt + 4 * k, times[k]);
    }
    db.counted(track + 8, keys, timesAt);
    // There may be fewer name lists than keys, in which case the later keys get no list written.
    // Lists beyond the last key are ignored, which keeps the writes inside the array of lists.
    const uint32_t listed = std::min(keys, static_cast<uint32_t>(names.size()));
    // Holds the position of each key's array of name pointers. The arrays are all reserved before
    // the first text is added, then filled, and only then linked into the list records.
    std::vector<uint32_t> list(listed);
    for (uint32_t k = 0; k < listed; ++k)
        list[k] = db.array(static_cast<uint32_t>(names[k].size()), 4);
    for (uint32_t k = 0; k < listed; ++k)
        for (size_t e = 0; e < names[k].size(); ++e)
            db.text(list[k] + 4 * static_cast<uint32_t>(e), names[k][e]);
    for (uint32_t k = 0; k < listed; ++k)
        db.counted(lists + 8 * k, static_cast<uint32_t>(names[k].size()), list[k]);
    db.counted(track + 16, keys, lists);
    // The root has a single slot for the track, so a second call replaces the first track.
    db.pointer(db.root() + 44, track);
    return track;
}

// An empty list leaves the library's pair in the root alone, but the whole clip is written in
// either case, because it lives in the root itself and not among the library's records.
void writeClips(ColladaDbWriter& db, const std::vector<SClipRecipe>& clips, const SClipRecipe& whole) {
    if (!clips.empty()) {
        const uint32_t at = db.library(ColladaDbWriter::CLIPS, static_cast<uint32_t>(clips.size()), 12);
        for (size_t k = 0; k < clips.size(); ++k) {
            const uint32_t clip = at + 12 * static_cast<uint32_t>(k);
            db.text(clip, clips[k].name);
            db.u32(clip + 4, static_cast<uint32_t>(clips[k].start));
            db.u32(clip + 8, static_cast<uint32_t>(clips[k].end));
        }
    }
    db.text(db.root() + 24, whole.name);
    db.u32(db.root() + 28, static_cast<uint32_t>(whole.start));
    db.u32(db.root() + 32, static_cast<uint32_t>(whole.end));
}

// Builds a node that moves along x over three keys, with the range split into two segments. The
// caller picks where the first ends and the second begins, so tests can leave a gap, an overlap or
// a shared boundary.
SStaticSceneFixture twoSegmentMoveFixture(int32_t firstEnd, int32_t secondStart, int32_t clipEnd, bool onDemand) {
    SStaticSceneFixture f;
    f.animated = true;
    SAnimationRecipe move;
    move.id = "move";
    SAnimationChannel channel;
    channel.target = "n0";
    channel.type = 1;
    move.channels.push_back(channel);
    move.times.push_back({0, 1500, 3000});
    // Three components per key, with x going 0, 15, 30. That is one unit per 100 of time, so a
    // linear reading at 1000 gives x = 10.
    move.values.push_back({0, 0, 0, 15, 0, 0, 30, 0, 0});
    move.components = 3;
    f.animations = {move};
    f.segments.resize(2);
    f.segments[0].end = firstEnd;
    f.segments[1].start = secondStart;
    f.segments[1].end = 3000;
    // One flag drives both segments. When it is set, each adds its own copy of the block to the
    // trailer.
    f.segments[0].onDemand = f.segments[1].onDemand = onDemand;
    f.clips = {{"long", 0, clipEnd}};
    f.wholeClip = {"all", 0, clipEnd};
    return f;
}

// Gives one animation for each of several channel types and storage forms: 8-bit, 16-bit and
// unscaled keys, byte components, narrow times, named material parameters, and two channels in one
// animation.
std::vector<SAnimationRecipe> trackKindsSample() {
    // Makes an animation with one channel and keys at 0, 1000 and 2000. The values are flat, so
    // there must be 3 * components of them.
    auto make = [](const char* id, const char* target, uint32_t type, std::vector<float> values,
                   uint32_t components) {
        SAnimationRecipe a;
        a.id = id;
        SAnimationChannel c;
        c.target = target;
        c.type = type;
        a.channels.push_back(c);
        a.times.push_back({0, 1000, 2000});
        a.values.push_back(values);
        a.components = components;
        return a;
    };
    std::vector<SAnimationRecipe> all;
    all.push_back(make("n0-position", "n0", 1, {0, 0, 0, 1, 2, 3, 2, 4, 6}, 3));
    // The stored keys are quaternions with w last. 23170 / 32767 is about 0.7071, so the three
    // keys are no turn, a quarter turn and a half turn about z.
    SAnimationRecipe rotation = make("n0-rotation", "n0", 5, {0, 0, 0, 32767, 0, 0, 23170, 23170, 0, 0, 32767, 0}, 4);
    rotation.keyFormat = 1;
    // One scale and one offset per component, four of each, to match the component count passed to
    // make().
    rotation.scales = {1.0f / 32767, 1.0f / 32767, 1.0f / 32767, 1.0f / 32767};
    rotation.offsets = {0, 0, 0, 0};
    all.push_back(rotation);
    SAnimationRecipe angle = make("n0-angle", "n0", 7, {0, 64, 127}, 1);
    angle.keyFormat = 0;
    // Maps the byte 127 to pi, so the middle key, 64, comes out as about 1.583 radians, slightly
    // more than a quarter turn.
    angle.scales = {3.14159265f / 127};
    angle.offsets = {0};
    angle.defaultMask = 2;
    angle.defaultCount = 3;
    angle.defaults = {0, 1, 0};
    all.push_back(angle);
    SAnimationRecipe scaleY = make("n0-scale-y", "n0", 12, {1, 2, 4}, 1);
    scaleY.timeFormat = 1;
    // Time format 1 stores each time in one byte. The times set by make() go up to 2000 and would
    // be cut, so they are replaced with values below 256.
    scaleY.times[0] = {0, 30, 60};
    scaleY.defaultMask = 2;
    scaleY.defaultCount = 3;
    scaleY.defaults = {1, 1, 1};
    all.push_back(scaleY);
    SAnimationRecipe visibility = make("n0-visibility", "n0", 20, {1, 0, 1}, 1);
    visibility.interpolation = 0;
    all.push_back(visibility);
    SAnimationRecipe light = make("lamp-color", "lamp", 16, {255, 0, 0, 0, 255, 0, 0, 0, 255}, 3);
    // The values stay in the 0 to 255 range because byte components are stored directly, with no
    // scale to map them.
    light.componentType = 1;
    all.push_back(light);
    SAnimationRecipe colour = make("mat-diffuse", "mat", 86, {0, 0, 0, 255, 255, 255, 255, 255, 10, 20, 30, 40}, 4);
    colour.componentType = 1;
    colour.channels[0].parameter = "Diffuse";
    all.push_back(colour);
    SAnimationRecipe shine = make("mat-shininess", "mat", 86, {0, 8, 16}, 1);
    shine.channels[0].parameter = "Shininess";
    shine.defaultMask = 1;
    shine.defaultCount = 1;
    shine.defaults = {4};
    all.push_back(shine);
    SAnimationRecipe texture = make("mat-texture", "mat", 87, {0, 0.5f, 1}, 1);
    texture.channels[0].parameter = "TextureMatrix";
    // The second channel copies the target and parameter name of the first and differs only in
    // type, so both act on the same material parameter.
    SAnimationChannel rotate = texture.channels[0];
    rotate.type = 89;
    texture.channels.push_back(rotate);
    // The second channel has its own two keys, against three for the first. Pushing to times and
    // values here keeps both lists as long as the list of channels.
    texture.times.push_back({0, 2000});
    texture.values.push_back({0, 90});
    texture.defaultCount = 5;
    texture.defaults = {0, 0, 0, 1, 1};
    all.push_back(texture);
    return all;
}

// Builds the scene library by library, with the references between them written as texts like
// "#fx" and "#mat". The skinned, morphed, animated, interleaved, chunked and visualScene flags
// switch parts in or out. The reserved positions are kept in locals so they can be reported
// through the optional argument at the end.
ColladaDbWriter SStaticSceneFixture::write(Offsets* at) const {
    ColladaDbWriter db;
    // Bulk data goes to the data area at the offset given, or with chunked
    // to a chunk of its own, which data slots address by its start.
    auto bulk = [&](uint32_t dataOffset, const ByteWriter& bytes, uint32_t flags) {
        // The offset must come from an array() call large enough for the bytes. With chunked set
        // it is not used, and callers pass 0 instead of reserving space that would stay empty.
        if (!chunked) {
            db.container().putBytes(dataOffset, bytes.bytes.data(), static_cast<uint32_t>(bytes.size()));
            return ResContainerWriter::data(dataOffset);
        }
        return ResContainerWriter::chunk(db.container().addChunk(bytes.bytes, flags), 0);
    };

    // Effect "fx": one technique in the null driver's block, one with a GL ES 2 pass.
    const uint32_t effect = db.library(ColladaDbWriter::EFFECTS, 1, 116);
    db.text(effect, "fx");
    const uint32_t nullTechnique = db.array(1, 12);
    db.text(nullTechnique, "default");
    db.counted(nullTechnique + 4, 1, db.array(1, 224));
    db.counted(effect + 8, 1, nullTechnique);
    const uint32_t glTechnique = db.array(1, 12);
    db.text(glTechnique, "default");
    const uint32_t pass = db.array(1, 116);
    db.text(pass + 4, "test.vsh");
    db.text(pass + 16, "test.fsh");
    db.u8(pass + 28, 0x54); // source alpha, one minus source alpha
    db.f32(pass + 68, 1.0f);
    db.counted(glTechnique + 4, 1, pass);
    db.counted(effect + 32, 1, glTechnique);
    // The sampler parameter belongs to the GL ES 2 block alone. Its type goes at 4, while the
    // material's set parameter further down keeps its type at 8; the value pointers at 16 and 20
    // are common to both.
    const uint32_t parameter = db.array(1, 24);
    db.text(parameter, "diffuse");
    db.u32(parameter + 4, SParameterValue::SAMPLER2D);
    db.u32(parameter + 12, 1);
    // Returns the position of the sampler's image index and not of the pointer array, so the index
    // can be found again through the reported offsets.
    const uint32_t effectSampler = writeParameterValue(db, parameter, SParameterValue::samplers(SParameterValue::SAMPLER2D, {0}));
    db.counted(effect + 32 + 8, 1, parameter);

    const uint32_t image = db.library(ColladaDbWriter::IMAGES, 1, 20);
    db.text(image, "tex");
    db.text(image + 8, "tex.png");

    const uint32_t material = db.library(ColladaDbWriter::MATERIALS, 1, 36);
    db.text(material, "mat");
    db.text(material + 12, "#fx");
    db.u32(material + 24, 0);
    const uint32_t setParameter = db.array(1, 24);
    db.text(setParameter, "diffuse");
    db.u32(setParameter + 8, SParameterValue::SAMPLER2D);
    const uint32_t materialSampler =
        writeParameterValue(db, setParameter, SParameterValue::samplers(SParameterValue::SAMPLER2D, {0}));
    db.counted(material + 16, 1, setParameter);

    const uint32_t geometry = db.library(ColladaDbWriter::GEOMETRIES, 1, 16);
    db.text(geometry, "box");
    // The mesh record begins with a layout flag and a pair that both layouts use differently,
    // followed by the primitive groups at 12 and the bounding box, six floats, at 20.
    const uint32_t mesh = db.array(1, 44);
    db.pointer(geometry + 12, mesh);
    const float box[6] = {0, 0, 0, 1, 1, 0};
    for (int i = 0; i < 6; ++i)
        db.f32(mesh + 20 + 4 * i, box[i]);
    // Writes the same four vertices in one of two ways: separate float arrays, or a single block
    // of quantised 16-bit values.
    if (!interleaved) {
        const uint32_t sources = db.array(2, 20);
        const uint32_t pos = chunked ? 0 : db.array(12, 4), tex = chunked ? 0 : db.array(8, 4);
        ByteWriter posBytes, texBytes;
        for (int v = 0; v < 4; ++v) {
            for (int k = 0; k < 3; ++k)
                posBytes.f32le(positions[v][k]);
            for (int k = 0; k < 2; ++k)
                texBytes.f32le(texcoords[v][k]);
        }
        db.u32(sources + 0, FloatType);
        db.u32(sources + 4, 3);
        // The count is in floats, not vertices: 4 * 3 = 12 for positions and 4 * 2 = 8 for texture
        // coordinates.
        db.u32(sources + 8, 12);
        db.container().pointer(sources + 12, bulk(pos, posBytes, ChunkOfBuffers));
        db.u32(sources + 20, FloatType);
        db.u32(sources + 24, 2);
        db.u32(sources + 28, 8);
        db.container().pointer(sources + 32, bulk(tex, texBytes, ChunkOfBuffers));
        db.counted(mesh + 4, 2, sources);
    } else {
        // A vertex takes three shorts of position and two of texture coordinates. That is 10
        // bytes, so the last two of the twelve are unused and the texture coordinates start at
        // byte 6.
        const uint32_t stride = 12;
        const uint32_t block = db.array(1, 44);
        const uint32_t offsets = db.array(2, 4), types = db.array(2, 4), counts = db.array(2, 4);
        const uint32_t quantisation = db.array(2, 4), records = db.array(2, 24);
        // These vertices are written in place through put16() and do not pass through bulk(), so
        // they stay in the data area even with chunked set.
        const uint32_t vertices = db.array(4, stride);
        db.u32(offsets, 0);
        db.u32(offsets + 4, 6);
        db.u32(types, ShortType);
        db.u32(types + 4, ShortType);
        db.u32(counts, 3);
        db.u32(counts + 4, 2);
        const float scales[2] = {positionScale, texcoordScale}, bases[2] = {positionOffset, texcoordOffset};
        // Each record has three scales followed by three offsets, 24 bytes in all. The texture
        // coordinates get three of each as well, although they have only two components.
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t k = 0; k < 3; ++k) {
                db.f32(records + 24 * c + 4 * k, scales[c]);
                db.f32(records + 24 * c + 12 + 4 * k, bases[c]);
            }
            db.pointer(quantisation + 4 * c, records + 24 * c);
        }
        for (int v = 0; v < 4; ++v) {
            for (int k = 0; k < 3; ++k)
                db.container().put16(vertices + stride * v + 2 * k,
                                     static_cast<uint16_t>(quantise(positions[v][k], positionScale, positionOffset)));
            for (int k = 0; k < 2; ++k)
                db.container().put16(vertices + stride * v + 6 + 2 * k,
                                     static_cast<uint16_t>(quantise(texcoords[v][k], texcoordScale, texcoordOffset)));
        }
        db.u32(block, stride);
        db.counted(block + 4, 2, offsets);
        db.counted(block + 12, 2, types);
        db.counted(block + 20, 2, counts);
        db.counted(block + 28, 2, quantisation);
        db.pointer(block + 36, vertices);
        // With the flag set to 1, the next two fields mean the vertex count and the interleaved
        // block. In the separate layout the same fields hold the number of sources and their
        // array.
        db.u32(mesh, 1);
        db.u32(mesh + 4, 4);
        db.pointer(mesh + 8, block);
    }
    const uint32_t group = db.array(1, 56);
    const uint32_t indexData = chunked ? 0 : db.array(6, 2, 2);
    ByteWriter indexBytes;
    for (int i = 0; i < 6; ++i)
        indexBytes.u16le(indices[i]);
    db.u32(group, 0);
    // All 18 slots are first marked as unused. The two slots that have a source are set
    // afterwards, and reversing that order would wipe them out.
    for (uint32_t s = 12; s < 30; ++s)
        db.u8(group + s, NoSource);
    db.u8(group + 12, 0); // position
    db.u8(group + 16, 1); // first texture coordinates
    // Lowest and highest vertex index used, then the number of indices: six indices for two
    // triangles over vertices 0 to 3.
    db.u32(group + 32, 0);
    db.u32(group + 36, 3);
    db.u32(group + 40, 6);
    db.container().pointer(group + 44, bulk(indexData, indexBytes, ChunkOfBuffers));
    db.counted(mesh + 12, 1, group);

    // Without a visual scene the node and its instance are written but unlisted.
    const uint32_t scene = visualScene ? db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16) : db.array(1, 16);
    db.text(scene, "scene");
    db.text(scene + 4, "Scene");
    const uint32_t node = db.array(1, 80);
    db.counted(scene + 8, 1, node);
    db.text(node, "n0");
    db.text(node + 4, "node0");
    // Position, rotation as a quaternion with w last, then scale, ten floats in a row from offset
    // 12.
    const float transform[10] = {1, 2, 3, 0, 0, 0, 1, 1, 1, 1};
    for (int i = 0; i < 10; ++i)
        db.f32(node + 12 + 4 * i, transform[i]);
    db.u32(node + 52, 1);
    const uint32_t entry = db.array(1, 8);
    const uint32_t instance = db.array(1, 24);
    // Only skinning changes what the node instances. With a morph alone, the entry still refers to
    // the box geometry directly.
    db.u32(entry, skinned ? InstanceController : InstanceGeometry);
    db.pointer(entry + 4, instance);
    db.text(instance + 4, skinned ? "#skin" : "#box");
    const uint32_t instanceMaterial = db.array(1, 60);
    db.text(instanceMaterial + 4, "#mat");
    db.u32(instanceMaterial + 8, 0);
    db.counted(instance + 12, 1, instanceMaterial);
    db.u32(instance + 20, 2);
    db.counted(node + 64, 1, entry);

    uint32_t skin = 0, influences = 0, morph = 0, morphTargets = 0;
    // Both controllers share one library, and its size has to be known before it is reserved. The
    // skin takes the first record when present, which pushes the morph to the second, 12 bytes
    // further on.
    const uint32_t controllers = (skinned ? 1 : 0) + (morphed ? 1 : 0);
    const uint32_t controller = controllers ? db.library(ColladaDbWriter::CONTROLLERS, controllers, 12) : 0;
    if (morphed) {
        const uint32_t record = controller + (skinned ? 12 : 0);
        db.u32(record, ControllerMorph);
        db.text(record + 4, "morph");
        morph = db.array(1, 32);
        db.pointer(record + 8, morph);
        db.text(morph, "#box");
        morphTargets = db.array(1, 4);
        const uint32_t weights = db.array(1, 4);
        db.u32(morphTargets, 0);
        db.f32(weights, 0.5f);
        db.counted(morph + 16, 1, morphTargets);
        db.pointer(morph + 28, weights);
    }
    if (skinned) {
        db.u32(controller, ControllerSkin);
        db.text(controller + 4, "skin");
        skin = db.array(1, 156);
        db.pointer(controller + 8, skin);
        const uint32_t matrices = db.array(2, 64);
        // Sets the diagonal of each 4 by 4 matrix: the floats lie 20 bytes apart, at 0, 20, 40 and
        // 60. The translation begins at byte 48, which is where the line below puts joint 1's x.
        for (uint32_t j = 0; j < 2; ++j)
            for (uint32_t k = 0; k < 4; ++k)
                db.f32(matrices + 64 * j + 20 * k, 1.0f);
        // Joint 1 stands one unit along x: its inverse bind matrix moves back by one.
        db.f32(matrices + 64 + 48, -1.0f);
        db.pointer(skin + 4, matrices);
        for (uint32_t k = 0; k < 4; ++k)
            db.f32(skin + 16 + 20 * k, 1.0f);
        db.text(skin + 112, "#box");
        db.u32(skin + 116, 2);
        const uint32_t names = db.array(2, 4);
        db.text(names, "j0");
        db.text(names + 4, "j1");
        db.pointer(skin + 120, names);
        // Four bytes of joint indices, of which two are used, then one float weight for each of
        // the two joints. Vertex 3 begins at 36, and its second weight lies at 36 + 4 + 4 = 44.
        const uint32_t recordSize = 4 + 4 * 2;
        influences = db.array(4, recordSize);
        for (uint32_t v = 0; v < 4; ++v) {
            for (uint32_t k = 0; k < 2; ++k) {
                db.u8(influences + recordSize * v + k, joints[v][k]);
                db.f32(influences + recordSize * v + 4 + 4 * k, weights[v][k]);
            }
        }
        db.pointer(skin + 128, influences);
        // One box per joint, minimum corner first, reaching half a unit from the origin on each
        // axis.
        const uint32_t boxes = db.array(2, 24);
        for (uint32_t j = 0; j < 2; ++j)
            for (uint32_t k = 0; k < 3; ++k) {
                db.f32(boxes + 24 * j + 4 * k, -0.5f);
                db.f32(boxes + 24 * j + 12 + 4 * k, 0.5f);
            }
        db.u32(skin + 140, 2);
        db.pointer(skin + 144, boxes);
        db.u8(skin + 152, 2);
        // The joints' nodes, found by their scope ids.
        const uint32_t children = db.array(2, 80);
        for (uint32_t j = 0; j < 2; ++j) {
            const std::string name = j ? "j1" : "j0";
            db.text(children + 80 * j, name);
            db.text(children + 80 * j + 8, name);
            db.f32(children + 80 * j + 12, j ? 1.0f : 0.0f);
            db.f32(children + 80 * j + 36, 1.0f);
            for (uint32_t k = 0; k < 3; ++k)
                db.f32(children + 80 * j + 40 + 4 * k, 1.0f);
            db.u32(children + 80 * j + 52, 1);
        }
        db.counted(node + 56, 2, children);
    }

    // Stay 0 when there is no animation, and are reported that way.
    uint32_t animation = 0, eventsTrack = 0, segment = 0, keyData = 0;
    if (animated) {
        // The built-in clips split the 2000 ms of the default key data in half. The fixture's own
        // whole clip is used only together with its own clip list.
        if (clips.empty())
            writeClips(db, {{"walk", 0, 1000}, {"run", 1000, 2000}}, {"all", 0, 2000});
        else
            writeClips(db, clips, wholeClip);

        if (animations.empty()) {
            animation = db.library(ColladaDbWriter::ANIMATIONS, 1, 32);
            db.text(animation, "n0-move");
            const uint32_t sampler = db.array(1, 28);
            // Fills the seven sampler fields in order, the same ones writeAnimations() writes
            // singly. Source 0 holds the times and source 1 the values.
            const uint32_t values[7] = {1, 4, 0, 0, FloatType, 3, 1}; // linear, milliseconds, input 0, float x3, output 1
            for (uint32_t k = 0; k < 7; ++k)
                db.u32(sampler + 4 * k, values[k]);
            db.counted(animation + 4, 1, sampler);
            const uint32_t channel = db.array(1, 16);
            db.text(channel + 4, "n0");
            db.u32(channel + 8, 1); // node position
            db.counted(animation + 12, 1, channel);
            const uint32_t defaults = db.array(1, 12), rest = db.array(3, 4);
            db.u32(defaults, 7);
            db.u32(defaults + 4, 3);
            db.pointer(defaults + 8, rest);
            // The defaults are 1, 2, 3, the same as the node's own position in the transform
            // above.
            for (uint32_t k = 0; k < 3; ++k)
                db.f32(rest + 4 * k, 1.0f + k);
            db.pointer(animation + 24, defaults);
            const uint32_t scaling = db.array(1, 12), scales = db.array(3, 4), offsets = db.array(3, 4);
            db.u32(scaling, 1); // 16-bit keys
            for (uint32_t k = 0; k < 3; ++k) {
                // A stored key k stands for k * 0.01 - 5, so 100 gives -4 and 600 gives 1.
                db.f32(scales + 4 * k, 0.01f);
                db.f32(offsets + 4 * k, -5.0f);
            }
            db.pointer(scaling + 4, scales);
            db.pointer(scaling + 8, offsets);
            db.pointer(animation + 28, scaling);
        }

        eventsTrack = writeEventsTrack(db, 4, {0, 500}, {{"step"}, {"land", "dust"}});

        if (animations.empty()) {
            // Embedded key data: source 0 the key times 0 and 2000 ms, source 1
            // the 16-bit values of both keys, each position counted from its field.
            const uint32_t timesAt = 4 + 8 * 2, valuesAt = timesAt + 4 * 2;
            // The whole block is 28 + 12 = 40 bytes: a 20-byte header, two 32-bit times, then six
            // 16-bit values.
            keyData = chunked ? 0 : db.array(1, valuesAt + 2 * 6);
            ByteWriter keyBytes;
            // Both stored positions come out as 12. The times start at 20 and are counted from
            // byte 8; the values start at 28 and are counted from byte 16.
            keyBytes.u32le(2).u32le(2).u32le(timesAt - 8).u32le(6).u32le(valuesAt - 16);
            keyBytes.u32le(0).u32le(2000);
            // The first key holds 100, 200, 300 and the second 400, 500, 600. After scaling, the
            // node goes from (-4, -3, -2) to (-1, 0, 1).
            for (uint32_t k = 0; k < 6; ++k)
                keyBytes.u16le(100 * (k + 1));
            const ResContainerWriter::Ref keys = bulk(keyData, keyBytes, ChunkOfKeys);
            const uint32_t vector = db.array(1, 8);
            segment = db.array(1, 24);
            db.u32(segment, 0);
            db.u32(segment + 4, 2000);
            db.u32(segment + 8, EmbeddedKeyData);
            db.container().pointer(segment + 20, keys);
            db.counted(vector, 1, segment);
            db.pointer(db.root() + 48, vector);
        } else {
            // Given animations replace the built-in one. Without segments they get one ending at
            // 2000. Here each segment's own flags decide where its key data goes, not the
            // fixture's chunked flag.
            const SAnimationOffsets written =
                segments.empty() ? writeAnimations(db, animations, 2000) : writeAnimations(db, animations, segments);
            animation = written.animations;
            segment = written.segment;
            keyData = written.keyData;
        }
    }

    const uint32_t sceneEntry = db.array(1, 8);
    const uint32_t sceneInstance = db.array(1, 12);
    db.u32(sceneEntry, InstanceVisualScene);
    db.pointer(sceneEntry + 4, sceneInstance);
    db.text(sceneInstance + 4, "#scene");
    if (visualScene)
        db.counted(db.root() + ColladaDbWriter::SCENE, 1, sceneEntry);
    // The list is positional and must follow the order of the fields in Offsets. Entries for parts
    // that were not written are 0, as are the index and built-in key data positions when those
    // went to chunks.
    if (at)
        *at = Offsets{effect,      material,        geometry,         mesh,          group,  indexData,
                      scene,       node,            instance,         instanceMaterial, skin, influences,
                      animation,   eventsTrack,     effectSampler,    materialSampler,  morph, morphTargets,
                      segment,     keyData};
    return db;
}

// Writes the library as 36-byte records in the order given and returns the first, so entry i is
// found 36 * i bytes further on. The eight bytes before the flag at 32 are not filled.
uint32_t writeCoronas(ColladaDbWriter& db, const std::vector<SCoronasEntry>& coronas) {
    const uint32_t count = static_cast<uint32_t>(coronas.size());
    const uint32_t first = db.library(ColladaDbWriter::CORONAS, count, 36);
    for (uint32_t i = 0; i < count; ++i) {
        const SCoronasEntry& c = coronas[i];
        const uint32_t at = first + 36 * i;
        db.text(at, c.id);
        db.text(at + 4, c.name);
        db.f32(at + 8, c.width);
        db.f32(at + 12, c.height);
        db.f32(at + 16, c.rotationFactor);
        db.f32(at + 20, c.rotationOffset);
        db.u8(at + 32, c.flag);
    }
    return first;
}

// Gives the node a single instance entry. The pair at node + 64 is overwritten, so entries listed
// there before are no longer reached.
uint32_t writeModularSkin(ColladaDbWriter& db, uint32_t node, const SModularSkinRecipe& recipe) {
    const uint32_t InstanceModularSkin = 13;
    const uint32_t entry = db.array(1, 8);
    const uint32_t instance = db.array(1, 24);
    db.u32(entry, InstanceModularSkin);
    db.pointer(entry + 4, instance);
    db.counted(node + 64, 1, entry);

    const uint32_t slots = static_cast<uint32_t>(recipe.categories.size());
    // The stored count leaves out the extra slots, although the array holds every category: five
    // categories with two extra slots store 3. The comparison guards the unsigned subtraction,
    // giving 0 when there are as many extra slots as categories or more.
    const uint32_t named = recipe.extraSlots < slots ? slots - recipe.extraSlots : 0;
    const uint32_t list = db.array(slots, 16);
    // A non-zero storedCount replaces the computed number, which lets a fixture store a count that
    // differs from the array's real length.
    db.counted(instance, recipe.storedCount ? recipe.storedCount : named, list);
    db.u32(instance + 8, recipe.extraSlots);
    db.u32(instance + 20, recipe.layer);
    for (uint32_t c = 0; c < slots; ++c) {
        const SModularSkinCategory& category = recipe.categories[c];
        const uint32_t at = list + 16 * c;
        db.text(at, category.name);
        db.text(at + 4, category.defaultModule);
        const uint32_t count = static_cast<uint32_t>(category.modules.size());
        const uint32_t modules = db.array(count, 8);
        db.counted(at + 8, count, modules);
        for (uint32_t m = 0; m < count; ++m) {
            // Each module has its own controller instance, laid out like the node instances above,
            // and its own copy of the recipe's material. The module entry points to it from its
            // second word.
            const uint32_t controller = db.array(1, 24);
            db.pointer(modules + 8 * m + 4, controller);
            db.text(controller + 4, category.modules[m]);
            const uint32_t material = db.array(1, 60);
            db.text(material + 4, recipe.material);
            db.u32(material + 8, recipe.materialIndex);
            db.counted(controller + 12, 1, material);
        }
    }
    return instance;
}

// Fills a node record the caller has already reserved; it must have the 80-byte layout used for
// scene nodes. The id also serves as the name, and the scale is set to 1 on each axis.
void writeCoronasNode(ColladaDbWriter& db, uint32_t node, const std::string& id, const float (&position)[3],
                      const std::vector<SCoronasInstance>& instances) {
    const uint32_t InstanceCoronas = 11;
    db.text(node, id);
    db.text(node + 4, id);
    for (uint32_t k = 0; k < 3; ++k) {
        db.f32(node + 12 + 4 * k, position[k]);
        db.f32(node + 40 + 4 * k, 1.0f);
    }
    db.f32(node + 36, 1.0f); // rotation (0, 0, 0, 1)
    db.u32(node + 52, 1);
    const uint32_t count = static_cast<uint32_t>(instances.size());
    // Without instances the node is complete, and its instance pair is left as it was.
    if (!count)
        return;
    const uint32_t entries = db.array(count, 8);
    for (uint32_t i = 0; i < count; ++i) {
        const SCoronasInstance& instance = instances[i];
        const uint32_t record = db.array(1, 24);
        db.u32(entries + 8 * i, InstanceCoronas);
        db.pointer(entries + 8 * i + 4, record);
        db.text(record + 4, instance.url);
        const uint32_t materials = static_cast<uint32_t>(instance.materials.size());
        // The url is already written by now, so an instance without materials still counts as an
        // entry and merely lacks a material list.
        if (!materials)
            continue;
        const uint32_t list = db.array(materials, 60);
        for (uint32_t m = 0; m < materials; ++m) {
            db.text(list + 60 * m + 4, instance.materials[m].url);
            db.u32(list + 60 * m + 8, static_cast<uint32_t>(instance.materials[m].index));
        }
        db.counted(record + 12, materials, list);
    }
    db.counted(node + 64, count, entries);
}

// Takes the bytes of each float from its bit pattern, lowest first, so the result is little-endian
// on any host. The count is in scalars, so the list should hold a multiple of components.
SGeometrySource SGeometrySource::floats(uint32_t components, const std::vector<float>& values) {
    SGeometrySource source;
    source.valueType = FloatType;
    source.components = components;
    source.valueCount = static_cast<uint32_t>(values.size());
    for (float value : values) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        for (int b = 0; b < 4; ++b)
            source.bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    return source;
}

// One byte per scalar, so the bytes are taken over as they are and their number is also the value
// count.
SGeometrySource SGeometrySource::unsignedBytes(uint32_t components, const std::vector<uint8_t>& values) {
    SGeometrySource source;
    source.valueType = 1;
    source.components = components;
    source.valueCount = static_cast<uint32_t>(values.size());
    source.bytes = values;
    return source;
}

// Writes any number of meshes in the separate-array layout. When groupsAt is given, it receives
// the position of each geometry's group array, appended after whatever it already holds.
void writeGeometries(ColladaDbWriter& db, const std::vector<SGeometryShape>& geometries, std::vector<uint32_t>* groupsAt) {
    const uint32_t count = static_cast<uint32_t>(geometries.size());
    const uint32_t first = db.library(ColladaDbWriter::GEOMETRIES, count, 16);
    for (uint32_t g = 0; g < count; ++g) {
        const SGeometryShape& shape = geometries[g];
        const uint32_t geometry = first + 16 * g;
        db.text(geometry, shape.id);
        const uint32_t mesh = db.array(1, 44);
        db.pointer(geometry + 12, mesh);
        for (int i = 0; i < 6; ++i)
            db.f32(mesh + 20 + 4 * i, shape.box[i]);
        const uint32_t sourceCount = static_cast<uint32_t>(shape.sources.size());
        if (sourceCount) {
            const uint32_t sources = db.array(sourceCount, 20);
            for (uint32_t i = 0; i < sourceCount; ++i) {
                const SGeometrySource& source = shape.sources[i];
                const uint32_t at = sources + 20 * i;
                db.u32(at, source.valueType);
                db.u32(at + 4, source.components);
                db.u32(at + 8, source.valueCount);
                // A source without bytes keeps its type and counts but gets no data pointer.
                if (!source.bytes.empty()) {
                    const uint32_t values = db.array(static_cast<uint32_t>(source.bytes.size()), 1, 4);
                    for (uint32_t b = 0; b < source.bytes.size(); ++b)
                        db.u8(values + b, source.bytes[b]);
                    db.pointer(at + 12, values);
                }
            }
            db.counted(mesh + 4, sourceCount, sources);
        }
        const uint32_t groupCount = static_cast<uint32_t>(shape.groups.size());
        // A 0 is still appended for a geometry without groups, so that entry g goes on matching
        // geometry g when groupsAt starts out empty.
        if (!groupCount) {
            if (groupsAt)
                groupsAt->push_back(0);
            continue;
        }
        const uint32_t groups = db.array(groupCount, 56);
        if (groupsAt)
            groupsAt->push_back(groups);
        for (uint32_t k = 0; k < groupCount; ++k) {
            const SGeometryGroup& group = shape.groups[k];
            const uint32_t at = groups + 56 * k;
            db.u32(at, group.primitive);
            for (uint32_t s = 0; s < SGeometryGroup::SLOTS; ++s)
                db.u8(at + 12 + s, static_cast<uint8_t>(group.sources[s]));
            // The range and the count are written before the empty check, so a group without
            // indices still carries them.
            db.u32(at + 32, group.lowest);
            db.u32(at + 36, group.highest);
            const uint32_t indexCount = static_cast<uint32_t>(group.indices.size());
            db.u32(at + 40, indexCount);
            if (!indexCount)
                continue;
            // The declared highest index picks the width, not the indices themselves: 65535 still
            // fits in two bytes, 65536 needs four. The value must cover the real indices, since
            // 70000 in a narrow group would be stored as 4464.
            const bool wide = group.highest >= 65536;
            const uint32_t data = db.array(indexCount, wide ? 4 : 2, wide ? 4 : 2);
            for (uint32_t i = 0; i < indexCount; ++i) {
                if (wide)
                    db.u32(data + 4 * i, group.indices[i]);
                else
                    db.container().put16(data + 2 * i, static_cast<uint16_t>(group.indices[i]));
            }
            db.pointer(at + 44, data);
        }
        db.counted(mesh + 12, groupCount, groups);
    }
}

// Vertex-input lists: entries of 12 bytes (technique name, pass count and
// passes), passes of 12 (4 unused bytes, pair count and pairs), pairs of
// two bytes.
void writeVertexInputs(ColladaDbWriter& db, uint32_t instanceMaterial, VertexInputFamily family,
                       const std::vector<SVertexInputEntry>& entries) {
    // As with library(), the enumerator is the byte offset of a count and pointer pair, here
    // inside the instance material. Empty lists write nothing at any level, while an entry without
    // passes still keeps its technique name.
    const uint32_t entryCount = static_cast<uint32_t>(entries.size());
    if (!entryCount)
        return;
    const uint32_t first = db.array(entryCount, 12);
    for (uint32_t e = 0; e < entryCount; ++e) {
        const SVertexInputEntry& entry = entries[e];
        const uint32_t at = first + 12 * e;
        db.text(at, entry.technique);
        const uint32_t passCount = static_cast<uint32_t>(entry.passes.size());
        if (!passCount)
            continue;
        const uint32_t passes = db.array(passCount, 12);
        for (uint32_t k = 0; k < passCount; ++k) {
            const std::vector<std::pair<uint8_t, uint8_t>>& pairs = entry.passes[k].pairs;
            const uint32_t pairCount = static_cast<uint32_t>(pairs.size());
            if (!pairCount)
                continue;
            // Alignment 1 is enough because the pairs are read as single bytes.
            const uint32_t data = db.array(pairCount, 2, 1);
            for (uint32_t i = 0; i < pairCount; ++i) {
                db.u8(data + 2 * i, pairs[i].first);
                db.u8(data + 2 * i + 1, pairs[i].second);
            }
            db.counted(passes + 12 * k + 4, pairCount, data);
        }
        db.counted(at + 4, passCount, passes);
    }
    db.counted(instanceMaterial + family, entryCount, first);
}

} // namespace kvwriters

// Effects and materials.
namespace kvwriters {

namespace {

// Sizes of the records in the effect and material libraries; SStaticSceneFixture::write() uses the
// same sizes as plain numbers, so the two must change together.
const uint32_t EffectSize = 116, TechniqueSize = 12, NewParamSize = 24, SetParamSize = 24, MaterialSize = 36;
const uint32_t BindSize = 12;
const uint32_t GlPassSize = 116, NullPassSize = 224;
// The null pass keeps the GL ES 2 pass's render-state fields this much later.
const uint32_t NullStateShift = 112;
// Offsets of the null and GL ES 2 blocks inside an effect record.
const uint32_t ProfileOffsets[2] = {8, 32};

void putLE32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int b = 0; b < 4; ++b)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// Render-state fields at their GL ES 2 offsets, shifted for the null pass.
void writeRenderState(ColladaDbWriter& db, uint32_t pass, uint32_t shift, const SEffectRenderState& s) {
    const uint32_t at = pass + shift;
    // The source factor takes the low four bits and the destination the high four, so source 4 and
    // destination 5 give 0x54.
    db.u8(at + 28, (s.blendSource & 0xF) | (s.blendDestination & 0xF) << 4);
    db.u8(at + 30, s.stencilReference);
    db.u8(at + 31, s.stencilMask);
    // Multi-bit fields are masked so that a large value cannot spill into its neighbour, and
    // widened to unsigned first so that a shift up to bit 30 is well defined. Cull face 1 alone
    // gives 0x40000000.
    const uint32_t a = uint32_t(s.blendEquation & 7) << 12 | uint32_t(s.stencilFunction & 7) << 18 |
                       uint32_t(s.stencilFail & 7) << 21 | uint32_t(s.stencilDepthFail & 7) << 24 |
                       uint32_t(s.stencilDepthPass & 7) << 27 | uint32_t(s.cullFace & 3) << 30;
    // The on/off states are shifted without a mask and rely on being 0 or 1. Depth test and depth
    // write together give 0x00C00000.
    const uint32_t b = uint32_t(s.depthFunction & 7) << 12 | uint32_t(s.polygonModeFront & 3) << 15 |
                       uint32_t(s.polygonModeBack & 3) << 17 | uint32_t(s.blend) << 19 | uint32_t(s.cull) << 20 |
                       uint32_t(s.frontFace & 1) << 21 | uint32_t(s.depthTest) << 22 | uint32_t(s.depthWrite) << 23 |
                       uint32_t(s.offsetFill) << 25 | uint32_t(s.offsetLine) << 26 | uint32_t(s.offsetPoint) << 27 |
                       uint32_t(s.alphaToCoverage) << 28 | uint32_t(s.sampleCoverage) << 29 |
                       uint32_t(s.sampleCoverageInvert) << 30;
    db.u32(at + 36, a);
    db.u32(at + 40, b);
    db.u32(at + 44, s.stencilTest ? 1 : 0);
    db.u32(at + 48, s.blendColor);
    db.f32(at + 68, s.lineWidth);
    db.f32(at + 72, s.pointSize);
    db.f32(at + 76, s.offsetFactor);
    db.f32(at + 80, s.offsetUnits);
    db.f32(at + 84, s.sampleCoverageValue);
}

// Both drivers use 12-byte records with the value at 8 but differ before that: GL ES 2 has a
// uniform name and then kind and stage, the null driver a 16-bit uniform type with kind and stage
// right behind it.
void writeBinds(ColladaDbWriter& db, uint32_t at, bool gl, const std::vector<SEffectBind>& binds) {
    if (binds.empty())
        return;
    const uint32_t count = static_cast<uint32_t>(binds.size());
    const uint32_t first = db.array(count, BindSize);
    for (uint32_t k = 0; k < count; ++k) {
        const SEffectBind& bind = binds[k];
        const uint32_t record = first + BindSize * k;
        if (gl) {
            db.text(record, bind.uniform);
            db.u8(record + 4, bind.kind);
            db.u8(record + 5, bind.stage);
        } else {
            db.container().put16(record, bind.uniformType);
            db.u8(record + 2, bind.kind);
            db.u8(record + 3, bind.stage);
        }
        // The kind decides how offset 8 is to be read: a global's name as text, or the index of a
        // parameter in the profile's list.
        if (bind.kind == SEffectBind::GLOBAL)
            db.text(record + 8, bind.global);
        else
            db.u32(record + 8, static_cast<uint32_t>(bind.parameter));
    }
    db.counted(at, count, first);
}

void writePasses(ColladaDbWriter& db, uint32_t technique, bool gl, const std::vector<SEffectPass>& passes) {
    if (passes.empty())
        return;
    const uint32_t size = gl ? GlPassSize : NullPassSize;
    const uint32_t count = static_cast<uint32_t>(passes.size());
    const uint32_t first = db.array(count, size);
    for (uint32_t p = 0; p < count; ++p) {
        const SEffectPass& pass = passes[p];
        const uint32_t at = first + size * p;
        if (gl) {
            // Shader names and defines exist only in the GL ES 2 record. Empty ones are skipped,
            // so their fields hold no text.
            const std::string* texts[4] = {&pass.vertexShader, &pass.vertexDefines, &pass.fragmentShader,
                                           &pass.fragmentDefines};
            const uint32_t fields[4] = {4, 12, 16, 24};
            for (int t = 0; t < 4; ++t)
                if (!texts[t]->empty())
                    db.text(at + fields[t], *texts[t]);
        }
        writeRenderState(db, at, gl ? 0 : NullStateShift, pass.state);
        // The bind pair fills the last eight bytes of either record. It does not follow the
        // render-state shift: 108 + 112 would be 220, not 216.
        writeBinds(db, gl ? at + 108 : at + 216, gl, pass.binds);
    }
    db.counted(technique + 4, count, first);
}

// Fills one driver's block, with techniques at 0 and parameters at 8. Parameter order matters,
// because binds refer to parameters by index.
void writeProfile(ColladaDbWriter& db, uint32_t block, bool gl, const SEffectProfile& profile) {
    const uint32_t techniques = static_cast<uint32_t>(profile.techniques.size());
    if (techniques) {
        const uint32_t first = db.array(techniques, TechniqueSize);
        for (uint32_t t = 0; t < techniques; ++t) {
            db.text(first + TechniqueSize * t, profile.techniques[t].name);
            writePasses(db, first + TechniqueSize * t, gl, profile.techniques[t].passes);
        }
        db.counted(block, techniques, first);
    }
    const uint32_t parameters = static_cast<uint32_t>(profile.parameters.size());
    if (parameters) {
        const uint32_t first = db.array(parameters, NewParamSize);
        for (uint32_t k = 0; k < parameters; ++k) {
            const SEffectParameter& parameter = profile.parameters[k];
            const uint32_t at = first + NewParamSize * k;
            db.text(at, parameter.name);
            db.u32(at + 4, parameter.value.type);
            db.u32(at + 8, parameter.shaderParameterType);
            db.u32(at + 12, parameter.dimensions);
            // The four words above take up the first 16 bytes of the record, and this call adds
            // the two pointers behind them.
            writeParameterValue(db, at, parameter.value);
        }
        db.counted(block + 8, parameters, first);
    }
}

} // namespace

// Bytes per element, looked up by type number, so the table must stay in the order of the type
// values. Types with no fixed element size, such as samplers and texts, give 0.
uint32_t SParameterValue::elementSize(uint32_t type) {
    static const uint32_t Sizes[] = {4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64};
    if (type < sizeof(Sizes) / sizeof(Sizes[0]))
        return Sizes[type];
    return type == COLOR ? 4 : type == COLORF ? 16 : 0;
}

SParameterValue SParameterValue::floats(uint32_t type, const std::vector<float>& values) {
    SParameterValue v;
    v.type = type;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putLE32(v.bytes, bits);
    }
    const uint32_t size = elementSize(type);
    // Counts whole elements: four floats of a 16-byte type make one, and five floats still make
    // one. A type of size 0 gives a count of 0 and avoids the division.
    v.count = size ? static_cast<uint32_t>(v.bytes.size() / size) : 0;
    return v;
}

// Works like floats(), with each integer stored by its two's complement bits.
SParameterValue SParameterValue::ints(uint32_t type, const std::vector<int32_t>& values) {
    SParameterValue v;
    v.type = type;
    for (int32_t i : values)
        putLE32(v.bytes, static_cast<uint32_t>(i));
    const uint32_t size = elementSize(type);
    v.count = size ? static_cast<uint32_t>(v.bytes.size() / size) : 0;
    return v;
}

// Each colour is one packed 32-bit word, so the count is simply the number of words.
SParameterValue SParameterValue::colors(const std::vector<uint32_t>& values) {
    SParameterValue v;
    v.type = COLOR;
    for (uint32_t c : values)
        putLE32(v.bytes, c);
    v.count = static_cast<uint32_t>(values.size());
    return v;
}

// Keeps the image indices in a list of their own and leaves the bytes empty; writeParameterValue()
// picks the list by type, so the type passed must be one of the samplers.
SParameterValue SParameterValue::samplers(uint32_t type, const std::vector<int32_t>& imageIndices) {
    SParameterValue v;
    v.type = type;
    v.images = imageIndices;
    v.count = static_cast<uint32_t>(imageIndices.size());
    return v;
}

SParameterValue SParameterValue::lights(uint32_t type, const std::vector<std::string>& urls) {
    SParameterValue v;
    v.type = type;
    v.texts = urls;
    v.count = static_cast<uint32_t>(urls.size());
    return v;
}

// Holds a single name, hence the fixed count of 1.
SParameterValue SParameterValue::techniqueName(const std::string& name) {
    SParameterValue v;
    v.type = TECHNIQUE;
    v.technique = name;
    v.count = 1;
    return v;
}

// Fills the two pointers that effect parameters and material set parameters have in common: 16 to
// a separate count word, 20 to data whose shape depends on the type. The result is the position of
// that data, or 0 if there is none; the count is written even then.
uint32_t writeParameterValue(ColladaDbWriter& db, uint32_t record, const SParameterValue& value) {
    const uint32_t count = db.array(1, 4);
    db.u32(count, value.count);
    db.pointer(record + 16, count);
    if (value.type == SParameterValue::TECHNIQUE) {
        const uint32_t technique = db.array(1, 8);
        db.text(technique + 4, value.technique);
        db.pointer(record + 20, technique);
        return technique;
    }
    // A range test, so the sampler types must have consecutive numbers.
    if (value.type >= SParameterValue::SAMPLER2D && value.type <= SParameterValue::SAMPLERRECT) {
        const uint32_t n = static_cast<uint32_t>(value.images.size());
        if (!n)
            return 0;
        // The record points to an array of pointers, each leading to one image index. The indices
        // are what is returned, so a caller can change an image without following the pointers.
        const uint32_t pointers = db.array(n, 4), samplers = db.array(n, 4);
        for (uint32_t k = 0; k < n; ++k) {
            db.u32(samplers + 4 * k, static_cast<uint32_t>(value.images[k]));
            db.pointer(pointers + 4 * k, samplers + 4 * k);
        }
        db.pointer(record + 20, pointers);
        return samplers;
    }
    if (value.type == SParameterValue::LIGHT || value.type == SParameterValue::URL) {
        const uint32_t n = static_cast<uint32_t>(value.texts.size());
        if (!n)
            return 0;
        // Texts need only one level: the array's elements are themselves pointers to the strings.
        const uint32_t pointers = db.array(n, 4);
        for (uint32_t k = 0; k < n; ++k)
            db.text(pointers + 4 * k, value.texts[k]);
        db.pointer(record + 20, pointers);
        return pointers;
    }
    if (value.bytes.empty())
        return 0;
    // Plain values are copied as one run of bytes. Alignment 4 is asked for because the elements
    // are 32-bit words even though the array is reserved by the byte.
    const uint32_t data = db.array(static_cast<uint32_t>(value.bytes.size()), 1, 4);
    for (uint32_t b = 0; b < value.bytes.size(); ++b)
        db.u8(data + b, value.bytes[b]);
    db.pointer(record + 20, data);
    return data;
}

uint32_t writeEffects(ColladaDbWriter& db, const std::vector<SEffectDescription>& effects) {
    const uint32_t count = static_cast<uint32_t>(effects.size());
    const uint32_t first = db.library(ColladaDbWriter::EFFECTS, count, EffectSize);
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t at = first + EffectSize * e;
        db.text(at, effects[e].id);
        // Both driver blocks are visited for each effect. An empty profile leaves its block
        // unwritten.
        for (uint32_t p = 0; p < 2; ++p)
            writeProfile(db, at + ProfileOffsets[p], p == SEffectDescription::GLES2, effects[e].profiles[p]);
    }
    return first;
}

uint32_t writeMaterials(ColladaDbWriter& db, const std::vector<SMaterialDescription>& materials) {
    const uint32_t count = static_cast<uint32_t>(materials.size());
    const uint32_t first = db.library(ColladaDbWriter::MATERIALS, count, MaterialSize);
    for (uint32_t m = 0; m < count; ++m) {
        const SMaterialDescription& material = materials[m];
        const uint32_t at = first + MaterialSize * m;
        db.text(at, material.id);
        // File and url are optional and written only when present; the effect index is stored
        // regardless.
        if (!material.effectFile.empty())
            db.text(at + 8, material.effectFile);
        if (!material.effectUrl.empty())
            db.text(at + 12, material.effectUrl);
        db.u32(at + 24, static_cast<uint32_t>(material.effectIndex));
        const uint32_t parameters = static_cast<uint32_t>(material.setParameters.size());
        if (!parameters)
            continue;
        const uint32_t params = db.array(parameters, SetParamSize);
        for (uint32_t k = 0; k < parameters; ++k) {
            const SMaterialSetParameter& parameter = material.setParameters[k];
            const uint32_t record = params + SetParamSize * k;
            db.text(record, parameter.name);
            if (!parameter.secondName.empty())
                db.text(record + 4, parameter.secondName);
            // The second name takes offset 4 in this record, which moves the type to 8. The value
            // pointers stay at 16 and 20, so the same value writer serves both kinds of parameter.
            db.u32(record + 8, parameter.value.type);
            writeParameterValue(db, record, parameter.value);
        }
        db.counted(at + 16, parameters, params);
    }
    return first;
}

// Two techniques per profile; the GL ES 2 passes name "test.vsh" and
// "test.fsh" and bind "uColor" to the colour parameter.
ColladaDbWriter effectSample() {
    SEffectDescription fx;
    fx.id = "fx";
    // Both drivers get the same techniques and parameter, but only the GL ES 2 passes have shaders
    // and binds.
    for (int p = 0; p < 2; ++p) {
        SEffectPass solid, lines;
        if (p == SEffectDescription::GLES2) {
            solid.vertexShader = lines.vertexShader = "test.vsh";
            solid.fragmentShader = lines.fragmentShader = "test.fsh";
            SEffectBind bind;
            bind.uniform = "uColor";
            // Index 0 is "color", the only parameter in the profile's list.
            bind.parameter = 0;
            solid.binds = lines.binds = {bind};
        }
        // The second technique differs from the first only in its polygon mode, set alike for
        // front and back faces.
        lines.state.polygonModeFront = lines.state.polygonModeBack = 1;
        SEffectParameter color;
        color.name = "color";
        color.value = SParameterValue::floats(SParameterValue::FLOAT4, {1, 1, 1, 1});
        fx.profiles[p].techniques = {{"default", {solid}}, {"wireframe", {lines}}};
        fx.profiles[p].parameters = {color};
    }
    SMaterialDescription material;
    material.id = "mat";
    material.effectUrl = "#fx";
    // The material overrides the effect's white with red and names the second technique, so a
    // reader that ignores either setting shows a visible difference.
    material.setParameters = {{"color", "", SParameterValue::floats(SParameterValue::FLOAT4, {1, 0, 0, 1})},
                              {"technique", "", SParameterValue::techniqueName("wireframe")}};
    ColladaDbWriter db;
    writeEffects(db, {fx});
    writeMaterials(db, {material});
    return db;
}

} // namespace kvwriters
