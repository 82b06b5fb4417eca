#pragma once

#include "quarn/collada/CAnimationBlock.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/particlesystem/IAnimationSampler.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace collada {

class CColladaDatabase;
class IAnimationTrackEx;

// The animations a Collada particle node hands its system: the colour and
// texture-transform tracks of its material and the curves of its scale
// parameters, each kept here (the system stores pointers to them), and the
// key data they are read from: the block of the database's first clip at
// its start, fetched once at init. As the system's sampler it evaluates
// them through the animation accessor.
class CParticleAnimations : public ps::IAnimationSampler {
public:
    enum E_SLOT { ES_COLOR = 0, ES_TEXTURE_TRANSFORM, ES_SIZE_SCALE, ES_SPEED_SCALE, ES_SPIN_SCALE,
                  ES_MOTION_RANDOM_SCALE, ES_COUNT };

    // The animations' key data for the database (none when it has no
    // animations); the models receive it as "AnimationDatabase".
    const void* fetchKeyData(const CColladaDatabase& database);
    // Keeps animation in slot and returns what the system stores, or null
    // for a missing animation or one no track plays.
    const void* bind(E_SLOT slot, const db::SAnimationRecord& animation);

    s32 getLength(const void* animation, const void* keyData, s32 channel) const override;
    // Colours come out as an SColor whatever the track's form (bytes or
    // floats of 0 to 1); scale curves as a float, transforms as five floats.
    void getValue(const void* animation, const void* keyData, s32 timeMs, void* out, s32& hint,
                  bool interpolate) const override;

private:
    struct STrack {
        db::SAnimationRecord record;
        const IAnimationTrackEx* track = 0;
        E_SLOT slot = ES_COUNT;
    };

    STrack m_tracks[ES_COUNT];
    db::SKeyDataRecord m_keyData;
    boost::intrusive_ptr<CAnimationBlock> m_block;
};

} // namespace collada
} // namespace quarn
