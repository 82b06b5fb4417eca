#pragma once

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/IAnimationSetTemplate.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/core/IReferenceCounted.h"

#include <memory>
#include <vector>

namespace quarn {
namespace collada {

class CSceneNode;
class IAnimationTrackEx;

// The animations of several databases compiled into one list of animated
// channels, so that one animator plays "animation d" (database d) on a node
// tree. Each channel has one shared track; for every (database, channel)
// pair a binding says how the database supplies it: animated, a constant
// rest value, or not at all. Built once (add the databases, compile), then
// only read by the animator sets that share it; it holds no playback state.
// The count starts at 1, the creator's.
class CAnimationSet : public IReferenceCounted {
public:
    // What compile does with a channel some database supplies in no way.
    enum E_MISMATCH_BEHAVIOR { EMB_REMOVE = 0, EMB_KEEP = 1 };

    struct SBinding {
        enum E_KIND { EK_NONE = 0, EK_DEFAULT_VALUE = 1, EK_ANIMATED = 2 };
        u32 kind = EK_NONE;
        // The database's rest value of the channel's target, in the track's
        // value type (inside the database's image), or null.
        const void* defaultValue = 0;
        // Kind EK_ANIMATED: the database's animation of the channel, and the
        // track that reads its keys. A component animation (position X)
        // sharing a whole-vector channel keeps its own track, which gives
        // the same value type; the channel's track would misread its keys.
        db::SAnimationRecord animation;
        IAnimationTrackEx* track = 0;
    };

    CAnimationSet() {}
    ~CAnimationSet() override { remAnimationTemplate(); }

    // The track index of animation's first channel: an already registered
    // compatible channel (same target, same group of types, same morph
    // target or parameter name) or a new one; -1 when no track plays it.
    virtual s32 addAnimation(const db::SAnimationRecord& animation);
    // Removing is not supported: nothing happens.
    virtual s32 remAnimation(const db::SAnimationRecord&) { return 0; }
    virtual db::SChannelRecord getChannel(u32 index) const { return m_channels[index]; }
    virtual void setMismatchBehavior(E_MISMATCH_BEHAVIOR behavior) { m_mismatchBehavior = behavior; }
    db::SChannelRecord getAnimationTrack(s32 index) const { return getChannel(u32(index)); }
    virtual IAnimationTrackEx* getAnimationTrackEx(s32 index) const { return m_tracks[size_t(index)]; }
    // Loads the file through the resource file manager and adds it; on
    // failure prints a line and returns the last index already present
    // (-1 for none).
    virtual s32 addAnimationLibrary(const char* fileName);
    // Appends a copy of the handle; its index.
    virtual s32 addAnimationLibrary(const CColladaDatabase& database);
    virtual void remAnimationLibrary(const CColladaDatabase&) {}
    virtual void remAnimationLibrary(s32) {}
    // Channels, tracks, bindings and the per-database times; run once,
    // after every database and the template are in.
    virtual void compile();

    // Makes a transformation template of the node tree (node and its
    // Collada descendants), or of the visual scenes of database, the set's
    // template, replacing any earlier one.
    void addAnimationTemplate(const CSceneNode* node);
    void addAnimationTemplate(const CColladaDatabase& database);
    // Forgets the template. One whose channels a compile took stays with
    // the set until it dies: the channels and bindings point into it.
    void remAnimationTemplate();
    const IAnimationSetTemplate* getAnimationTemplate() const { return m_template.get(); }

    s32 getAnimationCount() const { return s32(m_databases.size()); }
    s32 getAnimatedTrackCount() const { return s32(m_animatedTrackCount); }
    // The default clip's times of database index (0 out of range or before compile).
    s32 getAnimationLength(u32 index) const { return index < m_lengths.size() ? m_lengths[index] : 0; }
    s32 getAnimationStart(u32 index) const { return index < m_starts.size() ? m_starts[index] : 0; }
    s32 getAnimationEnd(u32 index) const { return index < m_ends.size() ? m_ends[index] : 0; }
    const CColladaDatabase& getDatabase(s32 index) const { return m_databases[size_t(index)]; }
    // Entry database × track count + track.
    const SBinding& getBinding(s32 index) const { return m_bindings[size_t(index)]; }
    s32 getBindingCount() const { return s32(m_bindings.size()); }

private:
    // Whether some way exists for database to supply channel.
    bool canSupply(const CColladaDatabase& database, const db::SChannelRecord& channel) const;
    void compileInternal();

    E_MISMATCH_BEHAVIOR m_mismatchBehavior = EMB_REMOVE;
    std::vector<db::SChannelRecord> m_channels;
    std::vector<IAnimationTrackEx*> m_tracks;
    std::vector<CColladaDatabase> m_databases;
    std::vector<SBinding> m_bindings;
    u32 m_animatedTrackCount = 0;
    std::vector<s32> m_starts, m_ends, m_lengths;
    std::unique_ptr<IAnimationSetTemplate> m_template;
    // Templates removed after a compile used them.
    std::vector<std::unique_ptr<IAnimationSetTemplate>> m_retiredTemplates;
    bool m_templateCompiled = false;
};

} // namespace collada
} // namespace quarn
