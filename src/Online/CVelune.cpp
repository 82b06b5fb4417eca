/*
 * Turns menu actions into web requests on the login, user and friend components and turns their
 * answers into one shared status. A request method sets the status to waiting and then sends; the
 * result arrives later through the observer callbacks while Update() runs the components. Success
 * handlers may start the next request themselves, so the status stays waiting across a chain:
 * login leads to the online state, the lobby address leads to the friend list. The user name and
 * password must be set before login or registration is relied on.
 */
#include "Online/CVelune.h"

#include "Online/KestrelApi.h"

#include <algorithm>

CVelune::CVelune() {
    m_login.RegisterObserver(this);
    m_user.RegisterObserver(this);
    m_friend.RegisterObserver(this);
}

CVelune::~CVelune() { KestrelWipe(m_password); }

void CVelune::SetUserName(const char* name) {
    m_userName = name ? std::string(name).substr(0, NAME_LIMIT) : std::string();
}

// Wipes the old password before the assignment replaces it. A null clears the field, and anything
// past 15 characters is cut.
void CVelune::SetPassword(const char* password) {
    KestrelWipe(m_password);
    m_password = password ? std::string(password).substr(0, NAME_LIMIT) : std::string();
}

void CVelune::SetOnlineState(AccountState state, AccountState followUp) {
    m_state = state;
    m_followUp = followUp;
    m_status = ONLINE_SUBSTATE_IDLE;
}

// Uses the stored password, which a successful login wipes, so a later login needs SetPassword()
// again.
void CVelune::IsHandleEventLogin() {
    m_errorID = 0;
    Wait();
    m_login.SendLogin(m_userName.c_str(), m_password.c_str(), nullptr, 1, nullptr, "EN", 1);
}

void CVelune::IsHandleEventSetUserState(int state) {
    Wait();
    m_user.sendSetUserState(state);
}

void CVelune::IsHandleEventGetFriendList() {
    Wait();
    m_friend.sendGetUserFriends(0, 0);
}

void CVelune::IsHandleEventGetLobbyServer() {
    Wait();
    m_login.SendGetLobbyServer();
}

// Going back from the lobby step leads to the login state, because that is the follow-up stored
// here. The idle status lasts only until the request sets it to waiting.
void CVelune::StartLobbyConnect() {
    m_followUp = ACCOUNT_STATE_LOGIN;
    m_state = ACCOUNT_STATE_LOBBY_SERVER;
    m_status = ONLINE_SUBSTATE_IDLE;
    IsHandleEventGetLobbyServer();
}

void CVelune::IsHandleEventBack(bool cancel) {
    if (cancel) {
        m_login.Cancel();
        SetOnlineState(ACCOUNT_STATE_IDLE, ACCOUNT_STATE_IDLE);
        return;
    }
    // With no follow-up left, going back leaves the account altogether, so a live login is ended
    // too. From the lobby step the first back lands in LOGIN with the login kept; the second
    // reaches IDLE and cancels it.
    if (m_followUp == ACCOUNT_STATE_IDLE && m_login.IsLoggedIn())
        m_login.Cancel();
    SetOnlineState(m_followUp, ACCOUNT_STATE_IDLE);
}

// The error code is tried before the function: a friend list request (61) that timed out reads
// "Request Time Out", not "Get User Friend Failed". The function number is also kept after a
// success, so the text means something only while the status is failed.
const char* CVelune::ShowErrorMSG() const {
    switch (m_errorID) {
    case E_NETWORK:
        return "Lost the connect, please login again";
    case E_TIMEOUT:
        return "Request Time Out";
    case 16385:
        return "The different database between Velune and Lobby Server";
    default:
        break;
    }
    switch (m_functionId) {
    case 61:
        return "Get User Friend Failed";
    case 107:
        return "Get Lobby Server Failed";
    case 108:
        return "the game server is not the same,please update it to the last one";
    case 97:
        return "Set Online State Failed";
    case 11:
        return "Register Account Failed";
    case 15:
        return "Login Account Failed";
    default:
        return nullptr;
    }
}

void CVelune::Update() {
    m_login.Update();
    m_user.Update();
    m_friend.Update();
}

SLobbyFriendList CVelune::PackFriendNames(const std::vector<std::string>& names) {
    SLobbyFriendList list;
    // The limit of 220 keeps the count within the single byte of packedCount.
    const size_t count = std::min(names.size(), PACKED_FRIEND_LIMIT);
    for (size_t i = 0; i < count; ++i) {
        // The length must fit two bytes: "Bob" packs as 0, 3 and its three letters, and a 300-byte
        // name starts with 1, 44.
        const size_t length = std::min<size_t>(names[i].size(), 0xFFFF);
        list.packed.push_back(static_cast<uint8_t>(length >> 8));
        list.packed.push_back(static_cast<uint8_t>(length & 0xFF));
        list.packed.insert(list.packed.end(), names[i].begin(), names[i].begin() + static_cast<long>(length));
    }
    list.packedCount = static_cast<uint8_t>(count);
    return list;
}

void CVelune::OnRequestSuccess(int functionId, char* rest, int restLength) {
    KS_DEBUG_OUT("CVelune::OnRequestSuccess-- func_id: %d\n", functionId);
    // Returns before any field changes, so this answer cannot hide the function or error of
    // another request.
    if (functionId == 16)
        return;
    m_functionId = functionId;
    m_errorID = 0;
    switch (functionId) {
    case 15:
        m_userId = m_login.GetUID() ? m_login.GetUID() : "";
        m_gameId = m_login.GetQTI();
        m_userNumber = KestrelIntOf(m_login.GetUserNumber() ? m_login.GetUserNumber() : "");
        // Both components get the user id before the next request goes out through m_user.
        m_friend.SetUID(m_userId.c_str());
        m_user.SetUID(m_userId.c_str());
        KestrelWipe(m_password);
        IsHandleEventSetUserState(3);
        break;
    case 97:
        m_status = ONLINE_SUBSTATE_SUCCESS;
        break;
    case 107:
    case 108: {
        std::string address = rest ? std::string(rest, static_cast<size_t>(restLength)) : std::string();
        if (!address.empty() && address.back() == '|')
            address.pop_back();
        m_lobbyAddress = "socket://" + address;
        IsHandleEventGetFriendList();
        break;
    }
    case 61:
        m_friendNames.clear();
        // Null names are skipped, so an index into m_friendNames need not match the index in
        // m_friend.
        for (int i = 0; i < m_friend.GetFriendsCount(); ++i)
            if (const char* name = m_friend.GetName(i))
                m_friendNames.push_back(name);
        m_packedFriends = PackFriendNames(m_friendNames);
        m_status = ONLINE_SUBSTATE_SUCCESS;
        break;
    case 70:
        // Advances only from the requested state, so a repeated or unasked answer leaves the
        // download where it is.
        if (m_avatarState == AVATAR_RECORD_REQUESTED)
            m_avatarState = AVATAR_RECORD_RECEIVED;
        break;
    case 101:
        if (m_avatarState == AVATAR_DATA_REQUESTED)
            m_avatarState = AVATAR_DATA_RECEIVED;
        break;
    case 11:
        // Must come before the login call, which sets the status to waiting; the other way round
        // it would be put back to idle.
        SetOnlineState(ACCOUNT_STATE_LOGIN, ACCOUNT_STATE_IDLE);
        IsHandleEventLogin();
        break;
    default:
        break;
    }
}

void CVelune::OnRequestFailure(int functionId, int errorCode) {
    KS_DEBUG_OUT("CVelune::OnRequestFailure-- func_id: %d, errorid: %d\n", functionId, errorCode);
    m_functionId = functionId;
    m_errorID = errorCode;
    if (functionId == 15 || functionId == 61 || functionId == 97 || functionId == 107 || functionId == 108)
        m_status = ONLINE_SUBSTATE_FAILED;
    else if (functionId == 59)
        m_errorID = 0;
}

void CVelune::OnRequestTimeout(int functionId) {
    m_functionId = functionId;
    m_errorID = E_TIMEOUT;
    m_status = ONLINE_SUBSTATE_FAILED;
    KS_DEBUG_OUT("CVelune::OnRequestTimeout-- func_id: %d, m_errorID: %d\n", functionId, m_errorID);
}

void CVelune::OnNetworkError() {
    m_errorID = E_NETWORK;
    m_functionId = -1;
    m_status = ONLINE_SUBSTATE_FAILED;
    KS_DEBUG_OUT("CVelune::OnNetworkError-- m_errorID: %d\n", m_errorID);
}
