#pragma once

#include "headlessmatch/CCommandScript.h"
#include "headlessmatch/CMatchRunner.h"

#include <cstdint>
#include <vector>

// The fight a player lives through: two armies of `units` ground units of
// the sample database (half each) on a 32-tile map attack-move into each
// other and fight until one side is left. The sample's weapons hit at once;
// here every weapon record is given a flying projectile (shots, and every
// third template a missile), so that the tick carries the projectiles a real
// database's weapons launch. The files are removed when it goes.
class CFightBenchFixture {
public:
    explicit CFightBenchFixture(int units);
    ~CFightBenchFixture();
    CFightBenchFixture(const CFightBenchFixture&) = delete;
    CFightBenchFixture& operator=(const CFightBenchFixture&) = delete;

    const CMatchRunner::SSetup& GetSetup() const { return m_setup; }
    const CCommandScript& GetOrders() const { return m_orders; }
    // Weapon records given a flying projectile (0: the sample changed shape).
    int GetFlyingWeapons() const { return m_flyingWeapons; }

    // Ticks from the first until one side is left (the runner's winner), at
    // most `limit`; -1 when the match does not load. The simulation is
    // deterministic, so every fresh match of the fixture fights as long.
    int MeasureFightTicks(int limit) const;

    // Gives every weapon record of a game database a flying projectile;
    // returns how many it changed. Frames are walked by their size fields and
    // a database whose frames do not fit its bytes is left as it is.
    static int GiveWeaponsProjectiles(std::vector<uint8_t>& database);

private:
    CMatchRunner::SSetup m_setup;
    CCommandScript m_orders;
    int m_flyingWeapons = 0;
};
