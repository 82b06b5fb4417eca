#pragma once

#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/collada/animation/keySearch.h"
#include "quarn/collada/database/databaseRecords.h"

namespace quarn {
namespace collada {

class CApplicatorInfo;

// One animation read at one time: its records, the key-data block that
// covers the time and, optionally, a key cache shared by animations that
// have the same key times. Built on the stack for an evaluation and never
// kept beyond the block. Construction resolves sampler 0's sources once and
// bounds them by the track's key layout (the usable key count is the lesser
// of the key times and the values that hold whole keys), so the tracks read
// without checks; an accessor whose sources, offsets or scales do not fit
// is not valid, and evaluations through it do nothing.
class SAnimationAccessor {
public:
    struct SKeyCache {
        f32 ratio = 0.0f;
        s32 time = 0;
        s32 key = 0;
        bool result = false;
        // When false the cache is never read or written.
        bool enabled = false;
    };

    // A source of the key-data block: elements, and their count.
    struct SSource {
        const u8* data = 0;
        s32 count = 0;
    };

    SAnimationAccessor(const db::SAnimationRecord& animation, const IAnimationTrackEx* track,
                       const db::SKeyDataRecord& data, SKeyCache* cache = 0);

    bool isValid() const { return m_valid; }

    const db::SAnimationRecord& getAnimation() const { return m_animation; }
    const db::SKeyDataRecord& getData() const { return m_data; }
    // Channel 0's target id.
    const char* getTarget() const;
    u32 getType(s32 channel) const;
    db::SChannelRecord getChannel(s32 channel) const;
    s32 getChannelsCount() const;

    // Sampler s's key values and key times; sampler 0's as bounded above,
    // another's bounded by one element per key. Empty when unreadable.
    SSource getOutput(s32 sampler) const;
    SSource getKeyTime(s32 sampler) const;
    // Key k of sampler s in milliseconds (frames times the double
    // 33.333332, truncated); 0 for an unreadable key.
    s32 getKeyTime(s32 sampler, s32 key) const;
    s32 getStart(s32 sampler) const { return getKeyTime(sampler, 0); }
    s32 getEnd(s32 sampler) const { return getKeyTime(sampler, getKeyTime(sampler).count - 1); }
    s32 getLength(s32 sampler) const { return getEnd(sampler) - getStart(sampler); }
    s32 getTimeInternalType(s32 sampler) const;
    s32 getInterpolationType(s32 sampler) const;

    // The default value's bytes (sized by the track's layout), or null.
    bool hasDefaultValue() const { return m_defaultValue != 0; }
    const u8* getDefaultValue() const { return m_defaultValue; }
    // The offsets and scales, one float per key component; null for float keys.
    const u8* getOffsets() const { return m_offsets; }
    const u8* getScales() const { return m_scales; }
    u32 getOffsetScaleType() const { return m_animation.keyFormat(); }
    const IAnimationTrackEx* getAnimator() const { return m_track; }

    // Sampler 0's values, key after key: what the tracks read.
    const u8* values() const { return m_values; }
    s32 keyCount() const { return m_keyCount; }

    // Evaluation through the track; nothing happens for an invalid accessor.
    void getValue(s32 time, void* out, s32& hint, bool interpolate) const {
        if (m_valid)
            m_track->getValue(*this, time, out, hint, interpolate);
    }
    void getValue(s32 referenceTime, s32 time, void* out, s32& hint, bool interpolate) const;
    void applyValue(s32 time, void* target, s32& hint, bool interpolate) const {
        applyValue(time, target, 0, hint, interpolate);
    }
    void applyValue(s32 time, void* target, const CApplicatorInfo* info, s32& hint, bool interpolate) const {
        if (m_valid)
            m_track->applyValue(*this, time, target, info, hint, interpolate);
    }
    void applyValue(s32 referenceTime, s32 time, void* target, s32& hint, bool interpolate) const;
    void applyValue(s32 referenceTime, s32 time, void* target, const CApplicatorInfo* info, s32& hint,
                    bool interpolate) const;

    // Key searches over sampler s's input (or the source given), in sampler
    // 0's time format, through the cache when it is enabled. True: between
    // key and key + 1 with interpolation, ratio set; false: key's value.
    // An unrecognised time format searches nothing (key and ratio kept).
    bool findKeyFrameNo(s32 sampler, s32 time, s32& key, f32& ratio) const;
    bool findKeyFrameNo(s32 sampler, s32 time, s32& key) const;
    bool findKeyFrameNo(s32 sampler, s32 time, s32& key, s32& hint) const;
    bool findKeyFrameNo(s32 sampler, s32 time, s32& key, f32& ratio, s32& hint) const;
    bool findKeyFrameNo(s32 sampler, const SSource& times, s32 time, s32& key, f32& ratio) const;
    bool findKeyFrameNo(s32 sampler, const SSource& times, s32 time, s32& key) const;
    bool findKeyFrameNo(s32 sampler, const SSource& times, s32 time, s32& key, s32& hint) const;
    bool findKeyFrameNo(s32 sampler, const SSource& times, s32 time, s32& key, f32& ratio, s32& hint) const;

    // Sampler 0's search with ratio and hint: the path of every time-based
    // track evaluation, inline for millisecond keys without a cache.
    __attribute__((always_inline)) bool findKeyFrameNoFast(s32 time, s32& key, f32& ratio, s32& hint) const {
        if (m_cache || m_times.count <= 0 || m_timeFormat != 4) {
            // Copies, so that the caller's key and ratio can stay in registers.
            s32 k = key;
            f32 r = ratio;
            const bool between = search(0, m_times, time, k, &r, &hint);
            key = k;
            ratio = r;
            return between;
        }
        return keysearch::findKeyFrameNoEx<s32, 1000>(m_times.data, m_times.count, time, m_interpolation != 0, key,
                                                      &ratio, &hint);
    }

private:
    bool search(s32 sampler, const SSource& times, s32 time, s32& key, f32* ratio, const s32* hint) const;
    db::SSamplerRecord sampler(s32 index) const;
    SSource source(s32 index, u32 elementSize, s32 limit) const;

    // What every evaluation reads comes first, within one cache line.
    const IAnimationTrackEx* m_track;
    SKeyCache* m_cache;
    SSource m_times;
    const u8* m_values;
    s32 m_keyCount;
    s32 m_timeFormat;
    s32 m_interpolation;
    bool m_valid;
    const u8* m_offsets;
    const u8* m_scales;
    const u8* m_defaultValue;
    db::SAnimationRecord m_animation;
    db::SKeyDataRecord m_data;
};

} // namespace collada
} // namespace quarn
