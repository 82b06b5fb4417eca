/*
 * Saves and restores the local selection's block, writing and reading the fields in one shared
 * order.
 */
#include "Gameplay/Core/Level/SSelectionBlock.h"

#include "Application/Data/RTSStream.h"

void SSelectionBlock::Write(RTSStream& out) const {
    out << flags << activeGroup << lastSelectionKind << clickKind << clickPosition << clickedEntity;
    for (const EntityList& group : groups)
        group.Write(out);
}

bool SSelectionBlock::Read(RTSStream& in) {
    // A scratch block keeps the present one intact on failure.
    SSelectionBlock read;
    in >> read.flags >> read.activeGroup >> read.lastSelectionKind >> read.clickKind >> read.clickPosition >>
        read.clickedEntity;
    bool ok = !in.HasError();
    for (EntityList& group : read.groups)
        ok = ok && group.Read(in);
    // Active groups -1 to 2 pass; 3 is refused.
    if (!ok || in.HasError() || read.activeGroup < -1 || read.activeGroup >= GROUP_COUNT)
        return false;
    *this = read;
    return true;
}
