// The program on the sample content under a private virtual X server hosts
// a local game, tapped from its main menu: the multiplayer button, the
// local network, host, the first map, then the host room, which a client
// of this test (a session manager of its own, searching 127.0.0.1) joins.
// The host's two start taps mark it ready and start the load, which the
// client hears as the start-loading message. Skipped without Xvfb or
// without a network beside the loopback one (the local menu needs one).

#include <gtest/gtest.h>

#include <string>


// Last: it brings Xlib, whose macros clash with GoogleTest.
#include "game/Gamestates/Menu/LocalGameProgram.h"

#ifdef KVGAME_PROGRAM

namespace {

using kvtest::CProgramUnderXvfb;
using namespace kvtest::localgame;

class LocalMultiplayerProgramTest : public LocalGameProgramTest {};

TEST_F(LocalMultiplayerProgramTest, TheProgramHostsALocalGameThatAClientJoinsAndStarts) {
    startOrSkip();
    if (IsSkipped() || HasFatalFailure())
        return;

    tapIntoHostRoom(program);
    if (HasFatalFailure())
        return;
    SClient client;
    joinHostRoom(program, client);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(1, client.lobby.back().count);
    EXPECT_EQ(1, client.lobby.back().position);
    EXPECT_STREQ("Tester", client.lobby.back().entries[0].name);
    readyAndStart(program, client);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(program.WaitForLine("New state is: 6", 1, 10000)) << program.ReadLog();
    client.mp.MP_EndCommunication();
}

} // namespace

#endif
