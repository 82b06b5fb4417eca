#pragma once
// The online road after an online match: the lobby leaves the match's room
// and the menus come back as the player left them, the multiplayer menu,
// the login and the online menu, then the game-mode menu after a ranked
// match or the create-or-join menu after a custom room. Without the
// network the road stops at the login.
namespace online {

// Does nothing unless the session's menu path says online (and not local);
// clears the online flag, so that the road is rebuilt once.
void RebuildMenusAfterMatch();

// The online login opened by a pending online start, which it marks as
// logging in; fresh: over a new main menu, the stack cleared first.
void GoOnline(bool fresh);

} // namespace online
