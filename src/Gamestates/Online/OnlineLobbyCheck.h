#pragma once
// The online screens' check of the lobby connection, every update: a lost
// or refused connection (the lobby observer's last error) replaces the
// online screens with a message that leads back to the menus.
namespace online {

enum { LOBBY_BUSY_TEXT = 1227, LOBBY_LOST_TEXT = 1185 };

// The message for the lobby observer's error, or -1 when it needs none.
int LobbyLostMessage(int errorId);
// True when it pushed the message (the caller's update ends there).
bool UpdateLobbyConnectionStatus();

} // namespace online
