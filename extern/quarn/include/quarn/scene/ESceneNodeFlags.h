#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace scene {

// The bits of a node's state word.
enum E_SCENE_NODE_FLAG : u32 {
    ESNF_VISIBLE = 0x1,
    ESNF_SCALE_CHANGED = 0x2,
    ESNF_ROTATION_CHANGED = 0x4,
    ESNF_POSITION_CHANGED = 0x8,
    // The absolute matrix must follow a new relative matrix.
    ESNF_RELATIVE_CHANGED = 0x10,
    // Children must recompute their absolute matrices this frame.
    ESNF_ABSOLUTE_CHANGED = 0x20,
    ESNF_PARENT_CHANGED = 0x40,
    // Left out of scene files.
    ESNF_DEBUG_OBJECT = 0x80,
    ESNF_BOX_DIRTY = 0x100,
    ESNF_ANIMATED = 0x200,
    ESNF_ANIMATE_VISIBLE_ONLY = 0x400,
    ESNF_SHADOW_CASTER = 0x800,

    // The bits that make the absolute matrix stale.
    ESNF_ABSOLUTE_STALE_MASK = ESNF_SCALE_CHANGED | ESNF_ROTATION_CHANGED | ESNF_POSITION_CHANGED |
                               ESNF_RELATIVE_CHANGED | ESNF_PARENT_CHANGED,
    ESNF_LOCAL_CHANGED_MASK = ESNF_SCALE_CHANGED | ESNF_ROTATION_CHANGED | ESNF_POSITION_CHANGED,
    // A new node: visible, its local transform to build, animated while visible.
    ESNF_INITIAL = ESNF_VISIBLE | ESNF_LOCAL_CHANGED_MASK | ESNF_ANIMATED | ESNF_ANIMATE_VISIBLE_ONLY
};

static_assert(ESNF_ABSOLUTE_STALE_MASK == 0x5E, "stale mask");
static_assert(ESNF_INITIAL == 0x60F, "initial state word");

} // namespace scene
} // namespace quarn
