// The database's storage: records that keep their addresses, keyed rows laid
// out flat, and look-ups by unique id, each against the plain form it replaced.
#include "Gameplay/Core/Database/ByteLimits.h"
#include "Gameplay/Core/Database/CKeyedRows.h"
#include "Gameplay/Core/Database/CRecordTable.h"
#include "GameDbFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using kvtest::GameDbWriter;
namespace gdb = kvtest::gdb;

namespace {

struct SCounted {
    static int live;
    int value;
    std::vector<int> payload;
    SCounted() : value(0) { ++live; }
    explicit SCounted(int v) : value(v), payload(size_t(v % 5), v) { ++live; }
    SCounted(SCounted&& other) noexcept : value(other.value), payload(std::move(other.payload)) { ++live; }
    SCounted(const SCounted& other) : value(other.value), payload(other.payload) { ++live; }
    ~SCounted() { --live; }
};
int SCounted::live = 0;

} // namespace

TEST(RecordTable, RecordsKeepTheirPlaceWhileTheTableGrowsAndAreDestroyedOnce) {
    {
        CRecordTable<SCounted> table;
        std::vector<const SCounted*> addresses;
        // Past several block boundaries (16, 48, 112, ...).
        for (int i = 0; i < 1000; ++i)
            addresses.push_back(&table.push(SCounted(i)));
        ASSERT_EQ(1000u, table.size());
        EXPECT_EQ(1000, SCounted::live);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(addresses[size_t(i)], &table[size_t(i)]) << i;
            ASSERT_EQ(i, table[size_t(i)].value) << i;
            ASSERT_EQ(size_t(i % 5), table[size_t(i)].payload.size()) << i;
        }
        EXPECT_EQ(nullptr, table.at(-1));
        EXPECT_EQ(nullptr, table.at(1000));
        EXPECT_EQ(addresses[999], table.at(999));
        int visited = 0;
        for (const SCounted& record : table)
            EXPECT_EQ(visited++, record.value);
        EXPECT_EQ(1000, visited);

        // A cleared table reuses its blocks from the first place on.
        table.clear();
        EXPECT_EQ(0, SCounted::live);
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(addresses[0], &table.push(SCounted(7)));
        table.push(SCounted(8));
    }
    EXPECT_EQ(0, SCounted::live); // the destructor destroyed what was left
}

// The block-by-block walk visits every record once, in order, across the
// block boundaries, after a refused record and after the table was cleared.
TEST(RecordTable, ForEachVisitsEveryRecordInOrder) {
    CRecordTable<int32_t> table;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 120; ++i) { // blocks of 16, 32 and 64, and into a fourth
            table.push(int32_t(i));
            table.pushIf([](int32_t&) { return false; });
        }
        std::vector<int32_t> visited;
        table.forEach([&](const int32_t& value) { visited.push_back(value); });
        ASSERT_EQ(120u, visited.size()) << "round " << round;
        for (int i = 0; i < 120; ++i)
            ASSERT_EQ(i, visited[size_t(i)]) << "round " << round;
        table.clear();
        int none = 0;
        table.forEach([&](const int32_t&) { ++none; });
        EXPECT_EQ(0, none);
    }
}

// A record filled in its place and refused leaves the table as it was, for
// records with a destructor and for plain ones (copied from a blank record):
// the next one takes the same place and starts from the defaults.
TEST(RecordTable, ARefusedRecordLeavesItsPlaceFree) {
    {
        CRecordTable<SCounted> table;
        table.push(SCounted(1));
        EXPECT_EQ(nullptr, table.pushIf([](SCounted& record) {
            record.payload.assign(3, 9);
            return false;
        }));
        EXPECT_EQ(1u, table.size());
        EXPECT_EQ(1, SCounted::live);
        const SCounted* kept = table.pushIf([](SCounted& record) {
            record.value = 2;
            return true;
        });
        ASSERT_NE(nullptr, kept);
        EXPECT_EQ(&table[1], kept);
        EXPECT_TRUE(kept->payload.empty());
        EXPECT_EQ(2u, table.size());
    }
    EXPECT_EQ(0, SCounted::live);
    struct SPlain {
        int32_t a = 0;
        int64_t words[40] = {};
        const char* name = nullptr;
    };
    CRecordTable<SPlain> plain;
    for (int i = 0; i < 40; ++i) { // past the first block
        EXPECT_EQ(nullptr, plain.pushIf([](SPlain& record) {
            record.a = 5, record.words[39] = 7, record.name = "x";
            return false;
        }));
        SPlain* added = plain.pushIf([&](SPlain& record) {
            EXPECT_EQ(0, record.a);
            EXPECT_EQ(0, record.words[39]);
            EXPECT_EQ(nullptr, record.name);
            record.a = i;
            return true;
        });
        ASSERT_NE(nullptr, added);
        EXPECT_EQ(&plain[size_t(i)], added);
    }
    ASSERT_EQ(40u, plain.size());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(i, plain[size_t(i)].a);
}

// Rows against a map of vectors, keys dense (laid out by counting), sparse
// (sorted) and rising (laid out as they come), with look-ups between additions.
TEST(KeyedRows, RowsMatchAMapOfVectorsInArrivalOrder) {
    struct SCase {
        const char* what;
        int lowest;
        int highest;
        bool rising;
    };
    const SCase cases[] = {{"dense keys", 0, 40, false},
                           {"sparse keys", -30000, 30000, false},
                           {"one key", 5, 5, false},
                           {"rising keys", 0, 2, true}};
    for (const SCase& c : cases) {
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> keyOf(c.lowest, c.highest);
        CKeyedRows<int16_t> rows;
        std::map<int, std::vector<int16_t>> model;
        std::vector<int> keys;
        for (int i = 0; i < 600; ++i) {
            int key = i % 50 == 49 && !keys.empty() ? keys.back() : keyOf(random);
            if (c.rising)
                key = (keys.empty() ? 0 : keys.back()) + keyOf(random);
            keys.push_back(key);
            rows.Add(key, int16_t(i));
            model[key].push_back(int16_t(i));
            if (i % 97 == 0) { // a look-up mid-way, then more arrivals
                const CTableRow<int16_t> row = rows.Find(key);
                EXPECT_EQ(model[key], std::vector<int16_t>(row.begin(), row.end())) << c.what << " at " << i;
            }
        }
        for (int key : keys) {
            const CTableRow<int16_t> row = rows.Find(key);
            ASSERT_EQ(model[key], std::vector<int16_t>(row.begin(), row.end())) << c.what << " key " << key;
        }
        EXPECT_TRUE(rows.Find(*std::max_element(keys.begin(), keys.end()) + 1).empty()) << c.what;
        auto expected = model.begin();
        rows.ForEachRow([&](int32_t key, const CTableRow<int16_t>& row) {
            EXPECT_EQ(expected->first, key) << c.what;
            EXPECT_EQ(expected->second, std::vector<int16_t>(row.begin(), row.end())) << c.what;
            ++expected;
            return false;
        });
        EXPECT_TRUE(expected == model.end()) << c.what;
        rows.Clear();
        EXPECT_TRUE(rows.Find(keys.front()).empty()) << c.what;
    }
}

// Unique ids in no order, one given twice: the template added last with an
// id is found, while loading, after finishing and after a later template.
// The word-at-a-time check against one comparison a byte, for every limit
// around the seven-bit boundary, with the one byte at or past the limit at
// each place of a word and in the tail.
TEST(ByteLimits, AnyByteAtLeastMatchesAByteByByteCheck) {
    std::mt19937 random(52);
    std::vector<uint8_t> bytes(37);
    for (unsigned limit = 0; limit <= 257; ++limit) {
        for (int round = 0; round < 40; ++round) {
            const size_t count = random() % bytes.size();
            // Mostly bytes just under the limit (carries and the top bit), one
            // at or over it half the time.
            for (size_t i = 0; i < count; ++i)
                bytes[i] = uint8_t(limit == 0 ? 0 : random() % 2 ? limit - 1 - random() % 3 % limit : random() % limit);
            if (count && random() % 2)
                bytes[random() % count] = uint8_t(std::min(255u, limit + unsigned(random() % 2 ? 0 : random() % 256)));
            bool expected = false;
            for (size_t i = 0; i < count; ++i)
                expected = expected || bytes[i] >= limit;
            ASSERT_EQ(expected, AnyByteAtLeast(bytes.data(), count, limit)) << "limit " << limit << " count " << count;
        }
    }
}

TEST_F(GameDbTest, UniqueIdsInAnyOrderFindTheLastTemplateOfTheirId) {
    GameDbWriter w;
    const int ids[] = {900, 300, 700, 300, 100};
    for (int id : ids) {
        gdb::Unit u = unit("type");
        u.uniqueId = id;
        w.unit(u);
    }
    ASSERT_TRUE(load(w));
    EXPECT_EQ(db.FindTemplate(3), db.FindTeplateByUniqId(300));
    EXPECT_EQ(db.FindTemplate(0), db.FindTeplateByUniqId(900));
    EXPECT_EQ(nullptr, db.FindTeplateByUniqId(500));
    finish();
    EXPECT_EQ(db.FindTemplate(4), db.FindTeplateByUniqId(100));
    EXPECT_EQ(db.FindTemplate(3), db.FindTeplateByUniqId(300));
    EXPECT_EQ(nullptr, db.FindTeplateByUniqId(1000));

    gdb::Unit later = unit("type");
    later.uniqueId = 700;
    ASSERT_EQ(GDB_STORED, add(gdb::UNIT, GameDbWriter::payload(later)));
    EXPECT_EQ(db.FindTemplate(5), db.FindTeplateByUniqId(700));
    EXPECT_EQ(db.FindTemplate(3), db.FindTeplateByUniqId(300));
}
