#pragma once

#include "Gameplay/Core/Entities/EntityList.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

class RTSStream;

// The local selection's block of a saved game, in the level's section:
// u32 interaction flags, i32 active group, u8 last selection kind, u8 click
// kind, three f32 click position, i32 clicked entity id (0 none), then the
// three groups in the entity list's save form. Read refuses (false, the
// block as it was) a block cut short or an active group out of range.
struct SSelectionBlock {
    enum { GROUP_COUNT = 3 };

    quarn::u32 flags = 0;
    quarn::s32 activeGroup = -1;
    quarn::u8 lastSelectionKind = 0;
    quarn::u8 clickKind = 0;
    quarn::core::vector3df clickPosition;
    quarn::s32 clickedEntity = 0;
    EntityList groups[GROUP_COUNT];

    void Write(RTSStream& out) const;
    bool Read(RTSStream& in);
};
