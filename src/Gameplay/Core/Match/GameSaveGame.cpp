// Saved games: the whole match in one file, for the in-game save, the
// mission checkpoints and the interruption state.
//
// The header names the level and the players so that the loading state can
// build the match first; the body then overwrites that match section by
// section, in a fixed order (the match's own members, the players, the
// commander, the limits, the level, fences, projectiles, entities, computer
// players, terrain, scene objects, script state, ...). Entity links are ids
// until every entity is in, then handles again.
//
// After the last of those sections comes the continuation block: state that
// the fixed layout leaves out although a later tick reads it (timers that
// the layout's orders restart from zero), so that a loaded match plays on
// tick for tick as the saved one would have. The block ends with the
// file's seal: the CRC-32 of every byte before it (header and body) and a
// mark. A file that ends before the block, as a writer of the bare layout
// leaves it, loads too, with those timers restarted; a file with the block
// loads only when its seal is intact.
//
// Writing goes through the save stream, which writes a temporary file,
// syncs it and renames it over the old one only when every byte reached it.
//
// Reading refuses a damaged file whole. The file is read into memory once
// and its seal checked before anything of the match changes: a flipped bit
// is refused as damaged there. The body is then read with every value
// checked where it is read. The match is reached through program-wide
// singletons (the match, the entity manager, the id counter), so a second
// match cannot be read beside it; instead, before the body is read, the
// match as it stands is written into memory through the same writer, and a
// refused body is followed by reading that copy back. Nothing is written to
// disk, and the file being loaded is only ever read.
#include "Gameplay/Core/Match/Game.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Entities/Projectile.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Seams/IAIExecutor.h"
#include "Gameplay/Core/Seams/IRTSCursor.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"
#include "Gameplay/Core/Terrain/Terrain.h"

#include "Application/Data/CSavedGameHeader.h"
#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Quarn/Io/CCustomFileSystem.h"

#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/fileFactories.h"

#include <cmath>
#include <string>

namespace {

using quarn::s16;
using quarn::s32;
using quarn::u32;
using quarn::u8;

// Names are cut to this many characters, as a 511-byte buffer holds them.
const size_t MAX_NAME = 510;
// The continuation block's mark ("KVC1" in the file) and the version of
// its layout (2: it ends with the file's seal; 3: a walk keeps how long it
// has waited for a friend in its way).
const u32 CONTINUATION_MARK = 0x3143564B;
const u32 CONTINUATION_VERSION = 3;
// Longest tick a saved match may have run (a skipped cinematic runs 400 ms).
const int MAX_TICK_LENGTH = 60000;
const int MAX_COLOUR = 255;
// Far above what a match holds; larger counts are damage.
const u32 MAX_FENCES = 4096;
const u32 MAX_DISCS = 4096;
// The interface mask has 16 bits.
const s32 MAX_INTERFACE_MASK = 0xFFFF;

CSavedGameHeader g_loading;

bool Refuse(const char* section, const char* field) {
    CGameLog::error("saved game refused: %s: %s is damaged or cut short", section, field);
    return false;
}

bool CopyName(const char* fileName, std::string& name) {
    if (!fileName || !*fileName)
        return false;
    name.assign(fileName);
    if (name.size() > MAX_NAME)
        name.resize(MAX_NAME);
    return true;
}

int LevelIdOf(const std::string& levelFile) {
    const Game* game = Game::s_game;
    return game && game->m_level ? game->m_level->GetLevelIdFromFilename(levelFile) : -1;
}

void WriteLimits(RTSStream& out, const std::vector<s16>& limits) {
    out << u32(limits.size());
    for (s16 limit : limits)
        out << limit;
}

// The match was built from the same database, so the tables have its sizes.
bool ReadLimits(RTSStream& in, std::vector<s16>& limits, const char* section) {
    u32 count = 0;
    in >> count;
    if (in.HasError() || count != limits.size())
        return Refuse(section, "the count");
    for (s16& limit : limits)
        in >> limit;
    return !in.HasError() || Refuse(section, "the limits");
}

void WriteFence(RTSStream& out, const Game::LaserFence& fence) {
    out << s32(fence.id) << fence.pointA << fence.pointB << s32(fence.onTime) << s32(fence.offTime)
        << s32(fence.countdown) << u8(fence.active) << u8(0) << u8(0) << u8(0) << s32(fence.scriptValue);
}

void ReadFence(RTSStream& in, Game::LaserFence& fence) {
    u8 pad = 0;
    in >> fence.id >> fence.pointA >> fence.pointB >> fence.onTime >> fence.offTime >> fence.countdown >>
        fence.active >> pad >> pad >> pad >> fence.scriptValue;
}

} // namespace

const CSavedGameHeader& Game::GetSavedGameLoading() { return g_loading; }

int Game::SaveGame(const char* fileName, bool doNotList) {
    std::string name;
    if (!CopyName(fileName, name))
        return CSavedGameHeader::ER_BAD_NAME;
    const int result = WriteSaveFile(name.c_str());
    if (result == CSavedGameHeader::ER_OK && !doNotList && m_host)
        m_host->AddToSavedGames(name);
    return result;
}

int Game::WriteSaveFile(const char* fileName) const {
    RTSStream out(RTSStream::MODE_WRITE, fileName);
    if (out.GetMode() != RTSStream::MODE_WRITE)
        return CSavedGameHeader::ER_UNREADABLE;
    if (!WriteSave(out)) {
        out.SetError();
        out.Close();
        return CSavedGameHeader::ER_UNREADABLE;
    }
    return out.Close() ? CSavedGameHeader::ER_OK : CSavedGameHeader::ER_UNREADABLE;
}

bool Game::WriteSave(RTSStream& out) const {
    std::vector<CSavedGameHeader::SPlayer> players;
    for (const GamePlayer* player : m_players)
        players.push_back({u8(player->id), u8(player->race), u8(player->colour), u8(player->team)});
    CSavedGameHeader::Write(out, m_host ? m_host->GetSaveLevelFileName() : std::string(), s32(m_mainPlayerId),
                            s32(m_aiPlayerId), players);
    return WriteSaveBody(out);
}

int Game::TryLoadGame(const char* fileName) {
    std::string name;
    if (!CopyName(fileName, name))
        return CSavedGameHeader::ER_BAD_NAME;
    // Callers probe for saves that may not exist (a level's checkpoint):
    // a missing file is an answer, not a failure to log.
    if (!g_FileSystem || !g_FileSystem->existFile(name.c_str()))
        return CSavedGameHeader::ER_UNREADABLE;
    RTSStream in(RTSStream::MODE_READ, name.c_str());
    if (in.GetMode() != RTSStream::MODE_READ)
        return CSavedGameHeader::ER_UNREADABLE;
    return TryLoadGame(in);
}

int Game::TryLoadGame(RTSStream& stream) {
    CSavedGameHeader header;
    const CSavedGameHeader::E_RESULT result = header.Read(stream, LevelIdOf);
    // The level id is kept whatever the result; the players only from an
    // accepted header.
    g_loading.m_levelId = header.m_levelId;
    if (result != CSavedGameHeader::ER_OK) {
        CGameLog::error("saved game refused: the header: %s (code %d)", CSavedGameHeader::Describe(result),
                        int(result));
        return result;
    }
    g_loading = header;
    return result;
}

namespace {

// The whole file, as the save stream would read it.
bool ReadWholeFile(const std::string& name, std::vector<u8>& bytes) {
    RTSStream in(RTSStream::MODE_READ, name.c_str());
    if (in.GetMode() != RTSStream::MODE_READ)
        return false;
    bytes.clear();
    while (!in.AtEndOfData() && !in.HasError()) {
        u8 byte = 0;
        in >> byte;
        bytes.push_back(byte);
    }
    return !in.HasError();
}

} // namespace

int Game::LoadGame(const char* fileName) {
    std::string name;
    if (!CopyName(fileName, name))
        return CSavedGameHeader::ER_BAD_NAME;
    std::vector<u8> bytes;
    if (!ReadWholeFile(name, bytes))
        return CSavedGameHeader::ER_UNREADABLE;
    quarn::io::IReadFile* file = quarn::io::createMemoryReadFile(bytes.data(), long(bytes.size()), name.c_str(), false);
    RTSStream in(file);
    if (file)
        file->drop();
    if (in.GetMode() != RTSStream::MODE_READ)
        return CSavedGameHeader::ER_UNREADABLE;
    const int header = TryLoadGame(in);
    if (header != CSavedGameHeader::ER_OK)
        return header;
    const RTSStream::E_SEAL seal = RTSStream::CheckSeal(bytes.data(), bytes.size());
    if (seal == RTSStream::SEAL_BROKEN) {
        CGameLog::error("saved game refused: the file is damaged (its checksum does not match its bytes)");
        return CSavedGameHeader::ER_TRUNCATED;
    }

    // The match as it stands, kept aside in memory.
    quarn::io::CMemoryWriteFile* aside = new quarn::io::CMemoryWriteFile();
    bool kept = false;
    {
        RTSStream out(aside);
        kept = WriteSave(out) && out.Close();
    }
    if (!kept) {
        aside->drop();
        CGameLog::error("saved game not loaded: the match could not be kept aside first");
        return CSavedGameHeader::ER_UNREADABLE;
    }
    const bool loaded = ReadSaveBody(in, seal == RTSStream::SEAL_INTACT);
    if (!loaded) {
        quarn::io::IReadFile* copy =
            quarn::io::createMemoryReadFile(aside->getBuffer(), long(aside->getBufferSize()), "<kept match>", false);
        RTSStream restore(copy);
        if (copy)
            copy->drop();
        const CSavedGameHeader refused = g_loading;
        g_loading.Read(restore, LevelIdOf);
        if (!ReadSaveBody(restore, true))
            CGameLog::error("saved game: the match could not be put back as it was");
        g_loading = refused;
    }
    aside->drop();
    if (!loaded)
        return CSavedGameHeader::ER_TRUNCATED;
    // As in a match built for the load, the alert history starts empty.
    m_alerts.Clear();
    if (m_level)
        m_level->UpdateSelectionButtons();
    return CSavedGameHeader::ER_OK;
}

bool Game::WriteSaveBody(RTSStream& out) const {
    const Commander* commander = dynamic_cast<const Commander*>(m_commander);
    if (!commander || !m_entityManager || !m_terrain) {
        CGameLog::error("saved game not written: the match has no commander, entities or terrain");
        return false;
    }
    out << u32(m_time) << u32(m_lastTickLength) << u32(m_seed.GetSeed());
    for (const GamePlayer* player : m_players)
        out << *player;
    EntityList selection;
    if (m_selection && m_selection->GetCurrentSelection())
        selection = *m_selection->GetCurrentSelection();
    selection.Write(out);
    out << u32(0);
    out << m_lastCommandName;
    out << s32(m_mainPlayerId) << s32(m_colourCounter) << m_aoeTargetPosition << u8(m_aoeTargeting)
        << u8(m_fogOfWar) << s32(m_mainPlayerId) << s32(m_pulseValue) << s32(m_pulseStep) << s32(m_difficulty);
    commander->Save(out);
    WriteLimits(out, m_unitLimits);
    WriteLimits(out, m_researchLimits);
    m_objectiveArrows.WriteObjectiveArrows(out);
    if (m_host)
        m_host->SaveSection(out, IMatchHost::SAVE_SECTION_LEVEL);

    out << u32(m_laserFences.size());
    for (const LaserFence& fence : m_laserFences)
        WriteFence(out, fence);
    // From the tail of the flying list to its head, so that reading, which
    // puts each in front, rebuilds the same order.
    std::vector<const Projectile*> flying;
    for (const Projectile* p = m_activeProjectiles; p; p = p->m_next)
        flying.push_back(p);
    for (auto it = flying.rbegin(); it != flying.rend(); ++it)
        out << s32((*it)->m_id) << **it;
    out << s32(-1);

    m_entityManager->Save(out);
    for (int slot = 0; slot < AI_SLOTS; ++slot) {
        out << u8(m_aiExecutors[slot] ? 1 : 0);
        if (m_aiExecutors[slot])
            m_aiExecutors[slot]->Save(out);
    }
    m_terrain->Write(out);
    if (m_host)
        m_host->SaveSection(out, IMatchHost::SAVE_SECTION_OBJECTS);
    if (m_host)
        m_host->SaveSection(out, IMatchHost::SAVE_SECTION_REMEMBERED);
    if (m_host)
        m_host->SaveSection(out, IMatchHost::SAVE_SECTION_CAMERA);
    // The command cursor: the interface an open panel put away. A match
    // without a cursor writes the flag 0 alone, as saves before the block did.
    if (m_cursor)
        out << u8(1) << s32(m_cursor->GetSavedInterfaceState());
    else
        out << u8(0);
    if (m_host)
        m_host->SaveSection(out, IMatchHost::SAVE_SECTION_SCRIPT);
    out << s32(m_lastAttackTime) << s32(m_nextSerial) << s32(m_gameSerial);
    out << CONTINUATION_MARK << CONTINUATION_VERSION;
    m_entityManager->SaveContinuation(out);
    m_terrain->GetPathfinder().WriteSearchState(out);
    for (int slot = 0; slot < AI_SLOTS; ++slot) {
        out << u8(m_aiExecutors[slot] ? 1 : 0);
        if (m_aiExecutors[slot])
            m_aiExecutors[slot]->WriteContinuation(out);
    }
    WriteUnitSnapshotAndDiscs(out);
    out.WriteSeal();
    return !out.HasError();
}

bool Game::ReadSaveBody(RTSStream& in, bool sealed) {
    Commander* commander = dynamic_cast<Commander*>(m_commander);
    if (!commander || !m_entityManager || !m_terrain) {
        CGameLog::error("saved game not loaded: the match has no commander, entities or terrain");
        return false;
    }
    s32 time = 0, tickLength = 0;
    u32 seed = 0;
    in >> time >> tickLength >> seed;
    if (in.HasError() || time < 0 || tickLength < 0 || tickLength > MAX_TICK_LENGTH)
        return Refuse("the match", "the clock and seed");
    m_time = time;
    m_lastTickLength = tickLength;
    m_seed.SetSeed(seed);
    // The header's players are the ones the match was built with.
    if (g_loading.m_players.size() != m_players.size())
        return Refuse("the players", "the player count");
    if (g_loading.m_localPlayerId != -1 && !GetPlayerById(g_loading.m_localPlayerId, true))
        return Refuse("the header", "the local player id");
    for (size_t i = 0; i < m_players.size(); ++i) {
        const int seated = m_players[i]->id;
        in >> *m_players[i];
        const bool another = m_players[i]->id != seated;
        m_players[i]->id = seated;
        if (in.HasError() || another)
            return Refuse("the players", ("player " + std::to_string(i)).c_str());
    }
    EntityList selection;
    if (!selection.Read(in))
        return Refuse("the selection", "the entity list");
    u32 reserved = 0;
    std::string lastCommand;
    in >> reserved >> lastCommand;
    s32 mainPlayer = 0, colourCounter = 0, mainAgain = 0, pulseValue = 0, pulseStep = 0, difficulty = 0;
    u8 aoeTargeting = 0, fogOfWar = 0;
    in >> mainPlayer >> colourCounter >> m_aoeTargetPosition >> aoeTargeting >> fogOfWar >> mainAgain >> pulseValue >>
        pulseStep >> difficulty;
    if (in.HasError())
        return Refuse("the match", "its members");
    if (mainPlayer != mainAgain || (mainPlayer != -1 && !GetPlayerById(mainPlayer, true)))
        return Refuse("the match", "the local player id");
    if (colourCounter < -1 || colourCounter > MAX_COLOUR || !std::isfinite(m_aoeTargetPosition.X) ||
        !std::isfinite(m_aoeTargetPosition.Y) || !std::isfinite(m_aoeTargetPosition.Z) || aoeTargeting > 1 ||
        fogOfWar > 1)
        return Refuse("the match", "the colour counter or the area target");
    // The pulse bounces a tick's length past either end.
    if (pulseValue < -MAX_TICK_LENGTH || pulseValue > PULSE_LIMIT + MAX_TICK_LENGTH ||
        (pulseStep != 1 && pulseStep != -1) || difficulty < 0 ||
        difficulty >= DIFFICULTY_LEVELS)
        return Refuse("the match", "the pulse or the difficulty");
    m_mainPlayerId = mainPlayer;
    m_colourCounter = colourCounter;
    m_aoeTargeting = aoeTargeting != 0;
    m_fogOfWar = fogOfWar != 0;
    m_pulseValue = pulseValue;
    m_pulseStep = pulseStep;
    m_difficulty = difficulty;
    // The name of a command template the commander knows.
    const Command* named = lastCommand.empty() ? nullptr : m_commander->GetStaticCommand(lastCommand.c_str(), 0);
    m_lastCommandName = named ? named->GetName() : nullptr;
    if (!commander->Load(in))
        return Refuse("the commander", "the pending commands");
    if (!ReadLimits(in, m_unitLimits, "the unit limits") || !ReadLimits(in, m_researchLimits, "the research limits"))
        return false;
    if (!m_objectiveArrows.ReadObjectiveArrows(in))
        return false;
    if (m_host && !m_host->LoadSection(in, IMatchHost::SAVE_SECTION_LEVEL))
        return false;
    if (!ReadFences(in) || !ReadProjectiles(in))
        return false;
    // Neither the landing discs nor this tick's snapshot of ground units
    // is saved: the loaded match starts without both.
    m_fakeCollisions.clear();
    m_unitSnapshotCount = 0;
    if (!m_entityManager->Load(in))
        return false;
    for (Projectile* p = m_activeProjectiles; p; p = p->m_next)
        p->PostLoadResolvePointers(*m_entityManager);
    if (m_selection && m_selection->GetCurrentSelection())
        *m_selection->GetCurrentSelection() = selection;
    if (!ReadComputerPlayers(in))
        return false;
    if (!m_terrain->Read(in))
        return Refuse("the terrain", "the grid, fog or height edits");
    if (m_host && !m_host->LoadSection(in, IMatchHost::SAVE_SECTION_OBJECTS))
        return false;
    if (m_host && !m_host->LoadSection(in, IMatchHost::SAVE_SECTION_REMEMBERED))
        return false;
    if (m_host && !m_host->LoadSection(in, IMatchHost::SAVE_SECTION_CAMERA))
        return false;
    u8 cursor = 0;
    in >> cursor;
    if (in.HasError() || cursor > 1)
        return Refuse("the command cursor", "the flag");
    s32 savedInterface = 0;
    if (cursor == 1) {
        in >> savedInterface;
        if (in.HasError() || savedInterface < 0 || savedInterface > MAX_INTERFACE_MASK)
            return Refuse("the command cursor", "the saved interface state");
    }
    if (m_host && !m_host->LoadSection(in, IMatchHost::SAVE_SECTION_SCRIPT))
        return false;
    s32 lastAttack = 0, nextSerial = 0, gameSerial = 0;
    in >> lastAttack >> nextSerial >> gameSerial;
    if (in.HasError() || lastAttack < 0 || nextSerial < 1)
        return Refuse("the match", "the serials");
    m_lastAttackTime = lastAttack;
    m_nextSerial = nextSerial;
    m_gameSerial = gameSerial;
    // The continuation block is believed only under an intact seal.
    if (!in.AtEndOfData() && !sealed)
        return Refuse("the file", "the seal (a continuation block without an intact checksum)");
    if (!in.AtEndOfData() && !ReadContinuation(in))
        return false;
    if (m_host)
        m_host->PostLoadResolvePointers();
    // Only once the whole file is in: a refused file leaves the interface alone.
    if (m_cursor && savedInterface != 0)
        m_cursor->RestoreSavedInterface(savedInterface);
    // The players' tables of units per template follow from the entities.
    CountAllPlayersUnits();
    SetLimitsUnits();
    SetLimitsResearch();
    return true;
}

bool Game::ReadContinuation(RTSStream& in) {
    u32 mark = 0, version = 0;
    in >> mark >> version;
    if (in.HasError() || mark != CONTINUATION_MARK)
        return Refuse("the continuation block", "the mark");
    if (version != CONTINUATION_VERSION)
        return Refuse("the continuation block", "the version");
    if (!m_entityManager->LoadContinuation(in))
        return false;
    if (!m_terrain->GetPathfinder().ReadSearchState(in))
        return Refuse("the continuation block", "the path search state");
    for (int slot = 0; slot < AI_SLOTS; ++slot) {
        u8 present = 0;
        in >> present;
        if (in.HasError() || present != (m_aiExecutors[slot] ? 1 : 0))
            return Refuse("the continuation block", ("computer-player slot " + std::to_string(slot)).c_str());
        if (m_aiExecutors[slot] && !m_aiExecutors[slot]->ReadContinuation(in))
            return Refuse("the continuation block", ("computer player " + std::to_string(slot)).c_str());
    }
    if (!ReadUnitSnapshotAndDiscs(in))
        return false;
    // The seal was checked on the whole file; here it must end the file.
    in.align(4);
    u32 checksum = 0, seal = 0;
    in >> checksum >> seal;
    if (in.HasError() || seal != RTSStream::SEAL_MARK || !in.AtEndOfData())
        return Refuse("the continuation block", "the seal");
    return true;
}

// The snapshot of ground units as the last tick left it (the next tick's
// commands steer by it before the tick takes a new one), and the landing
// discs with their owners.
void Game::WriteUnitSnapshotAndDiscs(RTSStream& out) const {
    out << u32(m_unitSnapshotCount);
    for (int i = 0; i < m_unitSnapshotCount; ++i) {
        const SUnitSnapshot& unit = m_unitSnapshot[i];
        const ManagedPtr<Entity>& handle = m_entityManager->GetSnapshotHandle(i);
        out << unit.x << unit.y << unit.fineX << unit.fineY << s32(unit.fineHalfSize) << s32(handle ? handle->m_id : 0);
    }
    out << u32(m_fakeCollisions.size());
    for (const FakeCollision& disc : m_fakeCollisions)
        out << disc.x << disc.y << s32(disc.radius) << s32(disc.owner ? disc.owner->m_id : 0);
}

bool Game::ReadUnitSnapshotAndDiscs(RTSStream& in) {
    u32 count = 0;
    in >> count;
    if (in.HasError() || count > u32(UNIT_SNAPSHOT_SIZE))
        return Refuse("the continuation block", "the unit snapshot's count");
    auto findEntity = [this](s32 id) {
        ManagedPtr<Entity> found = id != 0 ? m_entityManager->FindEntity(id) : ManagedPtr<Entity>();
        return found || id == 0 ? found : m_entityManager->FindDeadEntity(id);
    };
    for (u32 i = 0; i < count; ++i) {
        SUnitSnapshot& unit = m_unitSnapshot[i];
        s32 halfSize = 0, id = 0;
        in >> unit.x >> unit.y >> unit.fineX >> unit.fineY >> halfSize >> id;
        unit.fineHalfSize = halfSize;
        m_entityManager->SetSnapshotHandle(int(i), findEntity(id));
    }
    m_unitSnapshotCount = int(count);
    u32 discs = 0;
    in >> discs;
    if (in.HasError() || discs > MAX_DISCS)
        return Refuse("the continuation block", "the unit snapshot or the landing discs");
    for (u32 i = 0; i < discs && !in.HasError(); ++i) {
        FakeCollision disc = {0.f, 0.f, 0, ManagedPtr<Entity>()};
        s32 radius = 0, owner = 0;
        in >> disc.x >> disc.y >> radius >> owner;
        disc.radius = radius;
        disc.owner = findEntity(owner);
        m_fakeCollisions.push_back(disc);
    }
    if (in.HasError())
        return Refuse("the continuation block", "the landing discs");
    return true;
}

bool Game::ReadFences(RTSStream& in) {
    u32 count = 0;
    in >> count;
    if (in.HasError() || count > MAX_FENCES)
        return Refuse("the laser fences", "the count");
    std::vector<LaserFence> fences;
    for (u32 i = 0; i < count && !in.HasError(); ++i) {
        LaserFence fence = {};
        ReadFence(in, fence);
        fences.push_back(fence);
    }
    if (in.HasError())
        return Refuse("the laser fences", "a fence");
    // Every fence gets a new beam.
    while (m_level && !m_laserFences.empty()) {
        m_level->RemoveFenceEffect(int(m_laserFences.size()) - 1);
        m_laserFences.pop_back();
    }
    m_laserFences = fences;
    for (size_t i = 0; m_level && i < m_laserFences.size(); ++i)
        m_level->AddFenceEffect(int(i));
    return true;
}

void Game::ReturnFlyingProjectiles() {
    while (Projectile* projectile = m_activeProjectiles) {
        if (m_level)
            m_level->ReleaseProjectileGraphics(*projectile);
        m_activeProjectiles = projectile->m_next;
        projectile->m_next = nullptr;
        ReleaseProjectile(projectile);
    }
}

bool Game::ReadProjectiles(RTSStream& in) {
    ReturnFlyingProjectiles();
    for (int n = 0; n <= PROJECTILE_POOL_SIZE; ++n) {
        s32 id = -1;
        in >> id;
        if (in.HasError())
            return Refuse("the projectiles", "an id");
        if (id < 0)
            return true;
        Projectile* projectile = id > 0 ? AllocFreeProjectile(id) : nullptr;
        if (!projectile)
            return Refuse("the projectiles", "an id (not in the free pool)");
        in >> *projectile;
        if (in.HasError())
            return Refuse("the projectiles", ("projectile " + std::to_string(id)).c_str());
    }
    return Refuse("the projectiles", "the end mark");
}

bool Game::ReadComputerPlayers(RTSStream& in) {
    for (int slot = 0; slot < AI_SLOTS; ++slot) {
        delete m_aiExecutors[slot];
        m_aiExecutors[slot] = nullptr;
        u8 present = 0;
        in >> present;
        if (in.HasError() || present > 1)
            return Refuse("the computer players", ("the flag of slot " + std::to_string(slot)).c_str());
        if (!present)
            continue;
        IAIExecutor* executor = m_host ? m_host->CreateAIExecutorForLoad(slot) : nullptr;
        if (!executor)
            return Refuse("the computer players", ("slot " + std::to_string(slot) + " (none can be made)").c_str());
        m_aiExecutors[slot] = executor;
        if (!executor->Load(in) || in.HasError())
            return Refuse("the computer players", ("the record of slot " + std::to_string(slot)).c_str());
        executor->PostLoadResolvePointers();
    }
    return true;
}
