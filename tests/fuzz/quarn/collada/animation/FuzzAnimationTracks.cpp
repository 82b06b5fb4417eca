// A binary Collada database from arbitrary bytes whose animations are
// evaluated through their tracks: every animation of the image, with the
// key data of each segment (embedded, or on-demand bytes read from where the
// segment says they lie in the file), at times before, inside and after its
// keys, from hints inside and outside the keys, plain, relative and through
// a shared cache. A key read that the accessor's bounds let through shows
// up under the sanitizers.
#include "quarn/collada/animation/CAnimationTrackEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/animationTrackSelection.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/core/quarnInit.h"

#include "driver/FuzzSeeds.h"
#include "writers/ColladaDbWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quarn;
using namespace quarn::collada;

namespace {

const size_t MAX_IMAGE = 1 << 20;

void evaluate(const SAnimationAccessor& a) {
    const CAnimationTrackEx* track = static_cast<const CAnimationTrackEx*>(a.getAnimator());
    // Room for the largest value (a texture transform's five floats).
    f32 out[8] = {};
    const s32 times[] = {-1000, 0, 1, 99, 100, 999, 1500, 2999, 70000};
    const s32 hints[] = {-5, 0, 1, 3, 1000};
    for (s32 t : times)
        for (s32 h : hints) {
            s32 hint = h;
            a.getValue(t, out, hint, true);
            hint = h;
            a.getValue(times[1], t, out, hint, true);
            // The tracks' own forms are reached only through valid accessors.
            if (a.isValid())
                track->getValue(a, t, out, 0.5f, false);
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvwriters::SStaticSceneFixture fixture;
    fixture.animated = true;
    kvfuzz::writeSeed("animated", fixture.write().build());
    fixture.animations = kvwriters::trackKindsSample();
    kvfuzz::writeSeed("track-kinds", fixture.write().build());
    kvwriters::ColladaDbWriter streamed;
    std::vector<kvwriters::SAnimationSegmentRecipe> segments(2);
    segments[0].end = 1000;
    segments[1].start = 1000;
    segments[1].end = 2000;
    segments[1].onDemand = true;
    kvwriters::writeAnimations(streamed, kvwriters::trackKindsSample(), segments);
    kvfuzz::writeSeed("streamed", streamed.build());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_IMAGE)
        return 0;
    static const bool initialised = (quarn::init(), true);
    (void)initialised;
    const std::vector<unsigned char> bytes(data, data + size);
    const boost::intrusive_ptr<res::CContainer> container =
        res::CContainer::view(bytes.data(), static_cast<u32>(bytes.size()), "fuzz.bdae", 0);
    if (!container)
        return 0;
    const boost::intrusive_ptr<CDatabaseImage> image = CDatabaseImage::create(container, 0);
    if (!image)
        return 0;
    const SRecordArray segments = image->getSegments();
    const u32 animations = image->getLibrary(db::EL_ANIMATIONS).count;
    for (u32 s = 0; s < segments.count; ++s) {
        db::SSegmentRecord segment;
        static_cast<SRecord&>(segment) = segments[s];
        db::SKeyDataRecord keys = segment.embeddedData();
        std::vector<u8> onDemand;
        if (!keys && u64(segment.fileOffset()) + segment.byteSize() <= bytes.size()) {
            onDemand.assign(bytes.begin() + segment.fileOffset(),
                            bytes.begin() + segment.fileOffset() + segment.byteSize());
            keys = db::SKeyDataRecord::standalone(onDemand.data(), static_cast<u32>(onDemand.size()));
        }
        if (!keys)
            continue;
        SAnimationAccessor::SKeyCache cache;
        cache.enabled = true;
        for (u32 i = 0; i < animations; ++i) {
            const db::SAnimationRecord animation = image->get<db::SAnimationRecord>(db::EL_ANIMATIONS, i);
            const IAnimationTrackEx* track = selectAnimationTrack(animation);
            if (!track)
                continue;
            evaluate(SAnimationAccessor(animation, track, keys));
            evaluate(SAnimationAccessor(animation, track, keys, &cache));
        }
    }
    return 0;
}
