#include "quarn/collada/IAnimationSetTemplate.h"

#include "quarn/collada/animation/sceneNodeTracks.h"

#include <algorithm>

namespace quarn {
namespace collada {

namespace {

// The float-key track of a transformation group.
IAnimationTrackEx* groupTrack(u32 group) {
    switch (group) {
    case CColladaDatabase::ECT_POSITION:
        return track::CSceneNodePositionTrack<f32>::getInstance();
    case CColladaDatabase::ECT_ROTATION:
        return track::CSceneNodeRotationTrack<f32>::getInstance();
    case CColladaDatabase::ECT_SCALE:
        return track::CSceneNodeScaleTrack<f32>::getInstance();
    default:
        return 0;
    }
}

// A channel of the group on target, over bytes: the record's layout with
// the type at 8 and a zero sub-target; the target id is held beside it, as
// these bytes lie in no container.
db::SChannelRecord makeChannel(u8 (&bytes)[db::ERS_CHANNEL], u32 group, const char* target) {
    for (u8& b : bytes)
        b = 0;
    for (u32 i = 0; i < 4; ++i)
        bytes[8 + i] = u8(group >> (8 * i));
    db::SChannelRecord channel;
    channel.data = bytes;
    channel.standaloneTarget = target;
    return channel;
}

} // namespace

void IAnimationSetTemplate::setUnAdded() {
    for (const std::unique_ptr<SAnimationTemplate>& entry : m_entries)
        entry->added = false;
}

void IAnimationSetTemplate::addChannels(std::vector<db::SChannelRecord>& channels,
                                        std::vector<IAnimationTrackEx*>& tracks) {
    for (const std::unique_ptr<SAnimationTemplate>& entry : m_entries) {
        if (entry->added)
            continue;
        IAnimationTrackEx* track = groupTrack(entry->group);
        if (!track)
            continue;
        entry->added = true;
        // The channel is made once: a second compile finds it listed already.
        if (entry->channel) {
            const u8* bytes = entry->channel.data;
            if (std::any_of(channels.begin(), channels.end(),
                            [bytes](const db::SChannelRecord& channel) { return channel.data == bytes; }))
                continue;
        } else {
            entry->channel = makeChannel(entry->channelBytes, entry->group, entry->target);
        }
        channels.push_back(entry->channel);
        tracks.push_back(track);
    }
}

} // namespace collada
} // namespace quarn
