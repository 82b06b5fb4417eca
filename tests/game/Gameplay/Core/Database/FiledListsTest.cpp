// The sorted lists that replaced the templates' trees, held to std::map
// doing what the trees did, over random lists with repeated keys.
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CEventsByKey.h"
#include "Gameplay/Core/Database/CParamNames.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The names include prefixes of each other, a pair differing only in case, an empty one and null,
// so a lookup that compares too little would find the wrong template.
TEST(FiledListsTest, CommandNamesFindTheLastTemplateOfANameAsAMapDid) {
    static const char* const names[] = {"Move", "MoveTo", "", "Attack", "attack", "A", "Mov", nullptr};
    std::mt19937 random(20261218u);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("seed 20261218, round " + std::to_string(round));
        // The tables keep static state, so each round starts from a reset, and the last one is
        // followed by another for the tests after it.
        CCommandTables::ResetStatics();
        CCommandTables tables;
        std::map<std::string, int> expected;
        const int count = int(random() % 30);
        for (int k = 0; k < count; ++k) {
            SCommandTemplate command;
            // The id is the position in load order, which lets the lookup below tell which of
            // several equal names was found.
            command.id = k;
            command.name = names[random() % 8];
            ASSERT_EQ(GDB_STORED, tables.AddCommandTemplate(command));
            if (command.name)
                expected[command.name] = k;
        }
        // A null name is stored as a template but never entered in the map, and std::string cannot
        // be made from null, so it is left out here and asked for on its own below.
        for (const char* name : names) {
            if (!name)
                continue;
            const auto found = expected.find(name);
            const SCommandTemplate* command = tables.GetCommandTemplateByName(name);
            EXPECT_EQ(found == expected.end() ? -1 : found->second, command ? command->id : -1) << name;
        }
        EXPECT_EQ(nullptr, tables.GetCommandTemplateByName(nullptr));
    }
    CCommandTables::ResetStatics();
}

TEST(FiledListsTest, ParamNamesKeepTheLastPositionOfANameAsAMapDid) {
    static const char* const names[] = {"target", "speed", "", "cooldown", "count", "a", "ab", nullptr};
    std::mt19937 random(20261217u);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("seed 20261217, round " + std::to_string(round));
        const int count = int(random() % 40);
        std::vector<CParamNames::Entry> entries;
        std::map<std::string, int> expected;
        for (int k = 0; k < count; ++k) {
            const char* name = names[random() % 8];
            entries.emplace_back(name, k);
            // Unlike a command, a parameter without a name is filed under the empty one: with ""
            // at 2 and null at 5, at("") gives 5.
            expected[name ? name : ""] = k;
        }
        CParamNames filed;
        filed.Assign(entries);
        // Repeated names count once, so the size is that of the map and not the number of entries.
        ASSERT_EQ(expected.size(), filed.size());
        for (const char* name : names)
            if (name) {
                const auto found = expected.find(name);
                EXPECT_EQ(found == expected.end() ? -1 : found->second, filed.at(name)) << name;
            }
    }
    EXPECT_EQ(-1, CParamNames().at("target"));
    EXPECT_EQ(-1, CParamNames().at(nullptr));
}

TEST(FiledListsTest, EventsKeepTheFirstOfAKeyInKeyOrderAndRefileAsAMapDid) {
    std::vector<SCommandEventTemplate> events(64);
    std::mt19937 random(7u);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("seed 7, round " + std::to_string(round));
        std::vector<CEventsByKey::Entry> entries;
        std::map<uint32_t, const SCommandEventTemplate*> expected;
        const int count = int(random() % 100); // both sides of the short-list sort
        for (int i = 0; i < count; ++i) {
            // The same event may be drawn twice. Its earlier entry then keeps the old key while
            // the event holds the new one, so some entries are already out of step before the keys
            // are changed below.
            SCommandEventTemplate& event = events[random() % events.size()];
            event.key = random() % 24;
            entries.emplace_back(event.key, &event);
            // insert leaves an existing key alone, which makes the first entry of a key win.
            expected.insert(std::make_pair(event.key, &event));
        }
        CEventsByKey filed;
        filed.Assign(entries);
        ASSERT_EQ(std::vector<CEventsByKey::Entry>(expected.begin(), expected.end()),
                  std::vector<CEventsByKey::Entry>(filed.begin(), filed.end()));
        // Some events change key; the map version took every moved one out,
        // then put them back in key order where the key was still free.
        for (const auto& entry : expected)
            if (random() % 3 == 0)
                const_cast<SCommandEventTemplate*>(entry.second)->key = random() % 24;
        std::vector<const SCommandEventTemplate*> moved;
        for (auto it = expected.begin(); it != expected.end();) {
            // An event has moved when its own key differs from the one it is filed under. Taking
            // out all of these before putting any back lets two events trade keys: with 3 and 7
            // swapped one at a time, the first would find its new place taken.
            if (it->second->key != it->first) {
                moved.push_back(it->second);
                it = expected.erase(it);
            } else {
                ++it;
            }
        }
        // Goes by old key order: if events from 2 and 9 both now have key 5, the one from 2 gets
        // it and the other is dropped, as is one whose new key belongs to an event that stayed.
        for (const SCommandEventTemplate* event : moved)
            expected.insert(std::make_pair(event->key, event));
        filed.Refile();
        ASSERT_EQ(std::vector<CEventsByKey::Entry>(expected.begin(), expected.end()),
                  std::vector<CEventsByKey::Entry>(filed.begin(), filed.end()));
        // Keys are drawn modulo 24, so this asks for each possible key, absent ones included: at
        // gives null for those and find gives the end.
        for (uint32_t key = 0; key < 24; ++key) {
            const auto found = expected.find(key);
            EXPECT_EQ(found == expected.end() ? nullptr : found->second, filed.at(key));
            EXPECT_EQ(found == expected.end(), filed.find(key) == filed.end());
        }
    }
}

} // namespace
