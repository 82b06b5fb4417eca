/*
 * Keeps the upgrade levels of one building and decides for each research index whether the
 * building or its owner holds the state. Global researches go to the GamePlayer, the others to an
 * entry of m_localUpgrades, which the constructor fills from the tech tables. In an entry's state
 * byte, starting adds 1 and completing adds 1 again, so bit 0 flips on and then carries into the
 * level above it. Starting also locks the partner upgrade if this building has it. After a load
 * the building is known only by its id until PostLoadResolvePointers turns that id into a handle.
 */
#include "Gameplay/Core/Actions/EntityResearch.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Match/MatchTally.h"
#include "Gameplay/Core/Players/BoolWithReason.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IRTSCursor.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"

namespace {

// Ends the list of upgrades in a stream. It cannot clash with a real entry, since the keys are
// list indices from 0 up.
const quarn::s16 kEndMarker = -1;

// The player's state byte of a research; 0 beyond its table.
int PlayerState(const GamePlayer* player, int research) {
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (!player || research < 0 || (size_t)research >= player->research.size())
        return 0;
    return player->research[(size_t)research];
}

} // namespace

EntityResearch::EntityResearch() : m_playerId(0), m_loadedBuildingId(0) {}

EntityResearch::EntityResearch(const ManagedPtr<Entity>& building)
    : m_playerId(0), m_building(building), m_loadedBuildingId(0) {
    const Entity* e = building.get();
    // Without a building the object stays empty: player 0 and no upgrades, so local researches are
    // answered as not offered.
    if (!e)
        return;
    m_playerId = e->m_playerId;
    const Game* game = Game::s_game;
    if (!e->m_props || !game || !game->GetDatabase())
        return;
    const CTechTables& tech = game->GetDatabase()->Tech();
    for (int index = 0; index < tech.GetResearchCount(); ++index) {
        const ResearchProps* props = tech.GetResearch(index);
        if (!props || props->IsGlobal() || props->researcher != e->m_props->typeId)
            continue;
        // Keys are the list's indices, which a 16-bit key holds for any list
        // a database record count can make.
        const quarn::s16 key = quarn::s16(index);
        if (m_localUpgrades.count(key))
            continue;
        LocalUpgrade upgrade;
        upgrade.researchId = key;
        // A new entry starts at state 0 and locks 0: level 0, idle and free to start.
        m_localUpgrades[key] = upgrade;
    }
}

EntityResearch::~EntityResearch() {}

// Looked up again on each call and not kept, so the answer follows the current match; null without
// a match or a database.
const ResearchProps* EntityResearch::Props(int research) {
    const Game* game = Game::s_game;
    return game && game->GetDatabase() ? game->GetDatabase()->Tech().GetResearch(research) : nullptr;
}

GamePlayer* EntityResearch::Owner() const {
    return Game::s_game ? Game::s_game->GetPlayerById(m_playerId, true) : nullptr;
}

bool EntityResearch::IsLocalPlayer() const { return Game::s_game && Game::s_game->m_mainPlayerId == m_playerId; }

// The key is narrowed to 16 bits for the lookup, so the found key is compared with the full index.
// Index 65539 narrows to 3 and may hit entry 3, but 3 is not 65539 and the result is null.
EntityResearch::LocalUpgrade* EntityResearch::Find(int research) {
    const UpgradeMap::iterator found = m_localUpgrades.find(quarn::s16(research));
    return found == m_localUpgrades.end() || found->first != research ? nullptr : &found->second;
}

const EntityResearch::LocalUpgrade* EntityResearch::Find(int research) const {
    const UpgradeMap::const_iterator found = m_localUpgrades.find(quarn::s16(research));
    return found == m_localUpgrades.end() || found->first != research ? nullptr : &found->second;
}

// The order of the tests decides which reason the caller sees: an upgrade that is both locked and
// running reports the lock. StartResearch relies on this check to refuse a local upgrade that is
// already running.
BoolWithReason EntityResearch::CanResearchItem(int research) const {
    const ResearchProps* props = Props(research);
    if (!props)
        return BoolWithReason{BoolWithReason::E_LIMIT, -1};
    if (props->IsGlobal()) {
        const GamePlayer* owner = Owner();
        // A non-null owner implies a current match, because Owner finds it through Game::s_game;
        // the dereference depends on that.
        return owner ? owner->CanResearchItem(*Game::s_game, research) : BoolWithReason{BoolWithReason::E_LIMIT, -1};
    }
    const LocalUpgrade* upgrade = Find(research);
    if (!upgrade)
        return BoolWithReason{BoolWithReason::E_NOT_OFFERED, 0};
    if (upgrade->locks > 0)
        return BoolWithReason{BoolWithReason::E_LOCKED, 0};
    if (upgrade->IsRunning())
        return BoolWithReason{BoolWithReason::E_IN_PROGRESS, research};
    // The count is read as a signed byte like the level it is compared with. With a count of 2,
    // state 2 (level 1) may go on and state 4 (level 2) is done.
    const int levels = quarn::s8(props->levelCount);
    if (upgrade->CompletedLevel() >= levels)
        return BoolWithReason{BoolWithReason::E_ALL_LEVELS_DONE, levels};
    if (props->limit < 0)
        return BoolWithReason{BoolWithReason::E_LIMIT, -1};
    return BoolWithReason{BoolWithReason::E_OK, 0};
}

bool EntityResearch::StartResearch(int research) {
    const ResearchProps* props = Props(research);
    if (!props)
        return false;
    if (props->IsGlobal()) {
        GamePlayer* owner = Owner();
        return owner && owner->StartResearch(*Game::s_game, research);
    }
    LocalUpgrade* upgrade = Find(research);
    if (!upgrade || !CanResearchItem(research).IsOk())
        return false;
    // The check above guarantees that bit 0 is clear, so adding 1 only sets it: state 2 (level 1,
    // idle) becomes 3 (level 2 running).
    upgrade->state = quarn::u8(upgrade->state + 1);
    // A partner index below 1 means no partner. A partner this building does not offer has no
    // entry here and is left out.
    if (props->partner >= 1)
        if (LocalUpgrade* partner = Find(props->partner))
            partner->locks = quarn::s8(partner->locks + 1);
    return true;
}

void EntityResearch::CancelResearch(int research) {
    const ResearchProps* props = Props(research);
    if (!props)
        return;
    if (props->IsGlobal()) {
        if (GamePlayer* owner = Owner())
            owner->CancelResearch(research);
        return;
    }
    LocalUpgrade* upgrade = Find(research);
    if (!upgrade)
        return;
    // Only the running bit goes and the completed level stays: 3 (level 2 running) returns to 2
    // (level 1, idle).
    upgrade->state = quarn::u8(upgrade->state & ~1u);
    if (props->partner >= 1)
        if (LocalUpgrade* partner = Find(props->partner))
            partner->locks = quarn::s8(partner->locks - 1);
}

void EntityResearch::CompleteResearch(int research) {
    const ResearchProps* props = Props(research);
    Game* game = Game::s_game;
    if (!props || !game)
        return;
    MatchTally::Current().Count(MatchTally::RESEARCH_COMPLETED);
    if (props->IsGlobal()) {
        // The player reports the completed research to the achievements itself.
        if (GamePlayer* owner = Owner())
            owner->CompleteResearch(*game, research);
    } else {
        if (IsLocalPlayer() && game->m_level)
            game->m_level->CheckResearchAchievement(research);
        LocalUpgrade* upgrade = Find(research);
        // The addition below finishes a level only when bit 0 is set. On an idle upgrade it would
        // start one instead, turning 2 into 3.
        if (!upgrade || !upgrade->IsRunning())
            return;
        // The carry out of bit 0 raises the level: 3 becomes 4, which is level 2 and idle.
        upgrade->state = quarn::u8(upgrade->state + 1);
        // A building with a single upgrade grows with it: room for more
        // workers and a longer life bar.
        if (m_localUpgrades.size() == 1)
            if (Entity* building = m_building.get())
                ++building->m_gatherCapacity;
    }
    // The buttons show the new state.
    if (IsLocalPlayer() && game->m_cursor)
        game->m_cursor->ReenterMode();
}

int EntityResearch::IsResearchCompleted(int research) const {
    const ResearchProps* props = Props(research);
    if (!props)
        return 0;
    // Same decoding as LocalUpgrade::CompletedLevel. A running research counts only its finished
    // levels: state 5 gives 2.
    if (props->IsGlobal())
        return quarn::s8(PlayerState(Owner(), research)) >> 1;
    const LocalUpgrade* upgrade = Find(research);
    return upgrade ? upgrade->CompletedLevel() : 0;
}

int EntityResearch::IsResearching(int research) const {
    const ResearchProps* props = Props(research);
    if (!props)
        return 0;
    int state = 0;
    if (props->IsGlobal()) {
        state = PlayerState(Owner(), research);
    } else if (const LocalUpgrade* upgrade = Find(research)) {
        state = upgrade->state;
    }
    // State 5 has bit 0 set and level 2 above it, so level 3 is the one running; state 4 gives 0.
    return (state & 1) ? (quarn::s8(state) >> 1) + 1 : 0;
}

// The pointer leads into the map's entry. Entries of a std::map do not move when others are added,
// and this class removes none, so it holds as long as this object does.
int* EntityResearch::FindUserData(int research) {
    const ResearchProps* props = Props(research);
    if (!props || props->IsGlobal())
        return nullptr;
    LocalUpgrade* upgrade = Find(research);
    return upgrade ? &upgrade->userData : nullptr;
}

void EntityResearch::PostLoadResolvePointers(const EntityManager& entities) {
    // Id 0 stands for no building, which is what the writer stores when the handle is empty.
    m_building = m_loadedBuildingId != 0 ? entities.FindEntity(m_loadedBuildingId) : ManagedPtr<Entity>();
}

// The building goes in as its id, since an address would differ between runs. The map is walked in
// key order, so equal states give the same sequence.
void EntityResearch::VisitState(IStateSink& sink) const {
    sink.Int("playerId", m_playerId);
    const Entity* building = m_building.get();
    sink.Int("building", building ? building->m_id : 0);
    for (const UpgradeMap::value_type& entry : m_localUpgrades) {
        sink.Begin("localUpgrade", entry.first);
        sink.Int("researchId", entry.second.researchId);
        sink.Int("state", entry.second.state);
        sink.Int("locks", entry.second.locks);
        sink.Int("userData", entry.second.userData);
        sink.End();
    }
}

// The fields have no tags in the stream, so the reader below must take them in this same order and
// width.
RTSStream& operator<<(RTSStream& stream, const EntityResearch::LocalUpgrade& upgrade) {
    return stream << upgrade.researchId << upgrade.state << upgrade.locks << upgrade.userData;
}

RTSStream& operator>>(RTSStream& stream, EntityResearch::LocalUpgrade& upgrade) {
    return stream >> upgrade.researchId >> upgrade.state >> upgrade.locks >> upgrade.userData;
}

RTSStream& operator<<(RTSStream& stream, const EntityResearch* research) {
    if (!research)
        return stream << quarn::u8(0);
    const Entity* building = research->GetBuilding().get();
    stream << quarn::u8(1) << quarn::s32(research->GetPlayerId()) << quarn::s32(building ? building->m_id : 0);
    for (const EntityResearch::UpgradeMap::value_type& entry : research->GetLocalUpgrades())
        stream << entry.first << entry.second;
    return stream << kEndMarker;
}

RTSStream& operator>>(RTSStream& stream, EntityResearch*& research) {
    research = nullptr;
    quarn::u8 present = 0;
    stream >> present;
    if (stream.HasError() || present == 0)
        return stream;
    // Filled apart from the caller's pointer, which stays null until the whole section has been
    // read; the caller then owns the object.
    EntityResearch* read = new EntityResearch();
    quarn::s32 player = 0, building = 0;
    stream >> player >> building;
    read->m_playerId = player;
    read->m_loadedBuildingId = building;
    // Each entry costs bytes of the stream, so a hostile section ends when
    // the stream does: its error stops the walk.
    for (;;) {
        quarn::s16 key = kEndMarker;
        stream >> key;
        // Any negative key ends the list, not only the marker.
        if (stream.HasError() || key < 0)
            break;
        // The entry is created before its fields are read, and a key that comes twice overwrites
        // the earlier one.
        stream >> read->m_localUpgrades[key];
    }
    if (stream.HasError()) {
        // A section that broke off is dropped whole, so no half-read object gets out.
        delete read;
        return stream;
    }
    research = read;
    return stream;
}
