/*
 * Supplies particle systems with animated values through untyped handles. bind keeps a track for a
 * slot and returns its address, and fetchKeyData finds the key data and returns the address of the
 * member that holds it. getLength and getValue take both handles back and read the track through
 * an accessor. The handles point into this object, so they are valid only while it lives.
 */
#include "quarn/collada/particles/CParticleAnimations.h"

#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/core/SColor.h"

#include <algorithm>
#include <cstring>

namespace quarn {
namespace collada {

namespace {

// The largest value a track of these slots writes (four floats of colour,
// five of a texture transform).
const u32 MaxValueSize = 32;

// Rounds to the nearest byte and clamps: 0.5 gives 127.5 + 0.5 = 128, 1.0 reaches 255.5 and gives
// 255, and negative values give 0.
u32 toByte(f32 value) {
    const f32 scaled = value * 255.0f + 0.5f;
    return scaled <= 0.0f ? 0u : scaled >= 255.0f ? 255u : static_cast<u32>(scaled);
}

} // namespace

// Drops the earlier key data and block, then loads those for the start of the first clip. The
// result is never null: if nothing is found it points to an empty record. m_block is kept as a
// member because the key data is taken from it.
const void* CParticleAnimations::fetchKeyData(const CColladaDatabase& database) {
    m_keyData = db::SKeyDataRecord();
    m_block.reset();
    const CDatabaseImage* image = database.getDatabaseImage();
    if (!image)
        return &m_keyData;
    const SRecordArray clips = database.getAnimationClipLibrary();
    SAnimationBlockSearchKey key;
    key.database = database;
    if (clips.count > 0)
        static_cast<SRecord&>(key.clip) = clips[0];
    else
        key.clip = image->getWholeRangeClip();
    // The clip's start, raised to 0 and then held to its end: a clip from -100 to 2000 is read at
    // 0, one from 500 to 2000 at 500.
    key.time = std::min(std::max(key.clip.start(), 0), key.clip.end());
    if (CAnimationStreamingManager* manager = CAnimationStreamingManager::getInstance()) {
        manager->getAnimationBlock(key, m_block);
        if (m_block)
            m_keyData = m_block->getKeyData();
    } else {
        // Without a streaming manager only embedded data can be read.
        const db::SSegmentRecord segment = database.getAnimationSegment(key.time);
        if (segment)
            m_keyData = segment.embeddedData();
    }
    return &m_keyData;
}

// Returns null for a slot out of range, an empty animation, an unknown track or a value too large
// for the buffer in getValue. Binding a slot again overwrites its entry, so a handle returned
// earlier then reads the new track.
const void* CParticleAnimations::bind(E_SLOT slot, const db::SAnimationRecord& animation) {
    if (slot >= ES_COUNT || !animation)
        return 0;
    const IAnimationTrackEx* track = CColladaDatabase::getAnimationTrackEx(animation);
    if (!track || track->getValueSize() > MaxValueSize)
        return 0;
    STrack& kept = m_tracks[slot];
    kept.record = animation;
    kept.track = track;
    kept.slot = slot;
    return &kept;
}

s32 CParticleAnimations::getLength(const void* animation, const void* keyData, s32 channel) const {
    const STrack* track = static_cast<const STrack*>(animation);
    if (!track || !track->track || !keyData)
        return 0;
    const SAnimationAccessor accessor(track->record, track->track, *static_cast<const db::SKeyDataRecord*>(keyData));
    return accessor.isValid() ? accessor.getLength(channel) : 0;
}

// Leaves out untouched on any failure, so the caller should fill in a default beforehand. On
// success it writes one colour, 20 bytes for a texture transform, or 4 bytes for the other slots.
void CParticleAnimations::getValue(const void* animation, const void* keyData, s32 timeMs, void* out, s32& hint,
                                   bool interpolate) const {
    const STrack* track = static_cast<const STrack*>(animation);
    if (!track || !track->track || !keyData || !out)
        return;
    const SAnimationAccessor accessor(track->record, track->track, *static_cast<const db::SKeyDataRecord*>(keyData));
    if (!accessor.isValid())
        return;
    u8 value[MaxValueSize] = {};
    accessor.getValue(timeMs, value, hint, interpolate);
    const u32 size = track->track->getValueSize();
    switch (track->slot) {
    case ES_COLOR: {
        video::SColor colour(255, 255, 255, 255);
        if (size == 4) {
            std::memcpy(&colour, value, 4);
        } else if (size == 12 || size == 16) {
            // Three floats fill only red, green and blue; alpha keeps its 1 and becomes 255.
            f32 c[4] = {1, 1, 1, 1};
            std::memcpy(c, value, size);
            colour = video::SColor(toByte(c[0]), toByte(c[1]), toByte(c[2]), toByte(c[3]));
        } else {
            return;
        }
        std::memcpy(out, &colour, sizeof(colour));
        return;
    }
    case ES_TEXTURE_TRANSFORM:
        // Only the exact size is copied, since out has room for just that much; a track of another
        // size writes nothing.
        if (size == 20)
            std::memcpy(out, value, 20);
        return;
    default:
        if (size == 4)
            std::memcpy(out, value, 4);
        return;
    }
}

} // namespace collada
} // namespace quarn
