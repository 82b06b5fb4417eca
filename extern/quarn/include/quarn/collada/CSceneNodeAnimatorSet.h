#pragma once

#include "quarn/collada/CAnimationBlock.h"
#include "quarn/collada/CAnimationSet.h"
#include "quarn/collada/ISceneNodeAnimator.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace collada {

class CApplicatorInfo;

// Plays one animation (one database) of a shared animation set on the node
// tree it is bound to. Each animator set keeps its own targets, current
// animation, key hints, timeline controller and streamed key-data block, so
// any number of them can share one set. Bound to the tree it applies values
// through the tracks' applicators; inside a blender its targets are value
// buffers and it only computes.
class CSceneNodeAnimatorSet : public ISceneNodeAnimator {
public:
    explicit CSceneNodeAnimatorSet(const boost::intrusive_ptr<CAnimationSet>& set);
    ~CSceneNodeAnimatorSet() override;

    // Takes set, sizes the per-track tables, puts a new timeline controller
    // in and makes animation 0 current.
    void init(const boost::intrusive_ptr<CAnimationSet>& set);
    // The animation's length, clip range and events manager follow.
    virtual void setCurrentAnimation(s32 animation);
    // Declared for blending against a neutral value; leaves out untouched.
    virtual void getIdentityValue(s32, void*) {}

    s32 getCurrentAnimation() const { return m_currentAnimation; }
    s32 getAnimationCount() const { return m_set->getAnimationCount(); }
    s32 getAnimationLength(s32 index) const { return m_set->getAnimationLength(u32(index)); }
    s32 getAnimationStart(s32 index) const { return m_set->getAnimationStart(u32(index)); }
    s32 getAnimationEnd(s32 index) const { return m_set->getAnimationEnd(u32(index)); }
    // The id of the database's first visual scene; null without one.
    const char* getAnimationVisualSceneID(s32 index) const;
    const boost::intrusive_ptr<CAnimationSet>& getAnimationSet() const { return m_set; }

    db::SChannelRecord getAnimationTrack(s32 i) const override { return m_set->getAnimationTrack(i); }
    IAnimationTrackEx* getAnimationTrackEx(s32 i) const override { return m_set->getAnimationTrackEx(i); }
    const char* getBindURI(s32 i) const override { return getAnimationTrack(i).target(); }
    s32 getTargetCount() const override { return m_set->getAnimatedTrackCount(); }
    s32 getTargetSize(s32 i) const override { return trackValueSize(i); }
    s32 getTargetsSize() const override { return trackValueSizes(); }
    void setTarget(s32 i, void* target, const CApplicatorInfo* info) override;
    using ISceneNodeAnimator::setTarget;
    void* getTarget(s32 i) const { return m_targets[size_t(i)]; }

    void animateNode(scene::ISceneNode* node, u32 timeMs) override;
    void applyAnimationValues(u32 timeMs) override;
    // As applying, but each target is a buffer for its track's value.
    void computeAnimationValues(u32 timeMs) override;
    // Track i's value at timeMs of the current animation (no timeline).
    void getAnimationValue(s32 i, s32 timeMs, void* out) override;
    // The key data of the current clip covering timeMs, or null.
    db::SKeyDataRecord getAnimationData(s32 timeMs);

private:
    void evaluate(u32 timeMs, bool compute);
    // The time to evaluate: the controller's, else the clock within the length.
    s32 playbackTime(u32 timeMs) const;
    const CDatabaseImage* currentImage() const;
    bool interpolates() const { return getInterpolationMode() != EIM_STEP; }

    boost::intrusive_ptr<CAnimationSet> m_set;
    std::vector<void*> m_targets;
    std::vector<CApplicatorInfo*> m_infos;
    std::vector<s32> m_keyHints;
    s32 m_bindingBase = 0;
    s32 m_currentAnimation = 0;
    boost::intrusive_ptr<CAnimationBlock> m_block;
};

} // namespace collada
} // namespace quarn
