/*
 * Runs the host's side of a local lobby, from opening the server to handing over to the level
 * load. Each Update pumps the transport, binds rows to device slots, runs the shared room screen,
 * broadcasts if something differs from the last broadcast, and then reads the clients' messages,
 * so a client's change goes out a frame later. The host's picks wait in m_chosenRace and
 * m_chosenTeam until a broadcast copies them to m_race and m_team, which the rows show and the
 * start uses. Clients' choices stay in their device records, where the rows and start() read them.
 */
#include "Gamestates/Menu/GS_LocalServerGameRoom.h"

#include "Gamestates/Game/GS_Loading.h"
#include "Gamestates/Game/GS_LoadingParam.h"

#include "Application/Application.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Multiplayer/Comms.h"
#include "Multiplayer/Messages/SessionMessages.h"
#include "Multiplayer/MpProtocol.h"
#include "Multiplayer/RTSMpManager.h"

#include <cstring>

namespace {

// The mask keeps the draw within 0 to 32767, so the remainder taken in StartRace cannot be
// negative.
int drawRandom() { return CPresentationRandom::getRand() & 0x7FFF; }

} // namespace

GS_LocalServerGameRoom::GS_LocalServerGameRoom() : m_mp(RTSMpManager::Singleton()) {
    // Level, match type and player limit are handed over before the server opens, so it starts
    // with them in place.
    const GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    m_mp.SetLoadingParameters(quarn::u8(param->m_levelId), quarn::u8(param->m_matchType));
    m_mp.SetMaxNbPlayers(GetRowCount());
    // Only the Wi-Fi host exists on this platform: the Bluetooth road of the
    // menus is never open, so the room always hosts on the local network.
    m_mp.MP_StartServer(true);
}

int GS_LocalServerGameRoom::StartRace(int race, int randomDraw) {
    // A client's byte names no race beyond the random choice; any other
    // value is drawn like it, so that the match only ever sees races 0 to 2.
    if (race >= 0 && race < RANDOM_RACE)
        return race;
    // With three races a draw of 7 gives 7 % 3 = 1, and the flag then marks it as randomly chosen.
    // This RANDOM_RACE is GS_LoadingParam's flag, not the class's own constant 3 tested above.
    return (randomDraw % GS_LoadingParam::RACE_COUNT) | GS_LoadingParam::RANDOM_RACE;
}

const char* GS_LocalServerGameRoom::GetPlayerName(int row) {
    Comms* comms = m_mp.GetComms();
    if (!comms)
        return nullptr;
    if (row == 0)
        return comms->GetLocalDeviceName();
    const SDeviceDetails* details = comms->GetDeviceDetails(GetRowSlot(row));
    return details ? details->name : nullptr;
}

int GS_LocalServerGameRoom::GetPlayerRace(int row) {
    if (row == 0)
        return m_race;
    const SDeviceDetails* details = m_mp.GetComms() ? m_mp.GetComms()->GetDeviceDetails(GetRowSlot(row)) : nullptr;
    // The byte is read as signed, so 0xFF comes out as -1, the same answer as a row without a
    // device.
    return details ? int(static_cast<quarn::s8>(details->gameDetails[3])) : -1;
}

int GS_LocalServerGameRoom::GetPlayerTeam(int row) {
    if (row == 0)
        return m_team;
    const SDeviceDetails* details = m_mp.GetComms() ? m_mp.GetComms()->GetDeviceDetails(GetRowSlot(row)) : nullptr;
    return details ? int(static_cast<quarn::s8>(details->gameDetails[5])) : -1;
}

bool GS_LocalServerGameRoom::IsPlayerReady(int row) {
    if (row == 0)
        return m_ready;
    const SDeviceDetails* details = m_mp.GetComms() ? m_mp.GetComms()->GetDeviceDetails(GetRowSlot(row)) : nullptr;
    // Ready means exactly 1; another value, or an empty row, counts as not ready.
    return details && details->gameDetails[6] == 1;
}

// The host cannot be ready while the team is 0. The test uses m_team, so a newly picked team
// counts once broadcastIfChanged has taken it over.
void GS_LocalServerGameRoom::OnPlayerReady(bool ready) { m_ready = ready && m_team >= 1; }

void GS_LocalServerGameRoom::OnKick(const char* name) {
    Comms* comms = m_mp.GetComms();
    if (!comms || !name)
        return;
    for (int slot = 0; slot < mp::DEVICE_SLOTS; ++slot) {
        const SDeviceDetails* details = comms->GetDeviceDetails(slot);
        if (!comms->IsDeviceConnected(slot) || !details || std::strcmp(details->name, name) != 0)
            continue;
        // Removed at once: the kick goes out once and is never sent again.
        m_mp.MP_SendKickTo(slot);
        comms->RemoveDevice(slot);
        // Stops at the first match: if two devices share a name, the one in the lower slot is
        // removed.
        return;
    }
}

int GS_LocalServerGameRoom::OnBack() {
    m_mp.MP_EndCommunication();
    return GS_LobbyScreenBase::OnBack();
}

void GS_LocalServerGameRoom::mapRows() {
    // Rows are emptied first, so a device that left does not linger and a missing transport leaves
    // no row filled.
    for (int& slot : m_rowSlots)
        slot = -1;
    Comms* comms = m_mp.GetComms();
    if (!comms)
        return;
    int row = 0;
    for (int slot = 0; slot < mp::DEVICE_SLOTS && row < LISTED_ROWS; ++slot) {
        if (!comms->IsDeviceConnected(slot))
            continue;
        // Rows close up over free slots: devices in slots 0 and 2 get rows 1 and 2. The increment
        // comes before the colour is stored, so they get colours 1 and 2, while the host keeps 0.
        m_rowSlots[row++] = slot;
        if (SDeviceDetails* details = comms->GetDeviceDetailsForUpdate(slot))
            details->gameDetails[4] = quarn::u8(row);
    }
}

void GS_LocalServerGameRoom::broadcastIfChanged() {
    Comms* comms = m_mp.GetComms();
    if (!comms)
        return;
    const int devices = comms->GetConnectedDevicesNo();
    if (devices == m_sentDevices && m_chosenRace == m_race && m_chosenTeam == m_team && m_ready == m_sentReady &&
        !m_clientDetails)
        return;
    // The picks and the sent state are recorded together before sending, so the next frame
    // compares equal and stays quiet. The revision rises once per broadcast, and each client gets
    // the same number.
    m_race = m_chosenRace;
    m_team = m_chosenTeam;
    m_sentReady = m_ready;
    m_clientDetails = false;
    m_sentDevices = devices;
    m_mp.MP_UpdateGameDetails(m_race, 0, m_team, m_ready ? 1 : 0, 0);
    ++m_revision;
    for (int slot = 0; slot < mp::DEVICE_SLOTS; ++slot)
        if (comms->IsDeviceConnected(slot))
            m_mp.MP_ServerSendLocalLobbyDetails(slot, m_revision);
}

void GS_LocalServerGameRoom::handleIncomingMessages() {
    Comms* comms = m_mp.GetComms();
    if (!comms)
        return;
    quarn::s32 length = 0;
    int device = -1;
    while (quarn::u8* message = comms->RecvData(length, device)) {
        // The type byte is read below, so an empty message has to be skipped first.
        if (length < 1)
            continue;
        comms->CommsLog(Comms::LOG_INFO, "GS_LocalServerGameRoom::HandleIncomingMessages() rec=%d\n", int(message[0]));
        if (message[0] == mp::MP_MESSAGE_CLIENTDETAILS) {
            mpmsg::SClientDetails client;
            SDeviceDetails* details = comms->GetDeviceDetailsForUpdate(device);
            if (!details || !mpmsg::read(message, length, client))
                continue;
            std::memcpy(details->name, client.name, sizeof details->name);
            // The client's block lands from index 3 on, race first. A colour it brings at index 4
            // is overwritten by mapRows in the next Update, before that frame's broadcast.
            std::memcpy(details->gameDetails + 3, client.details, sizeof client.details);
            m_clientDetails = true;
            m_anyClientDetails = true;
        } else if (message[0] == mp::MP_MESSAGE_QUIT) {
            comms->CommsLog(Comms::LOG_INFO, "GS_LocalServerGameRoom: Received QUIT from %d\n", device);
            comms->RemoveDevice(device);
        }
    }
}

void GS_LocalServerGameRoom::Update() {
    if (Comms* comms = m_mp.GetComms())
        comms->update();
    mapRows();
    // Starting the match deletes this state, so after a 0 no member may be touched.
    if (UpdateRoom() == 0)
        return;
    broadcastIfChanged();
    handleIncomingMessages();
}

int GS_LocalServerGameRoom::OnStart() {
    start();
    return 0;
}

void GS_LocalServerGameRoom::start() {
    Comms* comms = m_mp.GetComms();
    if (!comms)
        return;
    comms->EnterGame();
    m_mp.MP_ResetGameDetails();
    GS_LoadingParam* param = GS_LoadingParam::GetInstance();
    // Drawn once and used for both the player record and the loading parameters, so the two agree
    // on a random race.
    const int hostRace = StartRace(m_race, drawRandom());
    const quarn::u8 hostChoices[mpmsg::CHOICES_SIZE] = {quarn::u8(hostRace), 0, quarn::u8(m_team), 0, 0};
    m_mp.MP_AddPlayerDetails(comms->GetLocalDeviceName(), 0, 1, hostChoices);
    int playerId = 2;
    for (int slot = 0; slot < mp::DEVICE_SLOTS && playerId <= mpmsg::MAX_PLAYERS; ++slot) {
        const SDeviceDetails* details = comms->GetDeviceDetails(slot);
        if (!comms->IsDeviceConnected(slot) || !details)
            continue;
        const quarn::u8* game = details->gameDetails;
        // Read unsigned here: a byte of 0xFF becomes 255, which StartRace treats as a random
        // choice.
        const int race = StartRace(int(game[3]), drawRandom());
        // The ready flag at index 6 is left out; the order is race, colour, team and the two
        // ratings.
        const quarn::u8 choices[mpmsg::CHOICES_SIZE] = {quarn::u8(race), game[4], game[5], game[7], game[8]};
        m_mp.MP_AddPlayerDetails(details->name, slot, playerId++, choices);
    }
    // A separate loop, so that all player records exist before the first client is told to load.
    for (int slot = 0; slot < mp::DEVICE_SLOTS; ++slot)
        if (comms->IsDeviceConnected(slot))
            m_mp.MP_ServerSendStartLoading(slot);
    m_mp.SetLocalPlayerId(1);
    param->m_gameKind = GS_LoadingParam::KIND_MULTIPLAYER;
    param->m_playerRace = hostRace;
    param->m_localPlayerId = 1;
    // Deletes this state: nothing of it is touched below.
    GS_Loading::Start(new GS_Loading());
}
