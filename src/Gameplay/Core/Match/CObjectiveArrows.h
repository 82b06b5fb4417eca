#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"

#include <vector>

class EntityManager;
class RTSStream;

// One arrow a mission script set over an objective.
struct SObjectiveArrow {
    // The entity, level object or way point it marks.
    int id = 0;
    // The arrow picture the script chose.
    int kind = 0;
    // Follows the entity with the id; otherwise stays at the position.
    quarn::u8 followsEntity = 0;
    quarn::core::vector3df position = quarn::core::vector3df(0.f, 0.f, 0.f);
};

// The match's objective arrows, in the order the script added them, at
// most one per id. They are saved with the game; the simulation never reads
// them, so they are no part of the state hash.
class CObjectiveArrows {
public:
    // The arrow atlas holds seven pictures, each in two versions (kinds 0
    // to 6 and 7 to 13).
    enum { KIND_COUNT = 14 };
    // Bytes of one saved arrow, its pad bytes included: the bound on what a
    // stream of a given size can hold.
    enum { SAVED_ARROW_BYTES = 24 };

    static bool IsValidKind(int kind) { return kind >= 0 && kind < KIND_COUNT; }

    // Appends the arrow unless one with its id exists; false then.
    bool Add(const SObjectiveArrow& arrow);
    // Removes every arrow with the id, keeping the others' order; the number removed.
    int Remove(int id);
    // The arrow with the id; null when there is none.
    const SObjectiveArrow* Find(int id) const;
    // Arrows that follow an entity take its position; an arrow whose entity
    // is gone is removed. The number removed.
    int Follow(const EntityManager& entities);
    void Clear() { m_arrows.clear(); }

    const std::vector<SObjectiveArrow>& GetArrows() const { return m_arrows; }

    // The saved form: u32 count, then per arrow u32 id, u32 kind, u8
    // followsEntity and the position as three floats.
    void WriteObjectiveArrows(RTSStream& stream) const;
    // Replaces the arrows by the saved ones. A short stream, a kind outside
    // the atlas or two arrows of one id refuse the section with a log line:
    // the arrows are left as they were and the stream is put in error.
    bool ReadObjectiveArrows(RTSStream& stream);

private:
    std::vector<SObjectiveArrow> m_arrows;
};
