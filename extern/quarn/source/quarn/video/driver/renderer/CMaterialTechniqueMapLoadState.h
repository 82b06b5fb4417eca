#pragma once

#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/renderer/IMaterialTechniqueMapsReader.h"

#include <map>
#include <vector>

namespace quarn {
namespace video {

// Stores what the technique-maps reader finds into the manager: the names of
// maps and groups, one remapping table per declared (map, group) pair while
// the document is read, and the manager's technique-map block at the end.
//
// Each table holds one byte per technique of every renderer that has a
// range. Ranges are laid out when the root element is read; a renderer
// registered later during the same load (built from a "url") is given a
// range at the end of every table, identity in each, before a rule writes
// into it. A renderer without a range is never written for.
class CMaterialRendererManager::CMaterialTechniqueMapLoadState : public IMaterialTechniqueMapsReader {
public:
    explicit CMaterialTechniqueMapLoadState(CMaterialRendererManager* manager);

protected:
    u32 getIDCount(E_MAP_GROUP kind) const override;
    s32 getID(E_MAP_GROUP kind, const char* name) override;
    void clearIDs(E_MAP_GROUP kind) override;
    void clear() override;
    void insert(const SMapGroupKey& key) override;
    void endMapGroup(E_MAP_GROUP kind) override;
    void processRule(const char* from, u8 fromId, const char* to, u8 toId) override;
    void postLoad() override;

private:
    typedef std::map<SMapGroupKey, std::vector<u8> > TPairs;

    void processAssign(std::vector<u8>& table, const char* from, u8 fromId, const char* to, u8 toId);
    void assignRange(std::vector<u8>& table, u16 renderer, u8 fromId, u8 toId);
    // Gives a renderer registered after the ranges were laid out a range of
    // its own; false when it has none and none can be made.
    bool ensureRange(u16 renderer);

    TPairs m_pairs;
    TPairs::iterator m_current;
};

} // namespace video
} // namespace quarn
