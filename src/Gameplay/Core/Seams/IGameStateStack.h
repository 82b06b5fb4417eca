#pragma once

// The requests the simulation makes of the application's game-state stack.
// The level hands one to the match; without one (a headless run) nothing is
// pushed and the caller logs what it would have shown.
class IGameStateStack {
public:
    // Why the connection-lost screen is shown.
    enum E_CONNECTION_LOST_REASON {
        CONNECTION_LOST_NO_WLAN = 3,
        CONNECTION_LOST_PEER = 4,
        CONNECTION_LOST_FROM_LEVEL = 5,
        CONNECTION_LOST_LOBBY = 8,
        // The devices no longer agree on the match.
        CONNECTION_LOST_OUT_OF_SYNC = 9
    };

    virtual ~IGameStateStack() {}

    // Pushes the connection-lost screen with the reason on top of the stack.
    virtual void PushConnectionLost(int reason) = 0;
};
