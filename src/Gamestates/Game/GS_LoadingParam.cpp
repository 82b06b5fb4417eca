/*
 * Keeps the settings of the next level load in one static object and moves them to and from the
 * match's parameters and a saved game's header.
 */
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/Data/CSavedGameHeader.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Match/IMatchHost.h"

GS_LoadingParam* GS_LoadingParam::GetInstance() {
    static GS_LoadingParam s_instance;
    return &s_instance;
}

void GS_LoadingParam::FillMatch(SLoadingParameters& match) const {
    match.localColour = m_playerColor;
    match.aiColour = m_aiColor;
    match.difficulty = m_difficulty;
    match.localRaceMinusOne = m_playerRace;
    match.aiRaceMinusOne = m_aiRace;
}

void GS_LoadingParam::TakeRaces(const SLoadingParameters& match) {
    m_playerRace = match.localRaceMinusOne;
    m_aiRace = match.aiRaceMinusOne;
}

void GS_LoadingParam::TakeSavedGame(const CSavedGameHeader& header) {
    // Zeroed before the size check, so a refused table leaves no players, though the level and
    // both ids have been taken by then.
    m_playerCount = 0;
    // A negative level id keeps the level set earlier.
    if (header.m_levelId >= 0)
        m_levelId = header.m_levelId;
    m_localPlayerId = header.m_localPlayerId;
    m_aiPlayerId = header.m_computerPlayerId;
    if (header.m_players.size() > size_t(MAX_PLAYERS)) {
        CGameLog::error("saved game lists %d players, more than the %d a load takes", int(header.m_players.size()),
                        int(MAX_PLAYERS));
        return;
    }
    for (const CSavedGameHeader::SPlayer& player : header.m_players) {
        SLoadingPlayer& entry = m_players[m_playerCount++];
        entry.id = int8_t(player.id);
        entry.race = int8_t(player.race);
        entry.color = int8_t(player.colour);
        entry.team = int8_t(player.team);
    }
}

int32_t GS_LoadingParam::StoredRace(int choice, int randomDraw) {
    if (choice >= 0 && choice < RACE_COUNT)
        return choice;
    // A draw of 32767 gives 32767 % 3 = 1, stored as 0x41; a negative draw would give a negative
    // remainder and spoil the bits.
    return (randomDraw % RACE_COUNT) | RANDOM_RACE;
}

void GS_LoadingParam::Reset() { *this = GS_LoadingParam(); }
