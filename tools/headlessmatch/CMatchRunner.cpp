#include "CMatchRunner.h"

#include "CAnimClipFiles.h"
#include "CHeadlessLevelServices.h"
#include "ReadWholeFile.h"

#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Manager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Sync/MatchState.h"

#include "Application/Log/CGameLog.h"

#include "quarn/core/Timer.h"

CMatchRunner::CMatchRunner() = default;

CMatchRunner::~CMatchRunner() { Unload(); }

void CMatchRunner::Unload() {
    // The level deletes its match.
    delete m_level;
    m_level = nullptr;
    m_game = nullptr;
    m_services.reset();
    m_clips.reset();
    m_nextOrder = 0;
    m_tick = 0;
}

bool CMatchRunner::Load(const SSetup& setup) {
    Unload();
    if (Game::s_game || CLevel::m_instance || Manager<Entity>::This) {
        CGameLog::error("Match runner: another match is alive");
        return false;
    }
    bool seated = setup.localPlayerId == 0;
    for (const SPlayer& player : setup.players)
        seated = seated || player.id == setup.localPlayerId;
    if (!seated) {
        CGameLog::error("Match runner: player %d has no seat", setup.localPlayerId);
        return false;
    }
    std::vector<uint8_t> level, library;
    if (!ReadWholeFile(setup.levelFile, level) || !ReadWholeFile(setup.libraryFile, library))
        return false;

    // The statics a fresh process starts with, so that ids and the seed do
    // not depend on what ran before in this one.
    Entity::s_uniqueId = Entity::FIRST_UNIQUE_ID - 1;
    quarn::os::Timer::TickCount = 0;
    m_services.reset(new CHeadlessLevelServices(setup.strings));
    m_level = CLevel::CreateLevel(m_services.get());
    // Not a level of the catalogue (id -1): no menu, campaign or ending rules.
    m_level->SetLevelFile(setup.levelFile, -1);
    if (!m_level->GetObjectManager().Load(library.data(), library.size())) {
        CGameLog::error("Match runner: object library %s refused", setup.libraryFile.c_str());
        Unload();
        return false;
    }
    m_game = Game::CreateGame(m_level);
    if (m_game->Init() != m_game) {
        CGameLog::error("Match runner: the match cannot be initialised");
        Unload();
        return false;
    }
    m_game->m_seed.SetSeed(setup.seed);
    for (const SPlayer& player : setup.players)
        m_game->AddPlayer(player.id, player.race, player.colour);
    if (setup.localPlayerId != 0)
        m_game->SetMainPlayerId(setup.localPlayerId, false);
    else if (!setup.players.empty())
        m_game->SetMainPlayerId(setup.players.front().id, false);

    CLevelLoader::SOptions options;
    if (setup.animationRoot) {
        m_clips.reset(new CAnimClipFiles(*setup.animationRoot));
        options.clipSource = m_clips.get();
    }
    const int total = m_level->InitLoading(setup.levelFile, level.data(), level.size(), setup.database.data(),
                                           setup.database.size(), false, options);
    float step = 1.f;
    while (m_level->LoadStep(step, total) != 0) {
    }
    m_level->FinishLoading();
    // The loader goes on past a refused file (the game shows an empty
    // level); a match to check has to be the level's.
    if (!m_game->m_terrain) {
        CGameLog::error("Match runner: level %s gave no terrain", setup.levelFile.c_str());
        Unload();
        return false;
    }
    m_level->Init();
    return true;
}

void CMatchRunner::IssueOrders() {
    const std::vector<CCommandScript::SMoveOrder>& orders = m_script.GetOrders();
    EntityManager& manager = *m_game->m_entityManager;
    for (; m_nextOrder < orders.size() && orders[m_nextOrder].tick <= m_tick; ++m_nextOrder) {
        const CCommandScript::SMoveOrder& order = orders[m_nextOrder];
        std::vector<ManagedPtr<Entity>> units;
        if (order.playerId != 0) {
            if (m_game->GetPlayerById(order.playerId, true))
                for (const ManagedPtr<Entity>& unit : manager.GetPlayerUnitsById(order.playerId))
                    units.push_back(unit);
        } else {
            for (int id : order.ids)
                units.push_back(manager.FindEntity(id));
        }
        const quarn::core::vector2df point(order.x, order.y);
        for (const ManagedPtr<Entity>& unit : units)
            if (unit && unit->IsUnit())
                unit->IssueMoveAction(manager, point, true, nullptr);
    }
}

void CMatchRunner::Tick() {
    if (!m_game)
        return;
    ++m_tick;
    IssueOrders();
    // Exactly one tick's worth: the accumulator holds no remainder.
    m_level->UpdateGameLogic(TICK_MS);
}

uint64_t CMatchRunner::Hash(IStateSink::E_VIEW view) const { return m_game ? HashMatch(*m_game, view) : 0; }

std::string CMatchRunner::Dump(IStateSink::E_VIEW view) const {
    return m_game ? DumpMatch(*m_game, view) : std::string();
}
