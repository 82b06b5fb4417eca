#pragma once

#include "../InterfaceFixtures.h"

#include "Application/Data/CStrings.h"
#include "Application/Data/StringManager.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "support/StringPackCompiler.h"

#include <gtest/gtest.h>

#include <list>

// A string table of one pack for the widgets' texts, installed while the
// object lives. The ids are StringManager::MakeStringId(slot, index).
class CHudTestStrings {
public:
    CHudTestStrings(int slot, const kvtest::StringPackCompiler::Strings& strings) : m_slot(slot) {
        AddPack(slot, strings);
        CWidgetContext::SetStrings(&m_strings);
    }
    ~CHudTestStrings() { CWidgetContext::SetStrings(nullptr); }
    CHudTestStrings(const CHudTestStrings&) = delete;
    CHudTestStrings& operator=(const CHudTestStrings&) = delete;

    // A further pack in the same table (its ids by the slot given).
    void AddPack(int slot, const kvtest::StringPackCompiler::Strings& strings) {
        kvtest::StringPackCompiler::SFiles& files = m_files.emplace_back();
        EXPECT_TRUE(kvtest::StringPackCompiler::compile(strings, files));
        quarn::io::IReadFile* texts = kvinterface::memoryFile(files.texts, "t.bin");
        quarn::io::IReadFile* offsets = kvinterface::memoryFile(files.offsets, "t.off");
        quarn::io::IReadFile* map = kvinterface::memoryFile(files.map, "t_map.bin");
        CStrings* pack = m_strings.CreateStringPack(slot);
        EXPECT_TRUE(pack);
        if (pack) {
            EXPECT_EQ(0, pack->LoadStringPack(texts, offsets));
            EXPECT_EQ(0, pack->LoadStringMap(map));
        }
        for (quarn::io::IReadFile* f : {texts, offsets, map})
            f->drop();
    }

    int id(int index) const { return StringManager::MakeStringId(m_slot, index); }

private:
    int m_slot;
    // The packs' bytes, in case a pack keeps reading them.
    std::list<kvtest::StringPackCompiler::SFiles> m_files;
    StringManager m_strings;
};
