#pragma once

#include "../InterfaceFixtures.h"

#include "Application/Data/CStrings.h"
#include "Application/Data/StringManager.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "support/StringPackCompiler.h"

#include <gtest/gtest.h>

// A string table of one pack for the widgets' texts, installed while the
// object lives. The ids are StringManager::MakeStringId(slot, index).
class CHudTestStrings {
public:
    CHudTestStrings(int slot, const kvtest::StringPackCompiler::Strings& strings) : m_slot(slot) {
        EXPECT_TRUE(kvtest::StringPackCompiler::compile(strings, m_files));
        quarn::io::IReadFile* texts = kvinterface::memoryFile(m_files.texts, "t.bin");
        quarn::io::IReadFile* offsets = kvinterface::memoryFile(m_files.offsets, "t.off");
        quarn::io::IReadFile* map = kvinterface::memoryFile(m_files.map, "t_map.bin");
        CStrings* pack = m_strings.CreateStringPack(slot);
        EXPECT_TRUE(pack);
        if (pack) {
            EXPECT_EQ(0, pack->LoadStringPack(texts, offsets));
            EXPECT_EQ(0, pack->LoadStringMap(map));
        }
        for (quarn::io::IReadFile* f : {texts, offsets, map})
            f->drop();
        CWidgetContext::SetStrings(&m_strings);
    }
    ~CHudTestStrings() { CWidgetContext::SetStrings(nullptr); }
    CHudTestStrings(const CHudTestStrings&) = delete;
    CHudTestStrings& operator=(const CHudTestStrings&) = delete;

    int id(int index) const { return StringManager::MakeStringId(m_slot, index); }

private:
    int m_slot;
    kvtest::StringPackCompiler::SFiles m_files;
    StringManager m_strings;
};
