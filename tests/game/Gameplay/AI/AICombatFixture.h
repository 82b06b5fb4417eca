#pragma once

#include "AIMatchFixture.h"

#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/UnitProps.h"

#include <deque>
#include <vector>

// Combat units are the fixture's templates given weapons of the test's own:
// each unit gets a copy of its template with the weapons, the armour and the
// health asked for.
class AICombatTest : public AIMatchTest {
protected:
    enum { ENEMY = 1 };

    void SetUp() override {
        AIMatchTest::SetUp();
        gun.targetLayer = EML_GROUND, gun.damage = 10, gun.shotMode = 1, gun.reloadTime = 1000;
        flak.targetLayer = EML_AIR, flak.damage = 10, flak.shotMode = 1, flak.reloadTime = 1000;
        dud = gun;
        dud.shotMode = 0;
        Executor().m_enemyId = ENEMY;
    }

    ManagedPtr<Entity> Unit(int player, float hp, const WeaponProps* first, const WeaponProps* second = nullptr,
                            int type = T_TANK, int layer = EML_GROUND, float x = 1000.f, float y = 1000.f,
                            int armor = 0) {
        const ManagedPtr<Entity> e = Place(type, player, x, y);
        props.push_back(*game->GetDatabase()->FindTemplate(type));
        UnitProps& p = props.back();
        p.weapons[0] = first, p.weapons[1] = second, p.armor = armor;
        e->m_props = &p;
        e->m_health = e->m_maxHealth = hp;
        e->m_layer = layer;
        return e;
    }

    // A building placed and counted, as the match's tick counts it.
    ManagedPtr<Entity> Building(int type, int player, float x, float y) {
        const ManagedPtr<Entity> e = Place(type, player, x, y);
        game->CountAllPlayersUnits();
        return e;
    }

    // Removes both sides' units but the one kept.
    void ClearUnits(const ManagedPtr<Entity>& kept) {
        for (int id : {int(AI), int(ENEMY)}) {
            std::vector<int> ids;
            for (const ManagedPtr<Entity>& e : Player(id).units)
                if (e.get() != kept.get())
                    ids.push_back(e->GetId());
            for (int unit : ids)
                game->m_entityManager->RemoveEntity(unit);
        }
    }

    WeaponProps gun, flak, dud;
    std::deque<UnitProps> props;
};
