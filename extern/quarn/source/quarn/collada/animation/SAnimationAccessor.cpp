/*
 * Gives a track bounded access to one animation's keys: their times, values, default value and
 * quantisation. The constructor resolves sampler 0 once and sets m_valid as its last step;
 * getValue() and applyValue() do nothing without it and otherwise hand over to the track. The key
 * searches end in search(), apart from sampler 0 with ratio and hint, which takes
 * findKeyFrameNoFast(). A key cache that other animations may share can answer a repeated time
 * without a search.
 */
#include "quarn/collada/animation/SAnimationAccessor.h"

#include "quarn/collada/animation/CAnimationTrackEx.h"

#include <algorithm>

namespace quarn {
namespace collada {

namespace {

enum E_TIME_FORMAT { ETF_FRAMES_8 = 1, ETF_FRAMES_16 = 3, ETF_MILLISECONDS = 4 };

// Element index of an array of records of type T, or an empty record.
template <class T>
T element(const SRecordArray& array, s32 index) {
    T r;
    // The sign is tested before the cast, since -1 as u32 would be 4294967295. An index out of
    // range leaves the record empty, which callers test for.
    if (index >= 0 && u32(index) < array.count)
        static_cast<SRecord&>(r) = array[u32(index)];
    return r;
}

// A field's record holding at least bytes, or null.
const u8* pointedBytes(const SRecord& record, u32 offset, u32 bytes) {
    if (!record || record.u32At(offset) == 0 || bytes == 0)
        return 0;
    return record.pointer(offset, bytes).data;
}

} // namespace

SAnimationAccessor::SAnimationAccessor(const db::SAnimationRecord& animation, const IAnimationTrackEx* track,
                                       const db::SKeyDataRecord& data, SKeyCache* cache)
    : m_track(track), m_cache(cache), m_values(0), m_keyCount(0), m_timeFormat(0), m_interpolation(0), m_valid(false),
      m_offsets(0), m_scales(0), m_defaultValue(0), m_animation(animation), m_data(data) {
    // The early returns below leave m_valid false, so a half-resolved accessor answers nothing
    // through the track.
    const db::SSamplerRecord first = sampler(0);
    if (!first || !m_track || !m_data)
        return;
    m_timeFormat = first.timeFormat();
    m_interpolation = first.interpolation();
    const SKeyLayout layout = m_track->getKeyLayout();
    const u32 timeSize = db::keyTimeSize(m_timeFormat);
    if (timeSize == 0 || layout.components == 0 || layout.elementSize == 0)
        return;
    const s32 keys = m_data.sourceCount() > u32(first.input()) ? s32(m_data.elementCount(u32(first.input()))) : 0;
    const s32 values =
        m_data.sourceCount() > u32(first.output()) ? s32(m_data.elementCount(u32(first.output()))) : 0;
    if (first.input() < 0 || first.output() < 0 || keys <= 0 || values <= 0)
        return;
    // Values are counted in components, so a key needs layout.components of them. With 10 key
    // times, 27 values and 3 components, 27 / 3 = 9 and the tenth key is dropped, which keeps
    // reads within both sources.
    m_keyCount = std::min<s32>(keys, values / s32(layout.components));
    if (m_keyCount <= 0)
        return;
    m_times = source(first.input(), timeSize, m_keyCount);
    m_values = m_data.elements(u32(first.output()), u32(m_keyCount) * layout.components * layout.elementSize);
    if (!m_times.data || !m_values)
        return;
    // The default value is optional: without its record m_defaultValue stays null and the accessor
    // can still become valid.
    if (layout.defaultValueBytes) {
        const SRecord defaults = pointedBytes(m_animation, 24, db::ERS_DEFAULT_VALUE)
                                     ? m_animation.pointer(24, db::ERS_DEFAULT_VALUE)
                                     : SRecord();
        m_defaultValue = pointedBytes(defaults, 8, layout.defaultValueBytes);
    }
    // Quantised keys need both scale and offset, so unlike the default value a missing one leaves
    // the accessor invalid. There is one f32 of each per quantised component, so three components
    // take 12 bytes of scales and 12 of offsets.
    if (layout.quantisedComponents && m_animation.u32At(28)) {
        const SRecord scaling = m_animation.pointer(28, db::ERS_OFFSET_SCALE);
        m_scales = pointedBytes(scaling, 4, 4 * layout.quantisedComponents);
        m_offsets = pointedBytes(scaling, 8, 4 * layout.quantisedComponents);
        if (!m_scales || !m_offsets)
            return;
    } else if (layout.quantisedComponents) {
        return;
    }
    m_valid = true;
}

db::SSamplerRecord SAnimationAccessor::sampler(s32 index) const {
    return element<db::SSamplerRecord>(m_animation ? m_animation.samplers() : SRecordArray(), index);
}

SAnimationAccessor::SSource SAnimationAccessor::source(s32 index, u32 elementSize, s32 limit) const {
    SSource s;
    if (index < 0 || !m_data || u32(index) >= m_data.sourceCount())
        return s;
    // The limit caps the count before the byte size is checked, so a source longer than the limit
    // is accepted and cut.
    const s32 count = std::min<s32>(s32(m_data.elementCount(u32(index))), limit);
    if (count <= 0)
        return s;
    s.data = m_data.elements(u32(index), u32(count) * elementSize);
    s.count = s.data ? count : 0;
    return s;
}

const char* SAnimationAccessor::getTarget() const { return getChannel(0) ? getChannel(0).target() : 0; }

u32 SAnimationAccessor::getType(s32 channel) const { return getChannel(channel) ? getChannel(channel).type() : 0; }

db::SChannelRecord SAnimationAccessor::getChannel(s32 channel) const {
    return element<db::SChannelRecord>(m_animation ? m_animation.channels() : SRecordArray(), channel);
}

s32 SAnimationAccessor::getChannelsCount() const { return m_animation ? s32(m_animation.channels().count) : 0; }

SAnimationAccessor::SSource SAnimationAccessor::getOutput(s32 index) const {
    // Sampler 0's count is in components: 9 keys of 3 components give 27. Other samplers count one
    // element per key, cut to the number of their key times.
    if (index == 0) {
        SSource s;
        s.data = m_values;
        s.count = m_values ? m_keyCount * s32(m_track->getKeyLayout().components) : 0;
        return s;
    }
    const db::SSamplerRecord r = sampler(index);
    const u32 elementSize = m_track ? m_track->getKeyLayout().elementSize : 0;
    if (!r || elementSize == 0)
        return SSource();
    // One element per key at least.
    return source(r.output(), elementSize, getKeyTime(index).count);
}

SAnimationAccessor::SSource SAnimationAccessor::getKeyTime(s32 index) const {
    if (index == 0)
        return m_times;
    const db::SSamplerRecord r = sampler(index);
    // Sampler 0's time format applies to the other samplers too, so the size comes from
    // m_timeFormat and not from r.
    const u32 timeSize = db::keyTimeSize(m_timeFormat);
    if (!r || timeSize == 0)
        return SSource();
    const s32 keys = r.input() >= 0 && u32(r.input()) < m_data.sourceCount() ? s32(m_data.elementCount(u32(r.input()))) : 0;
    const s32 values =
        r.output() >= 0 && u32(r.output()) < m_data.sourceCount() ? s32(m_data.elementCount(u32(r.output()))) : 0;
    // Times without a value are cut off: 12 times and 10 values leave 10 keys.
    return source(r.input(), timeSize, std::min(keys, values));
}

s32 SAnimationAccessor::getKeyTime(s32 index, s32 key) const {
    const SSource times = getKeyTime(index);
    // Out of range gives 0, which cannot be told from a key stored at time 0; a caller that cares
    // must compare with the count first.
    if (key < 0 || key >= times.count)
        return 0;
    switch (m_timeFormat) {
    case ETF_MILLISECONDS:
        return keysearch::load<s32>(times.data + 4 * key);
    case ETF_FRAMES_8:
        // Frame numbers are brought to the unit of the millisecond format. The cast truncates, so
        // 66.7 becomes 66.
        return static_cast<s32>(f64(times.data[key]) * keysearch::FRAME_MS_DOUBLE);
    case ETF_FRAMES_16:
        return static_cast<s32>(f64(keysearch::load<u16>(times.data + 2 * key)) * keysearch::FRAME_MS_DOUBLE);
    default:
        return 0;
    }
}

s32 SAnimationAccessor::getTimeInternalType(s32 index) const {
    const db::SSamplerRecord r = sampler(index);
    return r ? r.timeFormat() : 0;
}

s32 SAnimationAccessor::getInterpolationType(s32 index) const {
    const db::SSamplerRecord r = sampler(index);
    return r ? r.interpolation() : 0;
}

void SAnimationAccessor::getValue(s32 referenceTime, s32 time, void* out, s32& hint, bool interpolate) const {
    // The cast is unchecked, so the track of a valid accessor must derive from CAnimationTrackEx.
    // For an invalid accessor, out and hint keep their old contents.
    if (const CAnimationTrackEx* track = m_valid ? static_cast<const CAnimationTrackEx*>(m_track) : 0)
        track->getValue(*this, referenceTime, time, out, hint, interpolate);
}

void SAnimationAccessor::applyValue(s32 referenceTime, s32 time, void* target, s32& hint, bool interpolate) const {
    applyValue(referenceTime, time, target, 0, hint, interpolate);
}

void SAnimationAccessor::applyValue(s32 referenceTime, s32 time, void* target, const CApplicatorInfo* info,
                                    s32& hint, bool interpolate) const {
    if (const CAnimationTrackEx* track = m_valid ? static_cast<const CAnimationTrackEx*>(m_track) : 0)
        track->applyValue(*this, referenceTime, time, target, info, hint, interpolate);
}

bool SAnimationAccessor::findKeyFrameNo(s32 s, s32 time, s32& key, f32& ratio) const {
    return findKeyFrameNo(s, getKeyTime(s), time, key, ratio);
}
bool SAnimationAccessor::findKeyFrameNo(s32 s, s32 time, s32& key) const {
    return findKeyFrameNo(s, getKeyTime(s), time, key);
}
bool SAnimationAccessor::findKeyFrameNo(s32 s, s32 time, s32& key, s32& hint) const {
    return findKeyFrameNo(s, getKeyTime(s), time, key, hint);
}
bool SAnimationAccessor::findKeyFrameNo(s32 s, s32 time, s32& key, f32& ratio, s32& hint) const {
    return s == 0 ? findKeyFrameNoFast(time, key, ratio, hint) : findKeyFrameNo(s, getKeyTime(s), time, key, ratio, hint);
}
bool SAnimationAccessor::findKeyFrameNo(s32 s, const SSource& times, s32 time, s32& key, f32& ratio) const {
    return search(s, times, time, key, &ratio, 0);
}
bool SAnimationAccessor::findKeyFrameNo(s32 s, const SSource& times, s32 time, s32& key) const {
    return search(s, times, time, key, 0, 0);
}
bool SAnimationAccessor::findKeyFrameNo(s32 s, const SSource& times, s32 time, s32& key, s32& hint) const {
    return search(s, times, time, key, 0, &hint);
}
bool SAnimationAccessor::findKeyFrameNo(s32 s, const SSource& times, s32 time, s32& key, f32& ratio,
                                        s32& hint) const {
    return search(s, times, time, key, &ratio, &hint);
}

// The cache answers a repeated time whatever sampler, source or hint asks;
// a search without a ratio records none, so the cached ratio may be older.
bool SAnimationAccessor::search(s32 s, const SSource& times, s32 time, s32& key, f32* ratio, const s32* hint) const {
    SKeyCache* cache = m_cache && m_cache->enabled ? m_cache : 0;
    // The cache is shared by animations the file says have the same key
    // times; an answer that does not fit these keys (the file was wrong)
    // is not taken, so that no key past this animation's is read.
    if (cache && (cache->key < 0 || cache->key + (cache->result ? 1 : 0) >= times.count))
        cache = 0;
    if (cache && cache->time == time) {
        key = cache->key;
        if (ratio)
            *ratio = cache->ratio;
        return cache->result;
    }
    if (cache)
        cache->time = time;
    // Starting from the caller's key means that without key times the key comes back unchanged and
    // the result is false.
    s32 found = key;
    f32 r = cache ? cache->ratio : (ratio ? *ratio : 0.0f);
    bool result = false;
    // The time format is shared by the samplers but interpolation is not: those past 0 use their
    // own.
    const bool interpolates = (s == 0 ? m_interpolation : getInterpolationType(s)) != 0;
    if (times.data && times.count > 0) {
        switch (m_timeFormat) {
        case ETF_MILLISECONDS:
            result = keysearch::findKeyFrameNoEx<s32, 1000>(times.data, times.count, time, interpolates, found,
                                                            ratio ? &r : 0, hint);
            break;
        case ETF_FRAMES_8:
            result = keysearch::findKeyFrameNoEx<u8, 30>(times.data, times.count, time, interpolates, found,
                                                         ratio ? &r : 0, hint);
            break;
        case ETF_FRAMES_16:
            result = keysearch::findKeyFrameNoEx<u16, 30>(times.data, times.count, time, interpolates, found,
                                                          ratio ? &r : 0, hint);
            break;
        default:
            // Nothing searched: the cache, if any, keeps what it held.
            if (cache) {
                key = cache->key;
                if (ratio)
                    *ratio = cache->ratio;
                return cache->result;
            }
            return false;
        }
    }
    if (cache) {
        // The ratio is refreshed when one was asked for and the search returned true. Otherwise
        // the caller gets the ratio of an earlier search beside the new key, so it means something
        // only with a true result.
        cache->key = found;
        cache->result = result;
        if (ratio && result)
            cache->ratio = r;
        key = cache->key;
        if (ratio)
            *ratio = cache->ratio;
        return cache->result;
    }
    key = found;
    // Without a cache, a false result leaves the caller's ratio as it was.
    if (ratio && result)
        *ratio = r;
    return result;
}

} // namespace collada
} // namespace quarn
