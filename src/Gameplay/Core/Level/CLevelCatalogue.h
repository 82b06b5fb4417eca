#pragma once

#include "Gameplay/Core/Level/ILevelCatalogueSource.h"
#include "Gameplay/Core/Level/LevelInfo.h"

#include <string>
#include <vector>

// The ordered list of every level: one name N a line of "levels.txt"
// (line feeds, carriage returns at line ends dropped), each described by
// N ".info" in its package N ".gla". An entry's position is the level id
// that settings, saves and loading use, so lines keep their positions: a
// description that cannot be read still gives an entry (logged), with the
// names derived from N and nothing else, and a line of carriage returns
// alone gives an empty entry (logged).
//
// Description, big-endian: i32 (unused), the base record (object id = the
// level number), then the level-info record (ComponentLayouts.h).
class CLevelCatalogue {
public:
    static const char* const ENV_NAME[7];
    // The table's name of an environment index; "" outside the table.
    static const char* GetEnvironmentName(int environment);

    // Builds the catalogue unless it holds entries; false (logged) when
    // the level list cannot be read.
    bool InitLevelInfo(ILevelCatalogueSource& source);
    // Empties the catalogue and the campaign names (a language change).
    void Clear();

    size_t GetCount() const { return m_levels.size(); }
    // Null for an id outside the catalogue.
    const LevelInfo* GetLevelInfo(int id) const;
    // The first entry flagged menu level, -1 when none.
    int GetMenuLevelId() const;
    // The first entry whose level file equals the name exactly, -1 when none.
    int GetLevelIdFromFilename(const char* name) const;
    // Campaign names in order of first appearance.
    const std::vector<std::string>& GetCampaignNames() const { return m_campaignNames; }

private:
    LevelInfo ReadEntry(ILevelCatalogueSource& source, const std::string& base);

    std::vector<LevelInfo> m_levels;
    std::vector<std::string> m_campaignNames;
};
