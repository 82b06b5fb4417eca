/*
 * Plays one animation at a time out of a shared set in which the animations have the same number
 * of tracks. setCurrentAnimation picks the slice of bindings to use and sets up the timeline
 * controller and events track to match. evaluate then moves the clock, fetches key data and goes
 * through the enabled tracks that have a target, taking a default value, an animated value or
 * both. Targets, infos and key hints belong to the track index, so they stay in place when the
 * animation changes.
 */
#include "quarn/collada/CSceneNodeAnimatorSet.h"

#include "quarn/collada/CSceneNodeAnimator.h"
#include "quarn/collada/animation/CApplicatorInfo.h"
#include "quarn/collada/animation/CTimelineController.h"
#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"

#include <cstring>

namespace quarn {
namespace collada {

CSceneNodeAnimatorSet::CSceneNodeAnimatorSet(const boost::intrusive_ptr<CAnimationSet>& set) { init(set); }

CSceneNodeAnimatorSet::~CSceneNodeAnimatorSet() {
    for (CApplicatorInfo* info : m_infos)
        delete info;
    // The block goes before the set, whose handles keep its file loaded.
    m_block.reset();
}

// The set must not be null. It may be called again with another set: infos beyond the new track
// count are freed, bindings of the remaining tracks stay, and new tracks start without a target.
void CSceneNodeAnimatorSet::init(const boost::intrusive_ptr<CAnimationSet>& set) {
    QUARN_ASSERT(set);
    m_set = set;
    const size_t tracks = size_t(m_set->getAnimatedTrackCount());
    for (size_t i = tracks; i < m_infos.size(); ++i)
        delete m_infos[i];
    m_targets.resize(tracks, 0);
    m_infos.resize(tracks, 0);
    m_keyHints.resize(tracks, 0);
    CTimelineController* controller = new CTimelineController();
    setTimelineCtrl(controller);
    controller->drop();
    // Must come after the controller is installed, because it configures the controller it finds
    // there.
    setCurrentAnimation(0);
}

// Null means that the current index is outside the set or its database has no image. Callers use
// this as the test for whether there is something to play.
const CDatabaseImage* CSceneNodeAnimatorSet::currentImage() const {
    if (m_currentAnimation < 0 || m_currentAnimation >= m_set->getAnimationCount())
        return 0;
    return m_set->getDatabase(m_currentAnimation).getDatabaseImage();
}

void CSceneNodeAnimatorSet::setCurrentAnimation(s32 animation) {
    setLength(m_set->getAnimationLength(u32(animation)));
    m_currentAnimation = animation;
    // Bindings lie one animation after the other. With 20 tracks per animation, animation 2 starts
    // at 40 and its track 3 is binding 43.
    m_bindingBase = animation * m_set->getAnimatedTrackCount();
    CTimelineController* controller = dynamic_cast<CTimelineController*>(getTimelineCtrl());
    // Another kind of controller, or none, is left alone. The events track is then not changed
    // either, though the length and the binding base already are.
    if (!controller)
        return;
    const CDatabaseImage* image = currentImage();
    const SRecordArray clips = image ? image->getLibrary(db::EL_CLIPS) : SRecordArray();
    if (clips.count > 0) {
        controller->setClipLibrary(clips);
        controller->setClip(0);
    } else {
        // Takes away the clips that an earlier animation may have left in the controller, so that
        // the plain range below counts.
        controller->setClipLibrary(SRecordArray());
        controller->setRange(0, 1, false);
        controller->setRange(m_set->getAnimationStart(u32(animation)), m_set->getAnimationEnd(u32(animation)), true);
    }
    // A new manager over the database's events track, or none.
    attachEventsTrack(image ? image->getEventsTrack() : db::SEventsTrackRecord());
}

// Returns null when the database of that animation has no visual scene.
const char* CSceneNodeAnimatorSet::getAnimationVisualSceneID(s32 index) const {
    const db::SVisualSceneRecord scene = m_set->getDatabase(index).getVisualScene(0u);
    return scene ? scene.id() : 0;
}

void CSceneNodeAnimatorSet::setTarget(s32 i, void* target, const CApplicatorInfo* info) {
    m_targets[size_t(i)] = target;
    delete m_infos[size_t(i)];
    m_infos[size_t(i)] = info ? info->clone() : 0;
}

void CSceneNodeAnimatorSet::animateNode(scene::ISceneNode*, u32 timeMs) { applyAnimationValues(timeMs); }

void CSceneNodeAnimatorSet::applyAnimationValues(u32 timeMs) { evaluate(timeMs, false); }

void CSceneNodeAnimatorSet::computeAnimationValues(u32 timeMs) { evaluate(timeMs, true); }

s32 CSceneNodeAnimatorSet::playbackTime(u32 timeMs) const {
    if (const scene::ITimelineController* controller = getTimelineCtrl())
        return controller->getTime();
    const s32 length = getLength();
    // Without a controller the time wraps at the length: 2000 with a length of 800 gives 400. A
    // length of 0 holds the time at 0.
    return length > 0 ? s32(timeMs % u32(length)) : 0;
}

void CSceneNodeAnimatorSet::evaluate(u32 timeMs, bool compute) {
    // An animation the set does not have plays no track.
    const s32 tracks = currentImage() ? getTargetCount() : 0;
    // An events manager keeps the clock running even when no track can be played, so this returns
    // early just when both are absent.
    if (tracks == 0 && !getEventsManager())
        return;
    ISceneNodeAnimator::updateTime(timeMs);
    const s32 t = playbackTime(timeMs);
    const bool interpolate = interpolates();
    const CDatabaseImage* image = currentImage();
    const bool shared = image && image->hasSharedKeyTimes();
    const db::SKeyDataRecord data = getAnimationData(t);
    SAnimationAccessor::SKeyCache cache;
    cache.enabled = shared;
    for (s32 i = 0; i < tracks; ++i) {
        void* target = m_targets[size_t(i)];
        if (!target || !isTrackEnabled(i))
            continue;
        const CAnimationSet::SBinding& binding = m_set->getBinding(m_bindingBase + i);
        IAnimationTrackEx* track = getAnimationTrackEx(i);
        const CApplicatorInfo* info = m_infos[size_t(i)];
        // The default comes first and an animated value then overwrites it. A binding that is not
        // animated ends with its default, and one with neither leaves the target as it was.
        if (binding.defaultValue) {
            if (compute)
                std::memcpy(target, binding.defaultValue, track->getValueSize());
            else
                track->applyValue(binding.defaultValue, target, info);
        }
        if (binding.kind != CAnimationSet::SBinding::EK_ANIMATED)
            continue;
        const SAnimationAccessor accessor(binding.animation, binding.track, data, &cache);
        if (compute)
            accessor.getValue(t, target, shared ? m_keyHints[0] : m_keyHints[size_t(i)], interpolate);
        else
            accessor.applyValue(t, target, info, m_keyHints[size_t(i)], interpolate);
    }
}

// Leaves out unchanged when there is no current image, or when the binding has no default and is
// not animated. The buffer must have room for one value of the track.
void CSceneNodeAnimatorSet::getAnimationValue(s32 i, s32 timeMs, void* out) {
    if (!currentImage())
        return;
    const CAnimationSet::SBinding& binding = m_set->getBinding(m_bindingBase + i);
    IAnimationTrackEx* track = getAnimationTrackEx(i);
    if (binding.defaultValue)
        std::memcpy(out, binding.defaultValue, track->getValueSize());
    if (binding.kind != CAnimationSet::SBinding::EK_ANIMATED)
        return;
    const CDatabaseImage* image = currentImage();
    const bool shared = image && image->hasSharedKeyTimes();
    const SAnimationAccessor accessor(binding.animation, binding.track, getAnimationData(timeMs), 0);
    accessor.getValue(timeMs, out, shared ? m_keyHints[0] : m_keyHints[size_t(i)], interpolates());
}

db::SKeyDataRecord CSceneNodeAnimatorSet::getAnimationData(s32 timeMs) {
    const CDatabaseImage* image = currentImage();
    if (!image)
        return db::SKeyDataRecord();
    // The image test above also proves that m_currentAnimation is a valid index for getDatabase.
    // The block stays in m_block between calls.
    return CSceneNodeAnimator::fetchKeyData(m_set->getDatabase(m_currentAnimation), image->getLibrary(db::EL_CLIPS),
                                            getTimelineCtrl(), timeMs, m_block);
}

} // namespace collada
} // namespace quarn
