#pragma once

#include "Gameplay/Core/Level/ILevelServices.h"

#include <vector>

// What a level needs from outside the simulation when nothing is drawn,
// heard or touched: the absent forms of every service, and the match's
// global string table, which a headless level still reads its names from.
class CHeadlessLevelServices : public ILevelServices {
public:
    explicit CHeadlessLevelServices(std::vector<unsigned char> stringTable) : m_stringTable(std::move(stringTable)) {}

    const void* GetStringTableData(unsigned int& size) const override {
        size = (unsigned int)m_stringTable.size();
        return m_stringTable.empty() ? nullptr : m_stringTable.data();
    }

private:
    std::vector<unsigned char> m_stringTable;
};
