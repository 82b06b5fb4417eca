/*
 * Checks the saved entity section byte by byte and then by reading it back. Saved() has the
 * manager write its state to a file in the temporary data directory and returns the raw bytes, and
 * Load() puts a byte vector into that same file and has the same manager read it. The tests look
 * up fields at fixed offsets in the bytes, or patch a good section and expect the load to take or
 * refuse it. A change to the record layout therefore has to be followed in the offsets here.
 */
#include "support/GameDbSample.h"
#include "support/TempDataDir.h"
#include "support/sim/MatchFixture.h"

#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include <cstring>
#include <vector>

namespace {

// The entity section byte for byte, on a match of the sample database with
// one player.
class EntityManagerSaveTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        // Behaviours are the match's own actions, whose frames the section holds.
        host.realActions = true;
        ASSERT_TRUE(CGameDbReader::LoadAll(*game->GetDatabase(), sample.database.data(), sample.database.size()));
        game->FinishLoadingTemplates(false);
        game->AddPlayer(1, 1, 0);
    }

    // The type must exist in the sample database, since the template is dereferenced at once to
    // get the kinds. Id 0 makes the manager draw the next id of its sequence.
    ManagedPtr<Entity> Spawn(int typeId) {
        SEntitySpawn spawn;
        spawn.props = game->GetDatabase()->FindTemplate(typeId);
        spawn.kinds = Entity::KindsOfTemplate(*spawn.props);
        spawn.ownerId = 1;
        spawn.position = quarn::core::vector3df(100.f, 200.f, 0.f);
        return game->m_entityManager->CreateEntity(0, spawn);
    }

    std::vector<unsigned char> Saved() {
        {
            // The inner scope ends the stream's life before the file is read back.
            RTSStream out(RTSStream::MODE_WRITE, "entities.sav");
            game->m_entityManager->Save(out);
            EXPECT_TRUE(out.Close());
        }
        return kvtest::readFile("data/entities.sav");
    }

    // Counts as failed both when the manager refuses the section and when it accepts it but leaves
    // the stream in error.
    bool Load(const std::vector<unsigned char>& bytes) {
        EXPECT_TRUE(kvtest::writeFile("data/entities.sav", bytes));
        RTSStream in(RTSStream::MODE_READ, "entities.sav");
        return game->m_entityManager->Load(in) && !in.HasError();
    }

    kvtest::TempDataDir dir;
    kvtest::GameDbSample sample = kvtest::BuildGameDbSample(24);
};

// Copies the four bytes, because a field's offset in the vector need not suit the alignment of an
// int. The caller must keep at + 4 within the vector; nothing here checks it.
int32_t I32(const std::vector<unsigned char>& b, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}

float F32(const std::vector<unsigned char>& b, size_t at) {
    float v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}

TEST_F(EntityManagerSaveTest, AnEmptyManagerWritesTwoZeroCountsAndTheCounter) {
    Entity::s_uniqueId = 16777;
    const std::vector<unsigned char> bytes = Saved();
    ASSERT_EQ(12u, bytes.size());
    EXPECT_EQ(0, I32(bytes, 0));
    EXPECT_EQ(0, I32(bytes, 4));
    EXPECT_EQ(16777, I32(bytes, 8));
    // Puts an entity into the manager and moves the counter to 16778, so that the load has to undo
    // both to pass.
    Spawn(1);
    ASSERT_TRUE(Load(bytes));
    EXPECT_TRUE(game->m_entityManager->GetEntities().empty());
    EXPECT_EQ(16777, Entity::s_uniqueId);
}

// Block A starts at 12 of the section (after the count, the id and the
// template), block B at 44; each field stands at its offset in the block.
TEST_F(EntityManagerSaveTest, TheRecordsFieldsStandAtTheirOffsetsAndReadBack) {
    ManagedPtr<Entity> e = Spawn(2);
    e->m_flag0 = 7;
    e->m_targetId = 0x1234;
    e->m_attackPause = 99;
    e->m_health = 55.5f;
    e->m_stealthed = 1;
    e->m_stealthProgress = 0.25f;
    e->m_holdPosition = 1;
    e->m_rallyPoint = quarn::core::vector3df(1.f, 2.f, 3.f);
    e->m_beingRepaired = 1;
    e->m_attackAnimInterruptible = 1;
    e->m_visionTile = 33;
    e->m_anim = 4;
    e->m_storedWorkerHealth = {70, 80};
    const int id = e->m_id;
    const GamePlayer& owner = *game->GetPlayerById(1, true);
    const size_t owned = owner.units.size() + owner.buildings.size();
    const std::vector<unsigned char> bytes = Saved();
    // Three ints come before block A (count, id, template), hence 12; block A is 32 bytes long,
    // hence 44 for block B.
    const size_t a = 12, b = 44;
    EXPECT_EQ(1, I32(bytes, 0));
    EXPECT_EQ(id, I32(bytes, 4));
    EXPECT_EQ(2, I32(bytes, 8));
    EXPECT_EQ(7, bytes[a + 0]);
    EXPECT_EQ(0, bytes[a + 1] | bytes[a + 2] | bytes[a + 3]) << "pad bytes are zeros";
    EXPECT_EQ(0x1234, I32(bytes, a + 4));
    EXPECT_EQ(99, I32(bytes, a + 28));
    EXPECT_EQ(100.f, F32(bytes, b + 24));
    EXPECT_EQ(200.f, F32(bytes, b + 28));
    EXPECT_EQ(55.5f, F32(bytes, b + 48));
    EXPECT_EQ(1, bytes[b + 61]);
    EXPECT_EQ(0.25f, F32(bytes, b + 64));
    EXPECT_EQ(1, bytes[b + 72]);
    // The rally point takes three floats from b + 128, so this is its Z.
    EXPECT_EQ(3.f, F32(bytes, b + 136));
    EXPECT_EQ(1, bytes[b + 164]);
    EXPECT_EQ(1, bytes[b + 167]);
    EXPECT_EQ(33, I32(bytes, b + 168));
    EXPECT_EQ(4, I32(bytes, b + 172));
    EXPECT_EQ(2, I32(bytes, b + 176)) << "the stored workers follow block B";
    EXPECT_EQ(80, I32(bytes, b + 184));
    e = ManagedPtr<Entity>();

    ASSERT_TRUE(Load(bytes));
    const ManagedPtr<Entity> loaded = game->m_entityManager->FindEntity(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(55.5f, loaded->m_health);
    EXPECT_EQ(0x1234, loaded->m_targetId);
    EXPECT_EQ(quarn::core::vector3df(1.f, 2.f, 3.f), loaded->m_rallyPoint);
    EXPECT_EQ((std::vector<int>{70, 80}), loaded->m_storedWorkerHealth);
    EXPECT_EQ(-1, loaded->m_visionTile) << "sight is applied anew";
    EXPECT_EQ(2, loaded->m_props->typeId);
    EXPECT_EQ(1, loaded->m_playerId);
    EXPECT_EQ(owned, owner.units.size() + owner.buildings.size()) << "back on its owner's lists";
}

// Damage a writer cannot make: each refused with the manager's line.
TEST_F(EntityManagerSaveTest, AnOrderOfTypeZeroIsEmptyAndDamagedRecordsAreRefused) {
    const ManagedPtr<Entity> e = Spawn(2);
    const int cooldowns = e->m_props->cooldownCount;
    e->ResetActions();
    e->ResetBehaviors();
    const std::vector<unsigned char> bytes = Saved();
    // The order count: after block B, the stored workers (none), the
    // cooldowns and the four links.
    const size_t orders = 44 + 176 + 4 + 4 * size_t(cooldowns) + 16;
    // Confirms the computed offset before it is used for patching: with the orders reset, a zero
    // count must stand there.
    ASSERT_EQ(0, I32(bytes, orders));
    std::vector<unsigned char> withEmpty = bytes;
    // Raises the low byte of the count to 1 and inserts four zero bytes behind it, which read as
    // one order of type 0. The load accepts it and adds no order.
    withEmpty[orders] = 1;
    withEmpty.insert(withEmpty.begin() + std::ptrdiff_t(orders + 4), {0, 0, 0, 0});
    ASSERT_TRUE(Load(withEmpty));
    EXPECT_TRUE((*game->m_entityManager->GetEntities().begin())->m_actions.empty());

    struct SCase {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const SCase cases[] = {
        {"a template the database lacks", 8, 5000},
        {"an id of 0", 4, 0},
        {"an order of an unknown type", orders, 1},  // with the type 0x...0 replaced below
        {"more orders than the stream holds", orders, 1000},
    };
    for (const SCase& c : cases) {
        std::vector<unsigned char> bad = bytes;
        std::memcpy(&bad[c.offset], &c.value, 4);
        // A count of 1 alone would take the bytes that follow as the order, so this case also
        // inserts a type of its own, 99, right behind the count.
        if (std::strcmp(c.what, "an order of an unknown type") == 0) {
            const int32_t unknown = 99;
            bad.insert(bad.begin() + std::ptrdiff_t(orders + 4), 4, 0);
            std::memcpy(&bad[orders + 4], &unknown, 4);
        }
        EXPECT_FALSE(Load(bad)) << c.what;
    }
}

} // namespace
