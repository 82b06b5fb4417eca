/*
 * Plays the animation tracks of one collada database by sampling keys at a playback time and
 * writing the results to bound targets. A timeline controller turns the incoming time into that
 * playback time, fetchKeyData finds the key data for it, and an accessor per binding reads the
 * value. evaluate serves both ways of use: applying values to the scene, or writing raw values to
 * a buffer for blending. Tracks are added first and given a target by index later; a binding
 * without a target is skipped.
 */
#include "quarn/collada/CSceneNodeAnimator.h"

#include "quarn/collada/CAnimationStreamingManager.h"
#include "quarn/collada/animation/CApplicatorInfo.h"
#include "quarn/collada/animation/CTimelineController.h"
#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/scene/ISceneNode.h"

#include <algorithm>

namespace quarn {
namespace collada {

CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database, const SRecordArray& clips)
    : collada::IObject(database, ""), m_sharedKeyTimes(false), m_start(0), m_end(0), m_clips(clips) {
    const CDatabaseImage* image = database.getDatabaseImage();
    db::SAnimationClipRecord whole;
    if (image) {
        m_sharedKeyTimes = image->hasSharedKeyTimes();
        whole = image->getWholeRangeClip();
        m_start = whole.start();
        m_end = whole.end();
    }
    CTimelineController* controller = new CTimelineController();
    // With clips the controller starts on the first one; without them it gets the whole range of
    // the database. The length set below is that of the whole range in both cases, and 0 when
    // there is no database image.
    if (m_clips.count > 0) {
        controller->setClipLibrary(m_clips);
        controller->setClip(0);
    } else {
        controller->setRange(m_start, m_end, true);
    }
    setLength(m_end - m_start);
    setTimelineCtrl(controller);
    // Gives back the reference that came with new, now that the animator has been handed the
    // controller.
    controller->drop();
}

// The infos are the clones made in setTarget and belong to the bindings, but SBinding does not
// free them itself.
CSceneNodeAnimator::~CSceneNodeAnimator() {
    for (SBinding& binding : m_bindings)
        delete binding.info;
    // The block goes before the database handle (the IObject part).
    m_block.reset();
}

void CSceneNodeAnimator::addAnimationTrack(const db::SAnimationRecord& animation, IAnimationTrackEx* track) {
    SBinding binding;
    binding.animation = animation;
    binding.track = track;
    m_bindings.push_back(binding);
}

// Removes the first match and stops, so an animation added twice needs two calls. Bindings behind
// it move down by one, which changes the index that setTarget and getAnimationTrack need for them.
void CSceneNodeAnimator::removeAnimationTrack(const db::SAnimationRecord& animation) {
    for (std::vector<SBinding>::iterator it = m_bindings.begin(); it != m_bindings.end(); ++it) {
        if (it->animation.data == animation.data) {
            delete it->info;
            m_bindings.erase(it);
            return;
        }
    }
}

void CSceneNodeAnimator::removeAnimationTracks() {
    for (SBinding& binding : m_bindings) {
        delete binding.info;
        binding.info = 0;
    }
}

// The index is not checked and must name an existing binding. The first channel stands for the
// whole animation.
db::SChannelRecord CSceneNodeAnimator::getAnimationTrack(s32 i) const {
    return m_bindings[size_t(i)].animation.firstChannel();
}

void CSceneNodeAnimator::setTarget(s32 i, void* target, const CApplicatorInfo* info) {
    SBinding& binding = m_bindings[size_t(i)];
    binding.target = target;
    delete binding.info;
    // A copy is stored, so the caller keeps its own info and may free it after the call.
    binding.info = info ? info->clone() : 0;
}

void CSceneNodeAnimator::updateTime(u32 timeMs) {
    if (!m_bindings.empty())
        ISceneNodeAnimator::updateTime(timeMs);
}

void CSceneNodeAnimator::animateNode(scene::ISceneNode*, u32 timeMs) { applyAnimationValues(timeMs); }

void CSceneNodeAnimator::applyAnimationValues(u32 timeMs) { evaluate(timeMs, false); }

void CSceneNodeAnimator::computeAnimationValues(u32 timeMs) { evaluate(timeMs, true); }

s32 CSceneNodeAnimator::playbackTime(u32 timeMs) const {
    if (const scene::ITimelineController* controller = getTimelineCtrl())
        return controller->getTime();
    // Without a controller the clock runs through the range; a range of
    // no length holds its start.
    const s32 length = getLength();
    // Wraps the time into the range: with start 500 and length 2000, a time of 4700 gives 4700 %
    // 2000 = 700, plus 500, so 1200.
    return length > 0 ? s32(timeMs % u32(length)) + m_start : m_start;
}

// With compute set, values are written to the targets as they are; otherwise they are applied
// through the info of the binding.
void CSceneNodeAnimator::evaluate(u32 timeMs, bool compute) {
    if (m_bindings.empty())
        return;
    // Comes before playbackTime, which reads its time from the controller.
    ISceneNodeAnimator::updateTime(timeMs);
    const s32 t = playbackTime(timeMs);
    const bool interpolate = getInterpolationMode() != EIM_STEP;
    // Fetched once for this time and used by the whole loop, so the block is not looked up again
    // per track.
    const db::SKeyDataRecord data = getAnimationData(t);
    SAnimationAccessor::SKeyCache cache;
    cache.enabled = m_sharedKeyTimes;
    for (SBinding& binding : m_bindings) {
        if (!binding.target)
            continue;
        // When the tracks share their key times, a key position found for one holds for the
        // others, so the hint of the first binding serves them all.
        s32& hint = m_sharedKeyTimes ? m_bindings[0].keyHint : binding.keyHint;
        const SAnimationAccessor accessor(binding.animation, binding.track, data, &cache);
        if (compute)
            accessor.getValue(t, binding.target, hint, interpolate);
        else
            accessor.applyValue(t, binding.target, binding.info, hint, interpolate);
    }
}

// Samples at exactly the time given, without moving the clock or asking the controller for a time.
// The value goes to out; the bound target is not touched.
void CSceneNodeAnimator::getAnimationValue(s32 i, s32 timeMs, void* out) {
    const db::SKeyDataRecord data = getAnimationData(timeMs);
    SBinding& binding = m_bindings[size_t(i)];
    const SAnimationAccessor accessor(binding.animation, binding.track, data, 0);
    accessor.getValue(timeMs, out, binding.keyHint, getInterpolationMode() != EIM_STEP);
}

db::SKeyDataRecord CSceneNodeAnimator::getAnimationData(s32 timeMs) {
    return fetchKeyData(getDatabase(), m_clips, getTimelineCtrl(), timeMs, m_block);
}

// Static, so that CSceneNodeAnimatorSet can use it with its own database and clips. The block
// found is left in the caller's pointer, which holds it between calls. An empty record comes back
// when there is no image or no block.
db::SKeyDataRecord CSceneNodeAnimator::fetchKeyData(const CColladaDatabase& database, const SRecordArray& clips,
                                                    const scene::ITimelineController* controller, s32 timeMs,
                                                    boost::intrusive_ptr<CAnimationBlock>& block) {
    CAnimationStreamingManager* manager = CAnimationStreamingManager::getInstance();
    const CDatabaseImage* image = database.getDatabaseImage();
    if (!image)
        return db::SKeyDataRecord();
    // Without a streaming manager only embedded data can be played.
    if (!manager)
        return database.getAnimationSegment(timeMs).embeddedData();
    const s32 index = controller ? controller->getCurrentClipIndex() : 0;
    SAnimationBlockSearchKey key;
    key.database = database;
    // A clip index outside the library falls back to the clip that covers the whole range.
    if (clips.count > 0 && index >= 0 && u32(index) < clips.count)
        static_cast<SRecord&>(key.clip) = clips[u32(index)];
    else
        key.clip = image->getWholeRangeClip();
    // Keeps the search inside the clip: for a clip from 1000 to 2000, a time of 2300 is looked up
    // as 2000 and 400 as 1000.
    key.time = std::min(std::max(timeMs, key.clip.start()), key.clip.end());
    manager->getAnimationBlock(key, block);
    return block ? block->getKeyData() : db::SKeyDataRecord();
}

void CSceneNodeAnimator::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    if (!out)
        return;
    out->addFloat("BlendOutWeight", m_blendOutWeight, false);
    // Times are kept in milliseconds and written out in seconds, so 1500 becomes 1.5.
    out->addFloat("Start", f32(m_start) / 1000.0f, true);
    out->addFloat("End", f32(m_end) / 1000.0f, true);
    out->addFloat("Length", f32(getLength()) / 1000.0f, true);
    out->addEnum("Interpolation Type", s32(getInterpolationMode()), getStringsInternal(0), false);
    // Nothing is bound: an empty name.
    out->addString("Binded to", getBoundNode() && getBoundNode()->getUID() ? getBoundNode()->getUID() : "", true);
    const char* source = getDatabase().getFileName();
    out->addString("Source", source ? source : "", true);
}

} // namespace collada
} // namespace quarn
