#pragma once

// The lobby's message types. A response's type is its request's plus one;
// the list, name and friend searches have three versions each (their
// answers differ in the room record's tail). Type 97 is both the version-1
// name search and the version-1 list answer: the client sends the one and
// receives the other.

#include <cstdint>

namespace LobbyMessageType {
enum : int32_t {
    // Requests.
    ESTABLISH = 1, FINISH = 3, LOGIN = 5, KEEP_ALIVE = 9, CREATE = 11, LIST = 13, JOIN = 15, LEAVE = 19, INFO = 22,
    KICK = 24, SET_GAME = 33, SET_PLAYER = 36, SET_STATUS = 39, LAUNCH = 42, REJOIN = 45, BY_NAME = 52,
    BY_FRIEND = 54, AUTO_MATCH = 56, CANCEL_AUTO = 74, LIST_1 = 96, BY_NAME_1 = 97, BY_FRIEND_1 = 99,
    COUNTERS = 101, PREDEFINED = 103, RANKED = 105, CREATE_TEAM = 107, JOIN_TEAM = 109, LEAVE_TEAM = 114,
    START_TEAM = 118, START_SINGLE = 120, LIST_2 = 128, BY_NAME_2 = 130, BY_FRIEND_2 = 132,
    // Responses.
    ESTABLISHED = 2, FINISHED = 4, LOGGED_IN = 6, KEPT_ALIVE = 10, CREATED = 12, LISTED = 14, JOINED = 16,
    LEFT = 20, INFO_REPLY = 23, KICKED = 25, GAME_SET = 34, PLAYER_SET = 37, STATUS_SET = 40, LAUNCHED = 43,
    REJOINED = 46, BY_NAME_LISTED = 53, BY_FRIEND_LISTED = 55, AUTO_MATCHED = 57, AUTO_CANCELLED = 75,
    LISTED_1 = 97, BY_NAME_LISTED_1 = 98, BY_FRIEND_LISTED_1 = 100, COUNTED = 102, PREDEFINED_JOINED = 104,
    RANKED_JOINED = 106, TEAM_CREATED = 108, TEAM_JOINED = 110, TEAM_LEFT = 115, STARTED_TEAM = 119,
    STARTED_SINGLE = 121, LISTED_2 = 129, BY_NAME_LISTED_2 = 131, BY_FRIEND_LISTED_2 = 133,
    // Pushes.
    PUSH_PLAYER_JOINED = 17, PUSH_PLAYER_JOINED_GAME = 18, PUSH_PLAYER_LEFT = 21, PUSH_PLAYER_REMOVED = 32,
    PUSH_GAME_PARAM = 35, PUSH_PLAYER_PARAM = 38, PUSH_PLAYER_STATUS = 41, PUSH_LAUNCHED = 44,
    PUSH_PLAYER_RECORD = 47, PUSH_GAME_SERVER = 50, PUSH_MATCHED = 76, PUSH_ELSEWHERE = 80,
    PUSH_TEAM_MEMBER_JOINED = 111, PUSH_TEAM_MEMBER_LEFT = 116, PUSH_TEAM_DROPPED = 117, PUSH_TEAM_ROOM = 122,
};
} // namespace LobbyMessageType
