// The objectives, the message box and the music of the mission scripts, on
// a level whose services record what reaches this device's HUD and sound.
#include "headlessmatch/CHeadlessLevelServices.h"
#include "support/CGameLogCapture.h"

#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CLevelMarkers.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each override that acts appends one line of text to calls, in the order the natives reach it, so
// a test compares a whole script's effect with one list. The few answers a script can depend on
// (text ids, whether an objective exists, message shown, travel running, lock changed) come from
// fixed values or from flags that a test sets itself. The fixture runs Lua source on the host
// these services hand out, then checks the list, the log and the script's globals.
class CRecordingServices : public CHeadlessLevelServices {
public:
    CRecordingServices() : CHeadlessLevelServices(std::vector<unsigned char>()) {}

    // Gives two kinds of unusable name: an unlisted one yields -1, and "ZERO" is listed but yields
    // 0. The objective test expects both to be refused.
    int GetStringIdFromName(const char* name) const override {
        static const std::map<std::string, int> ids = {
            {"OBJ_A", 1025}, {"OBJ_B", 1026}, {"MSG_1", 2048}, {"MSG_2", 2049}, {"ZERO", 0}};
        const auto found = ids.find(name);
        return found == ids.end() ? -1 : found->second;
    }

    void AddObjective(int textId, bool main) override { calls.push_back("add " + Text(textId, main)); }
    // Records the call before answering, and knows only objective 1025. A change to 1026 therefore
    // appears in calls and still makes the native log that there is no such objective.
    bool ChangeObjective(int textId, int state) override {
        calls.push_back("change " + Text(textId, state));
        return textId == 1025;
    }
    void RemoveObjective(int textId) override { calls.push_back("remove " + std::to_string(textId)); }
    // Every page id is followed by a comma, so pages 2048 and 2049 give "message 2048,2049, 1000
    // 155", and no pages leave two spaces in a row. The hold time is only recorded: no timer here
    // closes the box.
    void ShowLevelMessage(const std::vector<int>& textIds, int holdMs, int portrait) override {
        std::string pages;
        for (int id : textIds)
            pages += std::to_string(id) + ",";
        calls.push_back("message " + pages + " " + Text(holdMs, portrait));
        shown = true;
    }
    void EndLevelMessage() override {
        calls.push_back("end message");
        shown = false;
    }
    bool IsLevelMessageShown() const override { return shown; }
    void PlayScriptSound(const std::string& label) override { calls.push_back("play " + label); }
    void StopScriptSound(const std::string& label) override { calls.push_back("stop " + label); }
    void StartCutsceneMusic(int kind, int state) override { calls.push_back("music " + Text(kind, state)); }
    void StopCutsceneMusic() override { calls.push_back("level music"); }
    void StopLevelMusic(int fadeMs) override { calls.push_back("stop music " + std::to_string(fadeMs)); }

    void StartScriptCinematic() override { calls.push_back("cinematic"); }
    void EndScriptCinematic() override { calls.push_back("end cinematic"); }
    // Z is left out and the coordinates are cut to whole numbers, which keeps the expected text
    // free of float formatting.
    void MoveCameraTo(const quarn::core::vector3df& at) override {
        calls.push_back("camera at " + Text(int(at.X), int(at.Y)));
    }
    // Nothing in this class ends the travel. A test clears travelling to play the camera's
    // arrival.
    void FollowWaypoints(const CWayPointObject& first, int durationMs) override {
        calls.push_back("travel " + Text(first.m_id, durationMs));
        travelling = true;
    }
    bool IsFollowingWaypoints() const override { return travelling; }
    void FollowEntity(int entityId) override { calls.push_back("follow " + std::to_string(entityId)); }

    // The map stores locked, the argument says unlocked, so equal values mean the lock really
    // changes: locked (true) and unlock (true) returns true, and the same call again returns
    // false. A name not yet in the map is inserted as not locked.
    bool SetLevelUnlocked(const std::string& baseName, bool unlocked) override {
        calls.push_back("unlock " + baseName + (unlocked ? " on" : " off"));
        const bool changed = locks[baseName] == unlocked;
        locks[baseName] = !unlocked;
        return changed;
    }

    // Bools passed here become 1 or 0, which is why a main objective reads "add 1025 1" and a
    // secondary one "add 1026 0".
    static std::string Text(int a, int b) { return std::to_string(a) + " " + std::to_string(b); }

    std::vector<std::string> calls;
    bool shown = false;
    bool travelling = false;
    std::map<std::string, bool> locks; // locked, by base name
};

class ScriptSignFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = CLevel::CreateLevel(&services);
        game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
    }
    // The level was created with a pointer to services, so it is deleted here, before the
    // fixture's members are destroyed.
    void TearDown() override { delete level; }

    CLuaScriptManager& Host() { return *services.GetScriptHost(); }
    int Run(const std::string& source) { return Host().LoadFromString(source.c_str()); }
    // Starts the script as a thread; whether it is still waiting after one update.
    bool StartsAndWaits(const std::string& body) {
        // The assignment to done comes after the body, so it runs only once the body no longer
        // holds the thread. Each call defines scene anew, hence the reference is taken after this
        // load.
        EXPECT_EQ(0, Run("function scene() " + body + " done = true end"));
        // The Lua state is shared by all the scripts of a test. Without this reset, a true left by
        // the previous scene would make a waiting one look finished.
        Host().SetGlobal("done", false);
        Host().StartFunction(Host().GetFuncRef("scene"), 0, nullptr, true);
        Host().Update(10);
        return !Host().GetGlobalBool("done");
    }

    CRecordingServices services;
    CLevel* level = nullptr;
    Game* game = nullptr;
};

TEST_F(ScriptSignFunctionsTest, ObjectivesReachTheLevelByTextIdAndUnknownNamesAreLogged) {
    CGameLogCapture log;
    ASSERT_EQ(0, Run("AddObjective('OBJ_A') AddSecondaryObjective('OBJ_B') AddPermanentObjective('NOPE')\n"
                     "AddObjective('ZERO') AddObjective('OBJ_A') ObjectiveComplete('OBJ_A') ObjectiveFail('OBJ_B')\n"
                     "ObjectiveComplete('NOPE') RemoveObjective('OBJ_B') RemoveObjective(nil)"));
    // The second AddObjective('OBJ_A') is passed on like the first, with no filtering of
    // duplicates. Completing sends state 2 and failing sends state 1. The unknown names, the zero
    // id and the nil leave no entry.
    EXPECT_EQ((std::vector<std::string>{"add 1025 1", "add 1026 0", "add 1025 1", "change 1025 2", "change 1026 1",
                                        "remove 1026"}),
              services.calls);
    EXPECT_TRUE(log.contains("AddPermanentObjective: FAIL: \"NOPE\""));
    EXPECT_TRUE(log.contains("AddObjective: FAIL: \"ZERO\""));
    EXPECT_TRUE(log.contains("ObjectiveFail: no objective 1026"));
}

TEST_F(ScriptSignFunctionsTest, ShowMessageReadsItsPagesAndOptionsAndWaitsForTheBox) {
    struct SCase {
        const char* call;
        const char* shown;
        bool waits;
        bool error;
    };
    // Leading strings are pages, then come portrait, hold time and the wait flag. An unknown page
    // name is dropped and the rest still shown. The error is expected in the two rows that give no
    // hold time, where 1000 is used and the box appears all the same. Explicit nils count as
    // given: they read as 0, 0 and do not wait.
    const SCase cases[] = {
        {"ShowMessage('MSG_1', 'MSG_2', 155)", "message 2048,2049, 1000 155", true, true},
        {"ShowMessage('MSG_1', 'NOPE', 150, 3000, false)", "message 2048, 3000 150", false, false},
        {"ShowMessage('MSG_2', 149, 2500)", "message 2049, 2500 149", true, false},
        {"ShowMessage('MSG_1', nil, nil, nil)", "message 2048, 0 0", false, false},
        {"ShowMessage()", "message  1000 0", true, true},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.call);
        services.calls.clear();
        services.shown = false;
        CGameLogCapture log;
        EXPECT_EQ(test.waits, StartsAndWaits(test.call));
        // Compared before EndShowMessage runs below, which would add its own "end message" entry.
        EXPECT_EQ(std::vector<std::string>{test.shown}, services.calls);
        EXPECT_EQ(test.error, log.contains("ShowMessage error"));
        // The box stays open until the script or the player closes it.
        Host().Update(10000);
        // The 10000 ms just passed exceed every hold time in the table, so a script still waiting
        // here depends on the box being shown and not on the clock.
        EXPECT_EQ(test.waits, !Host().GetGlobalBool("done"));
        ASSERT_EQ(0, Run("EndShowMessage()"));
        Host().Update(10);
        // The script is resumed by an update, not by EndShowMessage itself, so the extra 10 ms are
        // needed before done can be true.
        EXPECT_TRUE(Host().GetGlobalBool("done"));
    }
}

TEST_F(ScriptSignFunctionsTest, SoundsAndMusicKindsReachTheSoundOfThisDevice) {
    CGameLogCapture log;
    ASSERT_EQ(0, Run("StartSound('sfx_door') StartSound('') StartSound({}) StopSound('sfx_door') StopSound()\n"
                     "StartCutsceneMusic(3, 1) StartCutsceneMusic(6, 1) StartCutsceneMusic(5) StartCutsceneMusic(9)\n"
                     "StartCutsceneMusic(0, 7) StopCutsceneMusic() StopMusic(500) StopMusic(-3)"));
    // Empty, non-string and missing sound labels reach nothing. Kind 6 gets state 0 although 1 was
    // asked for, a missing state is 0, and state 7 arrives as 1. Kind 9 is only logged, and the
    // fade of -3 is raised to 0.
    EXPECT_EQ((std::vector<std::string>{"play sfx_door", "stop sfx_door", "music 3 1", "music 6 0", "music 5 0",
                                        "music 0 1", "level music", "stop music 500", "stop music 0"}),
              services.calls);
    EXPECT_TRUE(log.contains("StartCutsceneMusic: kind 9 outside 0 to 8"));
}

TEST_F(ScriptSignFunctionsTest, CameraNativesMoveTheLocalViewAndWaitForTheTravel) {
    // Point 12 lies at (1200, 120) and leads on to 13 at (1300, 130), whose next of 0 ends the
    // path.
    for (int id : {12, 13}) {
        std::unique_ptr<CWayPointObject> point(new CWayPointObject());
        point->m_id = id;
        point->m_position[0] = float(id * 100);
        point->m_position[1] = float(id * 10);
        point->m_next = id == 12 ? 13 : 0;
        level->GetMarkers().AddWayPoint(std::move(point));
    }
    SEntitySpawn spawn;
    spawn.kinds = 1u << EEK_UNIT;
    spawn.ownerId = 1;
    const int unit = game->m_entityManager->CreateEntity(0, spawn)->m_id;

    CGameLogCapture log;
    ASSERT_EQ(0, Run("StartCinematic() CameraSetPosition(13) CameraSetPosition(-2) CameraSetPosition(99)\n"
                     "CameraFollowWaypoint(77, 1000) CameraFollowUnit(" + std::to_string(unit) +
                     ") CameraFollowUnit(5000) CameraFollowUnit(0) EndCinematic()"));
    // The missing way points move nothing, but an entity that is not found is still passed on as
    // "follow 0", the same as an explicit 0. That is why the entry appears twice.
    EXPECT_EQ((std::vector<std::string>{"cinematic", "camera at 1300 130", "follow " + std::to_string(unit),
                                        "follow 0", "follow 0", "end cinematic"}),
              services.calls);
    EXPECT_TRUE(log.contains("CCinematicThread::CameraSetPosition 13"));
    EXPECT_TRUE(log.contains("CCinematicThread::CameraSetPosition Param NOT FOUND  !!! -2"));
    EXPECT_TRUE(log.contains("CameraSetPosition - wayPoint 99 not found!!!"));
    EXPECT_TRUE(log.contains("CameraFollowWaypoint: waypoint not found 77"));
    EXPECT_TRUE(log.contains("FollowUnit: entity 5000 not found"));

    // The travel holds the script until the controller has arrived; told
    // not to wait, the script goes straight on.
    services.calls.clear();
    EXPECT_TRUE(StartsAndWaits("CameraFollowWaypoint(12, 3000)"));
    EXPECT_EQ(std::vector<std::string>{"travel 12 3000"}, services.calls);
    // Longer than the 3000 ms given for the travel: the script must stay held while travelling is
    // true, however much time has passed.
    Host().Update(5000);
    EXPECT_FALSE(Host().GetGlobalBool("done"));
    services.travelling = false;
    Host().Update(10);
    EXPECT_TRUE(Host().GetGlobalBool("done"));
    services.travelling = true;
    // With false as the third argument the script finishes within the first update, although the
    // travel is still running.
    EXPECT_FALSE(StartsAndWaits("CameraFollowWaypoint(12, 3000, false)"));
}

TEST_F(ScriptSignFunctionsTest, UnlockLevelHandsTheScriptItsOwnLastArgumentWhenALockChanged) {
    services.locks["campaign_2"] = true;
    // The first call unlocks, the second asks for the same by default and changes nothing, the
    // third locks again. Assigning to both a and b shows that a single value comes back.
    ASSERT_EQ(0, Run("a, b = UnlockLevel('campaign_2', true)\n"
                     "c = UnlockLevel('campaign_2')\n"
                     "d = UnlockLevel('campaign_2', false, 'extra')\n"
                     "e = UnlockLevel() f = UnlockLevel({})"));
    lua_State* L = Host().State();
    // Reads a global as text. Booleans need their own branch because lua_isstring is false for
    // them, and nil gets a word of its own to differ from an empty string. The text is copied
    // before the pop, which leaves the stack as it was found.
    auto global = [L](const char* name) {
        lua_getglobal(L, name);
        const int type = lua_type(L, -1);
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        if (type == LUA_TBOOLEAN)
            text = lua_toboolean(L, -1) ? "true" : "false";
        lua_pop(L, 1);
        return type == LUA_TNIL ? std::string("nil") : text;
    };
    EXPECT_EQ("true", global("a")) << "the script's own last argument";
    EXPECT_EQ("nil", global("b"));
    EXPECT_EQ("nil", global("c")) << "already unlocked: no value";
    EXPECT_EQ("extra", global("d"));
    EXPECT_EQ("nil", global("e"));
    EXPECT_EQ("nil", global("f"));
    // Only three entries: the calls without a name or with a table as the name never reach the
    // services.
    EXPECT_EQ((std::vector<std::string>{"unlock campaign_2 on", "unlock campaign_2 on", "unlock campaign_2 off"}),
              services.calls);
}

} // namespace
