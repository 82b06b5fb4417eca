#pragma once

#include "quarn/collada/animation/IEventsManager.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/scene/ISceneNodeAnimator.h"

#include <bitset>

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace collada {

class CApplicatorInfo;
class IAnimationTrackEx;

namespace detail {

// Which animated channels may drive the same target: row a, bit b is set
// when a channel of type b may drive the target of a channel of type a.
struct IColladaSceneNodeAnimatorChannelType {
    static constexpr u32 TYPE_COUNT = 92;
    typedef std::bitset<TYPE_COUNT> Row;
    // Built once, on first use; never changed.
    static const Row* CompatibilityTable();
};

} // namespace detail

// The base of the Collada animators. Its derived classes own the bindings
// (one per animated channel: the channel, its track, a target and an
// optional applicator info); the base binds them to targets found under
// the node it is attached to, decides which channels may share a target,
// and advances the timeline controller each frame, reporting the events it
// crosses. Animators with channels of lights or materials must be bound to
// the root of a constructed Collada scene, whose registries hold those.
class ISceneNodeAnimator : public scene::ISceneNodeAnimator {
public:
    enum E_INTERPOLATION_MODE { EIM_DEFAULT = 0, EIM_STEP = 1, EIM_LINEAR = 2 };
    // The names of the modes in order, then a null entry.
    static const char* const* getStringsInternal(E_INTERPOLATION_MODE*);

    ISceneNodeAnimator();
    // Releases the events manager (the scene base then the controller).
    ~ISceneNodeAnimator() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    // The time step: the controller advances, then the events crossed are reported.
    void updateTime(u32 timeMs) override;
    // Collada animators are not cloned.
    scene::ISceneNodeAnimator* createClone() override { return 0; }
    // Binds every binding under node (nothing when it is the bound node).
    void onBind(scene::ISceneNode* node) override;
    // Clears the bindings that named node.
    void onUnbind(scene::ISceneNode* node) override;
    s32 getLength() const override { return m_length; }

    // Binding i: its channel, track, target id, value size.
    virtual db::SChannelRecord getAnimationTrack(s32 i) const = 0;
    virtual IAnimationTrackEx* getAnimationTrackEx(s32 i) const = 0;
    virtual const char* getBindURI(s32 i) const = 0;
    virtual s32 getTargetCount() const = 0;
    virtual s32 getTargetSize(s32 i) const = 0;
    virtual s32 getTargetsSize() const = 0;
    // Stores target, and a clone of info (null: none), for binding i.
    virtual void setTarget(s32 i, void* target, const CApplicatorInfo* info) = 0;
    virtual void getAnimationValue(s32 i, s32 timeMs, void* out) = 0;
    virtual bool isTrackEnabled(s32) const { return true; }
    // The first binding whose target id is id exactly gets target.
    void setTarget(const char* id, void* target);
    // Whether a binding with channel's target id takes channel's kind of
    // value; set gives that binding target. Channels of types above the
    // table's answer false.
    bool hasCompatibleTarget(const db::SChannelRecord& channel) const;
    bool setCompatibleTarget(const db::SChannelRecord& channel, void* target);
    virtual void onUnbindAll() { forceUnbindAll(); }

    void forceBind();
    void forceUnbind(const char* id);
    void forceUnbindAll();
    scene::ISceneNode* getBoundNode() const { return m_boundNode; }

    E_INTERPOLATION_MODE getInterpolationMode() const { return m_interpolationMode; }
    void setInterpolationMode(E_INTERPOLATION_MODE mode) { m_interpolationMode = mode; }

    // Replaces the events manager by one over track (none for a null track).
    void attachEventsTrack(const db::SEventsTrackRecord& track);
    IEventsManager* getEventsManager() const { return m_eventsManager; }
    // For events managers made from now on.
    void setEventsCallback(EventsCallback callback, void* userData) {
        m_eventsCallback = callback;
        m_eventsUserData = userData;
    }

protected:
    void setLength(s32 lengthMs) { m_length = lengthMs; }
    // The value size of binding i's track (0 without one), and the sum over all.
    s32 trackValueSize(s32 i) const;
    s32 trackValueSizes() const;

private:
    // The binding of a channel with c's target id that takes c's kind of
    // value; -1 when none does.
    s32 findCompatible(const db::SChannelRecord& channel) const;
    void bindOne(s32 i);

    E_INTERPOLATION_MODE m_interpolationMode = EIM_DEFAULT;
    scene::ISceneNode* m_boundNode = 0;
    s32 m_length = 0;
    IEventsManager* m_eventsManager = 0;
    EventsCallback m_eventsCallback;
    void* m_eventsUserData = 0;
};

} // namespace collada
} // namespace quarn
