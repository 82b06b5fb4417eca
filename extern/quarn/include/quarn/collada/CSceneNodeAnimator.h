#pragma once

#include "quarn/collada/CAnimationBlock.h"
#include "quarn/collada/IObject.h"
#include "quarn/collada/ISceneNodeAnimator.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace collada {

class CApplicatorInfo;
class CTimelineController;

// Plays the animations of one database on the scene built from it: one
// binding per animation (its channel 0), a timeline controller on the
// database's first clip (or on the whole range when it has none), and the
// streamed key-data block of the current time. Every frame the controller
// advances, events are reported, and each bound animation's value at the
// controller's time goes to its target through the animation's track.
class CSceneNodeAnimator : public ISceneNodeAnimator, public IObject {
public:
    struct SBinding {
        db::SAnimationRecord animation;
        // The track the database chose for it.
        IAnimationTrackEx* track = 0;
        void* target = 0;
        CApplicatorInfo* info = 0;
        s32 keyHint = 0;
    };

    // clips: the database's clip library (empty when it has none).
    CSceneNodeAnimator(const CColladaDatabase& database, const SRecordArray& clips);
    ~CSceneNodeAnimator() override;

    // Appends a binding; the same animation may be added twice.
    virtual void addAnimationTrack(const db::SAnimationRecord& animation, IAnimationTrackEx* track);
    // The first binding of that animation goes.
    virtual void removeAnimationTrack(const db::SAnimationRecord& animation);
    // Deletes every binding's applicator info; the bindings stay.
    virtual void removeAnimationTracks();

    db::SChannelRecord getAnimationTrack(s32 i) const override;
    IAnimationTrackEx* getAnimationTrackEx(s32 i) const override { return m_bindings[size_t(i)].track; }
    const char* getBindURI(s32 i) const override { return getAnimationTrack(i).target(); }
    s32 getTargetCount() const override { return s32(m_bindings.size()); }
    s32 getTargetSize(s32 i) const override { return trackValueSize(i); }
    s32 getTargetsSize() const override { return trackValueSizes(); }
    void setTarget(s32 i, void* target, const CApplicatorInfo* info) override;
    using ISceneNodeAnimator::setTarget;
    void* getTarget(s32 i) const { return m_bindings[size_t(i)].target; }
    const CApplicatorInfo* getApplicatorInfo(s32 i) const { return m_bindings[size_t(i)].info; }

    // The base's time step, only with at least one binding.
    void updateTime(u32 timeMs) override;
    void animateNode(scene::ISceneNode* node, u32 timeMs) override;
    void applyAnimationValues(u32 timeMs) override;
    // As applying, but each binding's target is a buffer for its value.
    void computeAnimationValues(u32 timeMs) override;
    void getAnimationValue(s32 i, s32 timeMs, void* out) override;
    // The key data covering the time within the current clip, or null.
    db::SKeyDataRecord getAnimationData(s32 timeMs);
    // The key data of database covering timeMs in the controller's clip of
    // clips (the whole range without clips), through the streaming manager
    // into block, which holds it; embedded data only without a manager.
    static db::SKeyDataRecord fetchKeyData(const CColladaDatabase& database, const SRecordArray& clips,
                                           const scene::ITimelineController* controller, s32 timeMs,
                                           boost::intrusive_ptr<CAnimationBlock>& block);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;

    f32 getBlendOutWeight() const { return m_blendOutWeight; }
    s32 getStart() const { return m_start; }
    s32 getEnd() const { return m_end; }
    CAnimationBlock* getAnimationBlock() const { return m_block.get(); }

private:
    // Applies (or, with compute, writes into the targets) every bound value.
    void evaluate(u32 timeMs, bool compute);
    // The time to evaluate: the controller's, else the clock within the range.
    s32 playbackTime(u32 timeMs) const;

    f32 m_blendOutWeight = 1.0f;
    bool m_sharedKeyTimes;
    s32 m_start;
    s32 m_end;
    SRecordArray m_clips;
    std::vector<SBinding> m_bindings;
    boost::intrusive_ptr<CAnimationBlock> m_block;
};

} // namespace collada
} // namespace quarn
