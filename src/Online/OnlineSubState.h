#pragma once

// The request status that the online objects keep for the menus, which
// poll it every frame.
enum OnlineSubState {
    ONLINE_SUBSTATE_IDLE = 0,
    ONLINE_SUBSTATE_WAITING = 1,
    ONLINE_SUBSTATE_SUCCESS = 2,
    ONLINE_SUBSTATE_FAILED = 3,
};
