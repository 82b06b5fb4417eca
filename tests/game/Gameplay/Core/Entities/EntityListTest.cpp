/*
 * Checks an ordered list of entity ids through editing, its two byte forms and its clean-up
 * against live entities. The buffer form is a 16-bit count and then 32-bit ids, low byte first,
 * where a count of 0xFFFF stands for the player's own group. Reading it therefore needs the match
 * and a player id. The saved form goes through a stream that aligns the count. In both forms a bad
 * record is refused whole and the old ids stay.
 */
#include "support/TempDataDir.h"
#include "support/sim/MatchFixture.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Goes through AddEntity, which drops repeats, so a list with duplicates cannot be built this way.
EntityList ListOf(const std::vector<int>& ids) {
    EntityList list;
    for (int id : ids)
        list.AddEntity(id);
    return list;
}

TEST(EntityList, EditingKeepsOrderAndRefusesDuplicates) {
    // Only -1 means no entity to the constructor; 0 is kept as an id here, although deserialize
    // refuses it.
    EXPECT_TRUE(EntityList(-1).IsEmpty());
    EXPECT_EQ(std::vector<int>{0}, EntityList(0).GetIds());
    EXPECT_EQ((std::vector<int>{5, 7}), ListOf({5, 7, 5}).GetIds());
    EXPECT_EQ((std::vector<int>{3}), ListOf({7, 3}).RemoveEntity(7).GetIds());
    EntityList sorted = ListOf({9, 2, 4});
    sorted.SortUniq();
    EXPECT_EQ((std::vector<int>{2, 4, 9}), sorted.GetIds());
    EXPECT_FALSE(EntityList(ManagedPtr<Entity>()).Size());
}

TEST(EntityList, SerializeWritesTheBufferForm) {
    const EntityList list = ListOf({16000, 16001});
    // Two bytes of count and four for each of two ids make 10. 16000 is 0x3E80, written as 80 3E
    // 00 00.
    unsigned char buffer[10] = {};
    EXPECT_EQ(10u, list.serialize(buffer, 10, false));
    EXPECT_EQ((Bytes{0x02, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x81, 0x3E, 0x00, 0x00}), Bytes(buffer, buffer + 10));
    unsigned char untouched[10] = {};
    // One byte too few: nothing is written, but the size needed is still returned. A null buffer
    // asks for the size in the same way.
    EXPECT_EQ(10u, list.serialize(untouched, 9, false));
    EXPECT_EQ(Bytes(10, 0), Bytes(untouched, untouched + 10));
    EXPECT_EQ(10u, list.serialize(nullptr, 100, false));
    // With the last argument true, only the group marker is written and the list's own ids are
    // left out.
    EXPECT_EQ(2u, list.serialize(buffer, 10, true));
    EXPECT_EQ(0xFF, buffer[0]);
    EXPECT_EQ(0xFF, buffer[1]);
    EXPECT_EQ(2u, EntityList().serialize(buffer, 10, false));
    EXPECT_EQ(0, buffer[0]);
}

class EntityListMatchTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        game->AddPlayer(3, 0, 0);
        // Out of numeric order on purpose of the check below, which expects the group's order to
        // be kept.
        game->GetPlayerById(3, false)->group->AddEntity(16005).AddEntity(16002);
    }
};

TEST_F(EntityListMatchTest, DeserializeReadsWhatTheBufferHolds) {
    EntityList list = ListOf({1});
    const Bytes group{0xFF, 0xFF};
    EXPECT_EQ(2, list.deserialize(*game, 3, group.data(), 2));
    EXPECT_EQ((std::vector<int>{16005, 16002}), list.GetIds());
    // The trailing 0xAA is not part of the record. The result is the number of bytes consumed, 10
    // of 11, so a caller can go on reading from there.
    const Bytes two{0x02, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0xAA};
    EXPECT_EQ(10, list.deserialize(*game, 3, two.data(), (unsigned)two.size()));
    // Taken as they come, duplicates too.
    EXPECT_EQ((std::vector<int>{16000, 16000}), list.GetIds());
    // A valid empty record consumes its 2 bytes and clears the list, whereas a refused one returns
    // 0.
    const Bytes empty{0x00, 0x00};
    EXPECT_EQ(2, list.deserialize(*game, 3, empty.data(), 2));
    EXPECT_TRUE(list.IsEmpty());
}

// Records from a peer are checked before the list takes them; a refused
// one leaves the list as it was and consumes nothing.
TEST_F(EntityListMatchTest, DeserializeRefusesBadRecords) {
    // The second case announces three ids, which need 14 bytes, but holds 10. The bytes FE FF read
    // as -2.
    const struct {
        const char* what;
        Bytes bytes;
        int player;
    } cases[] = {
        {"no count", {0x01}, 3},
        {"shorter than announced", {0x03, 0x00, 1, 0, 0, 0, 2, 0, 0, 0}, 3},
        {"group of a player the match lacks", {0xFF, 0xFF}, 9},
        {"negative count other than -1", {0xFE, 0xFF}, 3},
        {"id 0", {0x01, 0x00, 0, 0, 0, 0}, 3},
        {"negative id", {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 3},
    };
    for (const auto& c : cases) {
        EntityList list = ListOf({42});
        EXPECT_EQ(0, list.deserialize(*game, c.player, c.bytes.data(), (unsigned)c.bytes.size())) << c.what;
        EXPECT_EQ(std::vector<int>{42}, list.GetIds()) << c.what;
    }
}

TEST_F(EntityListMatchTest, ValidateAndLookUpsKeepLiveEntitiesOnly) {
    EntityManager* m = game->m_entityManager;
    SEntitySpawn spawn;
    spawn.kinds = 1u << EEK_UNIT;
    ManagedPtr<Entity> a = m->CreateEntity(0, spawn), b = m->CreateEntity(0, spawn), c = m->CreateEntity(0, spawn);
    EntityList list;
    list.AddEntity(a).AddEntity(b).AddEntity(c);
    m->RemoveEntity(b->m_id);
    // The removed entity's id still holds position 1, so the lookup there finds nothing while c
    // stays at 2. Positions shift only once Validate drops the dead id.
    EXPECT_FALSE(list.FindEntityAt(*m, 1));
    EXPECT_FALSE(list.FindEntityAt(*m, 3));
    EXPECT_FALSE(list.FindEntityAt(*m, -1));
    EXPECT_EQ(c.get(), list.FindEntityAt(*m, 2).get());
    list.Validate(*m);
    EXPECT_EQ((std::vector<int>{a->m_id, c->m_id}), list.GetIds());
    list.RemoveEntity(a);
    EXPECT_EQ(std::vector<int>{c->m_id}, list.GetIds());
}

class EntityListSaveTest : public kvtest::TempDataDirTest {};

TEST_F(EntityListSaveTest, SaveFormIsAlignedCountAndUnalignedIds) {
    {
        RTSStream out(RTSStream::MODE_WRITE, "list.svd");
        out << uint8_t(7);
        out << ListOf({16000, 16001});
        out << uint8_t(9);
        ASSERT_TRUE(out.Close());
    }
    // The leading byte leaves the stream at offset 1, so one zero pads the count to offset 2. The
    // ids follow at 4 and 8, and the closing 9 is at 12.
    const Bytes file = kvtest::readFile("data/list.svd");
    EXPECT_EQ((Bytes{7, 0, 2, 0, 0x80, 0x3E, 0, 0, 0x81, 0x3E, 0, 0, 9}), file);
    RTSStream in(RTSStream::MODE_READ, "list.svd");
    uint8_t before = 0, after = 0;
    EntityList list;
    in >> before >> list >> after;
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ((std::vector<int>{16000, 16001}), list.GetIds());
    // Holds only if reading skips the same padding and stops right after the last id.
    EXPECT_EQ(9, after);
}

TEST_F(EntityListSaveTest, ShortOrNegativeSavedListsAreRefused) {
    {
        RTSStream out(RTSStream::MODE_WRITE, "short.svd");
        // Announces five ids but supplies one, so reading runs out partway and must not leave a
        // partial list.
        out << int16_t(5) << int32_t(16000);
        ASSERT_TRUE(out.Close());
        RTSStream neg(RTSStream::MODE_WRITE, "neg.svd");
        neg << int16_t(-3);
        ASSERT_TRUE(neg.Close());
    }
    for (const char* name : {"short.svd", "neg.svd"}) {
        RTSStream in(RTSStream::MODE_READ, name);
        EntityList list = ListOf({42});
        EXPECT_FALSE(list.Read(in)) << name;
        EXPECT_EQ(std::vector<int>{42}, list.GetIds()) << name;
    }
}

} // namespace
