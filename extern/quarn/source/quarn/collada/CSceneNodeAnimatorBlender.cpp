/*
 * Mixes several animators into one result by weight. compile gives the animators places in one
 * buffer, with the values for the same track side by side; on a pass each animator with a weight
 * writes its raw values there, and the track then blends them into the real target. The first
 * animator is the pattern for track count, sizes and channels. After an animator is added, compile
 * must run before values are computed or applied, and it sets the weights back to 0.
 */
#include "quarn/collada/CSceneNodeAnimatorBlender.h"

#include "quarn/collada/animation/CApplicatorInfo.h"
#include "quarn/collada/animation/IAnimationTrackEx.h"

#include <cstring>

namespace quarn {
namespace collada {

CSceneNodeAnimatorBlender::~CSceneNodeAnimatorBlender() {
    for (CApplicatorInfo* info : m_infos)
        delete info;
}

void CSceneNodeAnimatorBlender::addAnimator(const boost::intrusive_ptr<ISceneNodeAnimator>& animator) {
    if (!animator)
        return;
    m_animators.push_back(animator);
    m_needsCompile = true;
}

s32 CSceneNodeAnimatorBlender::getLength() const { return m_animators.empty() ? 0 : first()->getLength(); }

// Lays the buffer out track by track, with one value per animator. For 3 animators and tracks of
// 12 and 16 bytes, track 0 starts at 0, track 1 at 36, and the total is 84; animator 1 writes
// track 0 at 12. A buffer passed in must hold that total and outlive its use here, since the
// animators keep pointers into it.
void CSceneNodeAnimatorBlender::compile(u8* buffer) {
    QUARN_ASSERT(!m_animators.empty());
    ISceneNodeAnimator* zero = first();
    const size_t n = m_animators.size();
    const s32 targets = zero->getTargetCount();
    const size_t total = n * size_t(zero->getTargetsSize());
    if (!buffer) {
        m_ownBuffer.resize(total, 0);
        buffer = m_ownBuffer.data();
    }
    m_weights.assign(n, 0.0f);
    m_slots.resize(size_t(targets));
    if (total)
        std::memset(buffer, 0, total);

    size_t offset = 0;
    for (s32 i = 0; i < targets; ++i) {
        const size_t size = size_t(zero->getTargetSize(i));
        u8* slot = buffer + offset;
        m_slots[size_t(i)] = slot;
        zero->setTarget(i, slot, 0);
        const db::SChannelRecord channel = zero->getAnimationTrack(i);
        for (size_t j = 1; j < n; ++j)
            m_animators[j]->setCompatibleTarget(channel, slot + j * size);
        offset += n * size;
    }

    // The infos are owned through plain pointers, so those beyond the new count must be deleted
    // before resize drops them. Targets and infos of the remaining tracks are kept.
    for (size_t i = size_t(targets); i < m_infos.size(); ++i)
        delete m_infos[i];
    m_targets.resize(size_t(targets), 0);
    m_infos.resize(size_t(targets), 0);
    m_needsCompile = false;
    forceBind();
}

void CSceneNodeAnimatorBlender::setTarget(s32 i, void* target, const CApplicatorInfo* info) {
    m_targets[size_t(i)] = target;
    delete m_infos[size_t(i)];
    m_infos[size_t(i)] = info ? info->clone() : 0;
}

void CSceneNodeAnimatorBlender::prepareWeights(u32 timeMs) {
    // Evaluated with the weights as given: a weight of 0 costs nothing and
    // leaves that animator's slots as they were.
    for (size_t j = 0; j < m_animators.size(); ++j)
        if (m_weights[j] != 0.0f)
            m_animators[j]->computeAnimationValues(timeMs);
    f32 sum = 0.0f;
    for (f32 w : m_weights)
        sum += w;
    // Avoids a division by zero by giving the first animator full weight. With weights of 0 it was
    // not evaluated above, so this pass uses what its slots already held.
    if (sum == 0.0f) {
        m_weights[0] = 1.0f;
        return;
    }
    // Scales the stored weights themselves to a sum of 1: weights of 1 and 3 become 0.25 and 0.75.
    for (f32& w : m_weights)
        w /= sum;
}

void CSceneNodeAnimatorBlender::computeAnimationValues(u32 timeMs) { blend(timeMs, false); }

void CSceneNodeAnimatorBlender::applyAnimationValues(u32 timeMs) { blend(timeMs, true); }

void CSceneNodeAnimatorBlender::blend(u32 timeMs, bool apply) {
    QUARN_ASSERT(!m_needsCompile && !m_animators.empty());
    prepareWeights(timeMs);
    const s32 n = s32(m_animators.size());
    for (size_t i = 0; i < m_targets.size(); ++i) {
        if (!m_targets[i] || !isTrackEnabled(s32(i)))
            continue;
        const IAnimationTrackEx* track = getAnimationTrackEx(s32(i));
        if (apply)
            track->applyBlendedValue(m_slots[i], m_weights.data(), n, m_targets[i], m_infos[i]);
        else
            track->getBlendedValue(m_slots[i], m_weights.data(), n, m_targets[i]);
    }
}

} // namespace collada
} // namespace quarn
