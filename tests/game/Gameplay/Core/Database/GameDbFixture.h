#pragma once

#include "Application/Data/GlobalStringTable.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "support/GameDbWriter.h"
#include "support/GlobalStringTableWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// A database loaded from files written by the fixture writers: names get
// string ids on first use, and the string table is loaded once, before the
// first record.
class GameDbTest : public ::testing::Test {
protected:
    void SetUp() override { CGameDatabase::ResetStatics(); }
    void TearDown() override {
        db.Clean();
        CGameDatabase::ResetStatics();
    }

    uint32_t str(const std::string& text) {
        auto found = m_ids.find(text);
        if (found != m_ids.end())
            return found->second;
        const uint32_t id = 1000 + uint32_t(m_ids.size());
        m_ids[text] = id;
        m_strings.add(id, text);
        return id;
    }

    void prepareStrings() {
        if (m_stringsLoaded)
            return;
        m_stringBytes = m_strings.build();
        ASSERT_TRUE(m_table.Load(m_stringBytes.data(), unsigned(m_stringBytes.size())));
        db.SetStringTable(&m_table);
        m_stringsLoaded = true;
    }

    // Loads a whole file; true when the reader saw no framing fault.
    bool load(const kvtest::GameDbWriter& writer) {
        prepareStrings();
        m_file = writer.build();
        return CGameDbReader::LoadAll(db, m_file.data(), m_file.size());
    }

    E_GAMEDB_STATUS add(int16_t code, const std::vector<uint8_t>& payload) {
        prepareStrings();
        return db.LoadTemplateInstance(code, payload.data(), int(payload.size()));
    }

    void finish(bool alternateAttackMove = false) {
        db.FinishLoadingTemplates(unitLimits, researchLimits, alternateAttackMove);
    }

    // A unit template at the next position.
    kvtest::gdb::Unit unit(const std::string& typeName, int race = 1) {
        kvtest::gdb::Unit u;
        u.typeName = str(typeName);
        u.name = str(typeName + " name");
        u.typeId = m_nextTypeId++;
        u.race = race;
        u.uniqueId = 500 + u.typeId;
        return u;
    }

    CGameDatabase db;
    std::vector<int16_t> unitLimits;
    std::vector<int16_t> researchLimits;

private:
    kvtest::GlobalStringTableWriter m_strings;
    std::map<std::string, uint32_t> m_ids;
    std::vector<unsigned char> m_stringBytes;
    std::vector<uint8_t> m_file;
    GlobalStringTable m_table;
    bool m_stringsLoaded = false;
    int m_nextTypeId = 0;
};

// A row of a table as a vector, to compare with the values expected.
template <typename T>
std::vector<T> rowOf(const CTableRow<T>& row) {
    return std::vector<T>(row.begin(), row.end());
}

// One decoded field beside the value written.
struct SFieldCheck {
    const char* field;
    double written;
    double decoded;
};

inline void ExpectFields(const char* kind, const std::vector<SFieldCheck>& fields) {
    for (const SFieldCheck& f : fields)
        EXPECT_EQ(f.written, f.decoded) << kind << "." << f.field;
}
