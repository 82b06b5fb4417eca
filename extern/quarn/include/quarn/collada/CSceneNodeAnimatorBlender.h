#pragma once

#include "quarn/collada/ISceneNodeAnimator.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace collada {

class CApplicatorInfo;

// Plays several animators (normally animator sets on one animation set) on
// one node tree and applies their weighted blend. compile lays out one value
// buffer: target i holds one value per animator, animator j's at j times
// the value size; animator 0 defines the targets, the others write into
// the slot of their compatible channel. Each frame the animators whose
// weight is not 0 compute into their slots, the weights are normalised in
// place (all 0: animator 0 at full weight), and animator 0's tracks blend
// the values and apply them to the real targets. Every operation but
// addAnimator and setWeight needs at least one animator, and another
// compile after an animator was added.
class CSceneNodeAnimatorBlender : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorBlender() {}
    ~CSceneNodeAnimatorBlender() override;

    void addAnimator(const boost::intrusive_ptr<ISceneNodeAnimator>& animator);
    // Weights are reset by compile: set them after it.
    void setWeight(s32 animator, f32 weight) { m_weights[size_t(animator)] = weight; }
    f32 getWeight(s32 animator) const { return m_weights[size_t(animator)]; }
    s32 getAnimatorCount() const { return s32(m_animators.size()); }
    bool needsCompile() const { return m_needsCompile; }
    // buffer null: the blender's own. A given buffer must hold animator
    // count × getTargetsSize bytes.
    virtual void compile(u8* buffer);

    // Animator 0's; 0 without animators.
    s32 getLength() const override;
    void computeAnimationValues(u32 timeMs) override;
    void applyAnimationValues(u32 timeMs) override;
    void animateNode(scene::ISceneNode*, u32 timeMs) override { applyAnimationValues(timeMs); }

    db::SChannelRecord getAnimationTrack(s32 i) const override { return first()->getAnimationTrack(i); }
    IAnimationTrackEx* getAnimationTrackEx(s32 i) const override { return first()->getAnimationTrackEx(i); }
    const char* getBindURI(s32 i) const override { return first()->getBindURI(i); }
    // 0 without animators, so that binding an empty blender does nothing.
    s32 getTargetCount() const override { return m_animators.empty() ? 0 : first()->getTargetCount(); }
    s32 getTargetSize(s32 i) const override { return first()->getTargetSize(i); }
    s32 getTargetsSize() const override { return first()->getTargetsSize(); }
    void setTarget(s32 i, void* target, const CApplicatorInfo* info) override;
    using ISceneNodeAnimator::setTarget;
    void* getTarget(s32 i) const { return m_targets[size_t(i)]; }
    void getAnimationValue(s32, s32, void*) override {}

private:
    ISceneNodeAnimator* first() const { return m_animators.front().get(); }
    // Evaluates the weighted animators, then normalises the weights.
    void prepareWeights(u32 timeMs);
    // The weights step, then every enabled, bound target gets its blend:
    // applied through the track, or written as raw value bytes.
    void blend(u32 timeMs, bool apply);

    bool m_needsCompile = false;
    std::vector<boost::intrusive_ptr<ISceneNodeAnimator>> m_animators;
    std::vector<f32> m_weights;
    std::vector<u8> m_ownBuffer;
    std::vector<u8*> m_slots;
    std::vector<void*> m_targets;
    std::vector<CApplicatorInfo*> m_infos;
};

} // namespace collada
} // namespace quarn
