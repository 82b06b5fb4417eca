#pragma once

#include "Application/Data/StringManager.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "Gameplay/Core/Level/ILevelServices.h"

#include <functional>
#include <vector>

// What a level needs from outside the simulation when nothing is drawn,
// heard or touched: the absent forms of every service, the match's global
// string table, which a headless level still reads its names from, and,
// for a level played from a data root, the level catalogue and the level's
// own string pack.
class CHeadlessLevelServices : public ILevelServices {
public:
    // Loads a level's string pack into the strings' level slot.
    typedef std::function<bool(const LevelInfo&, StringManager&)> TLoadStrings;

    explicit CHeadlessLevelServices(std::vector<unsigned char> stringTable) : m_stringTable(std::move(stringTable)) {}

    // The catalogue (borrowed) and how a level's strings are loaded.
    void SetCatalogue(const CLevelCatalogue* catalogue, TLoadStrings loadStrings) {
        m_catalogue = catalogue;
        m_loadStrings = std::move(loadStrings);
    }
    // The texts loaded for the level (its own pack in the level slot).
    const StringManager& GetStrings() const { return m_strings; }

    const void* GetStringTableData(unsigned int& size) const override {
        size = (unsigned int)m_stringTable.size();
        return m_stringTable.empty() ? nullptr : m_stringTable.data();
    }
    const LevelInfo* GetLevelInfo(int levelId) const override {
        return m_catalogue ? m_catalogue->GetLevelInfo(levelId) : nullptr;
    }
    int GetLevelIdFromFilename(const std::string& fileName) const override {
        return m_catalogue ? m_catalogue->GetLevelIdFromFilename(fileName.c_str()) : -1;
    }
    void LoadLevelStrings(const LevelInfo& level) override {
        if (m_loadStrings)
            m_loadStrings(level, m_strings);
    }

private:
    std::vector<unsigned char> m_stringTable;
    const CLevelCatalogue* m_catalogue = nullptr;
    TLoadStrings m_loadStrings;
    StringManager m_strings;
};
