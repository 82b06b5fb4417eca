// Track selection. Transform channels (1 to 13) choose by key format among
// thirty generated kinds; the other channels ignore it. Material parameters
// (86) choose by the component type and count of sampler 0's keys and, for
// one component per key, by the default value's count c and mask m through
// a table of c rows and one column per mask bit (column 0 the whole value).
// Every kind is one instance for the program, created on first use. A
// single-component material animation without a default-value record, or
// (for floats) with a count outside 1 to 4, gets no track. The whole-value
// kinds that a mask of no single bit selects read more values per key than
// such an animation stores; the accessor bounds their reads by the values
// there are, so they read fewer keys, never beyond the data.

#include "quarn/collada/animation/animationTrackSelection.h"

#include "quarn/collada/animation/CFloatEx.h"
#include "quarn/collada/animation/CTextureTransformEx.h"
#include "quarn/collada/animation/CVector3dEx.h"
#include "quarn/collada/animation/CVisibilityEx.h"
#include "quarn/collada/animation/CWeightEx.h"
#include "quarn/collada/animation/materialTracks.h"
#include "quarn/collada/animation/sceneNodeTracks.h"

namespace quarn {
namespace collada {

namespace {

using namespace track;

template <class KeyType>
IAnimationTrackEx* transformTrack(u32 type) {
    switch (type) {
    case ECHT_POSITION:
        return CSceneNodePositionTrack<KeyType>::getInstance();
    case ECHT_POSITION_X:
        return CSceneNodePositionXTrack<KeyType>::getInstance();
    case ECHT_POSITION_Y:
        return CSceneNodePositionYTrack<KeyType>::getInstance();
    case ECHT_POSITION_Z:
        return CSceneNodePositionZTrack<KeyType>::getInstance();
    case ECHT_ROTATION:
        return CSceneNodeRotationTrack<KeyType>::getInstance();
    case ECHT_SCALE:
        return CSceneNodeScaleTrack<KeyType>::getInstance();
    case ECHT_SCALE_X:
        return CSceneNodeScaleXTrack<KeyType>::getInstance();
    case ECHT_SCALE_Y:
        return CSceneNodeScaleYTrack<KeyType>::getInstance();
    case ECHT_SCALE_Z:
        return CSceneNodeScaleZTrack<KeyType>::getInstance();
    default:
        // The four angle types share one kind.
        return CSceneNodeRotationAngleTrack<KeyType>::getInstance();
    }
}

IAnimationTrackEx* transformTrack(u32 type, u32 keyFormat) {
    switch (keyFormat) {
    case db::SAnimationRecord::EKF_S8:
        return transformTrack<s8>(type);
    case db::SAnimationRecord::EKF_S16:
        return transformTrack<s16>(type);
    case db::SAnimationRecord::EKF_FLOAT:
        return transformTrack<f32>(type);
    default:
        return 0;
    }
}

// Rows: component count 1 to 4; columns: the whole value, then components 0 to 3.
const u32 TABLE_ROWS = 4, TABLE_COLUMNS = 5;
typedef IAnimationTrackEx* SFloatTable[TABLE_ROWS][TABLE_COLUMNS];

template <u32 N>
void fillRow(SFloatTable& table) {
    IAnimationTrackEx** row = table[N - 1];
    row[0] = CMaterialParameterTrack<f32, N, -1>::getInstance();
    row[1] = CMaterialParameterTrack<f32, N, 0>::getInstance();
    if (N > 1)
        row[2] = CMaterialParameterTrack<f32, N, (N > 1 ? 1 : 0)>::getInstance();
    if (N > 2)
        row[3] = CMaterialParameterTrack<f32, N, (N > 2 ? 2 : 0)>::getInstance();
    if (N > 3)
        row[4] = CMaterialParameterTrack<f32, N, (N > 3 ? 3 : 0)>::getInstance();
}

// The animatorsEx table, filled on first use.
const SFloatTable& floatTable() {
    static const struct STable {
        SFloatTable entries = {};
        STable() {
            fillRow<1>(entries);
            fillRow<2>(entries);
            fillRow<3>(entries);
            fillRow<4>(entries);
        }
    } table;
    return table.entries;
}

u32 maskColumn(s32 mask) {
    switch (mask) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 8:
        return 4;
    default:
        return 0;
    }
}

bool singleComponentShape(const db::SAnimationRecord& animation, s32& count, s32& mask) {
    if (!animation.u32At(24))
        return false;
    count = s32(animation.defaultComponentCount());
    mask = s32(animation.defaultComponentMask());
    return count >= 1 && count <= s32(TABLE_ROWS);
}

IAnimationTrackEx* byteMaterialTrack(const db::SAnimationRecord& animation, s32 components) {
    if (components == 3)
        return CMaterialParameterTrack<u8, 3, -1>::getInstance();
    if (components == 4)
        return CMaterialParameterTrack<u8, 4, -1>::getInstance();
    if (components != 1)
        return 0;
    if (!animation.u32At(24) || s32(animation.defaultComponentCount()) <= 1)
        return 0;
    switch (s32(animation.defaultComponentMask())) {
    case 1:
        return CMaterialParameterTrack<u8, 4, 0>::getInstance();
    case 2:
        return CMaterialParameterTrack<u8, 4, 1>::getInstance();
    case 4:
        return CMaterialParameterTrack<u8, 4, 2>::getInstance();
    case 8:
        return CMaterialParameterTrack<u8, 4, 3>::getInstance();
    case 15:
        return CMaterialParameterTrack<u8, 4, -1>::getInstance();
    default:
        return 0;
    }
}

IAnimationTrackEx* floatMaterialTrack(const db::SAnimationRecord& animation, s32 components) {
    switch (components) {
    case 2:
        return CMaterialParameterTrack<f32, 2, -1>::getInstance();
    case 3:
        return CMaterialParameterTrack<f32, 3, -1>::getInstance();
    case 4:
        return CMaterialParameterTrack<f32, 4, -1>::getInstance();
    case 1:
        break;
    default:
        return 0;
    }
    s32 count = 0, mask = 0;
    if (!singleComponentShape(animation, count, mask))
        return 0;
    return floatTable()[count - 1][maskColumn(mask)];
}

IAnimationTrackEx* materialTrack(const db::SAnimationRecord& animation) {
    const SRecordArray samplers = animation.samplers();
    if (samplers.count == 0)
        return 0;
    db::SSamplerRecord first;
    static_cast<SRecord&>(first) = samplers[0];
    switch (first.componentType()) {
    case EKCT_UNSIGNED_BYTE:
        return byteMaterialTrack(animation, first.componentCount());
    case EKCT_FLOAT:
        return floatMaterialTrack(animation, first.componentCount());
    default:
        return 0;
    }
}

bool isVectorParticleType(u32 type) { return type == 33 || type == 39 || type == 57 || type == 58 || type == 67; }

} // namespace

IAnimationTrackEx* selectAnimationTrack(const db::SAnimationRecord& animation) {
    if (!animation || animation.channels().count == 0)
        return 0;
    const u32 type = animation.channels()[0].u32At(8);
    if (type >= ECHT_POSITION && type <= ECHT_SCALE_Z)
        return transformTrack(type, animation.keyFormat());
    if (type == ECHT_MORPH_WEIGHT)
        return &CWeightEx::s_Instance;
    if (type == ECHT_LIGHT_COLOR)
        return CLightColorTrack::getInstance();
    if (type == ECHT_VISIBILITY)
        return &CVisibilityEx::s_Instance;
    if (type >= ECHT_PARTICLE_FIRST && type <= ECHT_PARTICLE_LAST)
        return isVectorParticleType(type) ? static_cast<IAnimationTrackEx*>(&CVector3dEx::s_Instance)
                                          : &CFloatEx::s_Instance;
    if (type == ECHT_MATERIAL_PARAMETER)
        return materialTrack(animation);
    if (type >= ECHT_TEXTURE_TRANSFORM_FIRST && type <= ECHT_TEXTURE_TRANSFORM_LAST)
        return &CTextureTransformEx::s_Instance;
    return 0;
}

} // namespace collada
} // namespace quarn
