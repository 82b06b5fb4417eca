/*
 * Prepares a repeatable battle and measures how many ticks it lasts. The constructor writes the
 * level and library to temporary files, keeps the database in memory and patches its weapon
 * records there, so each runner loaded from the setup sees flying projectiles. Measuring plays a
 * fresh runner from that shared setup and script, leaving the fixture unchanged.
 */
#include "CFightBenchFixture.h"

#include "support/GameDbSample.h"
#include "support/WriteTempFile.h"
#include "writers/SampleLevel.h"

#include "Gameplay/Core/Entities/Projectile.h"

#include <memory>
#include <unistd.h>

namespace {

// The game database's frames: an 8-byte header, then per record a 16-bit
// code, a 16-bit payload size and the payload; a weapon's projectile kind is
// the 32-bit word at payload offset 40.
const size_t kFightDbHeader = 8;
const int kFightDbWeaponCode = 0x400;
const size_t kFightDbProjectileOffset = 40;
const int kFightUniqueId = 10002; // a ground unit of the sample database

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void fightDbPutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

} // namespace

// Works in two passes: the walk only collects payload offsets, and nothing is written until the
// frames are known to end exactly at the last byte.
int CFightBenchFixture::GiveWeaponsProjectiles(std::vector<uint8_t>& database) {
    std::vector<size_t> weapons;
    size_t at = kFightDbHeader;
    while (at + 4 <= database.size()) {
        const int code = database[at] | database[at + 1] << 8;
        const size_t size = size_t(database[at + 2] | database[at + 3] << 8);
        if (at + 4 + size > database.size())
            return 0;
        // The word at offset 40 needs a payload of at least 44 bytes; shorter weapon records are
        // passed over and not counted.
        if (code == kFightDbWeaponCode && size >= kFightDbProjectileOffset + 4)
            weapons.push_back(at + 4);
        at += 4 + size;
    }
    if (at != database.size())
        return 0;
    // The index counts collected weapons, not records: 0 and 1 get shots, 2 a missile, 5 the next
    // missile.
    for (size_t i = 0; i < weapons.size(); ++i)
        fightDbPutU32(&database[weapons[i] + kFightDbProjectileOffset], i % 3 == 2 ? PROJECTILE_MISSILE : PROJECTILE_SHOT);
    return int(weapons.size());
}

CFightBenchFixture::CFightBenchFixture(int units) {
    m_orders.Parse("1 attack player:1 0 0\n1 attack player:2 0 0\n");
    const kvwriters::SampleLevel level = kvwriters::BuildSampleLevel(32, units, {kFightUniqueId});
    m_setup.levelFile = kvtest::writeTempFile(level.level, "fight-bench");
    m_setup.libraryFile = kvtest::writeTempFile(level.library, "fight-bench");
    const kvtest::GameDbSample database = kvtest::BuildGameDbSample(24);
    m_setup.database = database.database;
    m_setup.strings = database.strings;
    m_flyingWeapons = GiveWeaponsProjectiles(m_setup.database);
}

CFightBenchFixture::~CFightBenchFixture() {
    unlink(m_setup.levelFile.c_str());
    unlink(m_setup.libraryFile.c_str());
}

int CFightBenchFixture::MeasureFightTicks(int limit) const {
    std::unique_ptr<CMatchRunner> runner(new CMatchRunner);
    if (!runner->Load(m_setup))
        return -1;
    // The script is set after loading and before the first tick.
    runner->SetScript(m_orders);
    int ticks = 0;
    while (ticks < limit && runner->Winner() == CMatchRunner::NO_WINNER_YET) {
        runner->Tick();
        ++ticks;
    }
    // A result equal to the limit can also mean that no side had won yet.
    return ticks;
}
