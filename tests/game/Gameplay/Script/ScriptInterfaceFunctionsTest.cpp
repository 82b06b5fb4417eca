// The natives of the selection lists, the interface, the fog, the level's
// objects and triggers, the laser fences and the checkpoint, on a level of
// recording services: three selection groups and the interface calls the
// program's HUD would take.
#include "headlessmatch/CHeadlessLevelServices.h"
#include "support/CGameLogCapture.h"

#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CCameraWayPointObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <memory>
#include <string>
#include <vector>

namespace {

// Most overrides append one line of text to calls, so a test can compare the whole vector and
// check order, arguments and absence of calls at once. The others answer from public fields such
// as movement, flying and rectangleShown, which a test changes between updates to end a wait.
class CInterfaceRecordingServices : public CHeadlessLevelServices {
public:
    CInterfaceRecordingServices() : CHeadlessLevelServices(std::vector<unsigned char>()) {}

    int GetSelectionGroupCount() const override { return (int)groups.size(); }
    // Groups count from 1 while the vector counts from 0, so group 2 is groups[1]. Group 0 and
    // numbers past the end answer null. The pointer leads into the vector, so groups must not be
    // resized while a caller holds it.
    EntityList* GetSelectionGroup(int group) override {
        return group >= 1 && group <= (int)groups.size() ? &groups[(size_t)group - 1] : nullptr;
    }
    void StampGroupSelection() override { calls.push_back("stamp"); }
    // The kind is copied before the reset, so a clearing call still returns the old value and only
    // the next one sees 0.
    int TakeLastSelectionKind(bool clear) override {
        const int kind = lastKind;
        if (clear)
            lastKind = 0;
        return kind;
    }
    void RefreshSelectionButtons() override { calls.push_back("buttons"); }
    void EnableGroupSelectionButtons(bool enabled) override { calls.push_back(On("groups", enabled)); }
    void EnableScriptInterface(bool enabled) override { calls.push_back(On("interface", enabled)); }
    void EnableScriptPartialInterface(bool enabled, int mask) override {
        calls.push_back(On("parts", enabled) + " " + std::to_string(mask));
    }
    void EnableScriptControls(bool enabled) override { calls.push_back(On("controls", enabled)); }
    void SetCameraFov(int degrees) override { calls.push_back("fov " + std::to_string(degrees)); }
    // Id 99 plays the ping that cannot be placed and answers -1; other ids get slot 3. The ping
    // test uses this to see that no signal sound follows a failed ping.
    int AddScriptMinimapPing(int id, int type, int intervalMs, int delayMs, int repeats) override {
        calls.push_back("ping " + std::to_string(id) + " " + std::to_string(type) + " " + std::to_string(intervalMs) +
                        " " + std::to_string(delayMs) + " " + std::to_string(repeats));
        return id == 99 ? -1 : 3;
    }
    void StopScriptMinimapPing(int slot) override { calls.push_back("stop " + std::to_string(slot)); }
    void PlayScriptSound(const std::string& label) override { calls.push_back("sound " + label); }
    // The index is the count before the increment, so the first camera is 0 and the second 1.
    int StartScriptedCamera(CCameraWayPointObject& first, bool listenAtTarget, bool makeActive) override {
        calls.push_back("camera " + std::to_string(first.m_id) + (listenAtTarget ? " listening" : "") +
                        (makeActive ? " active" : ""));
        return cameras++;
    }
    void SetActiveScriptedCamera(int index) override { calls.push_back("active " + std::to_string(index)); }
    bool IsScriptedCameraRunning() const override { return flying; }
    bool SetControllerPosition(const quarn::core::vector3df& position) override {
        calls.push_back("controller " + std::to_string((int)position.X) + " " + std::to_string((int)position.Y));
        return true;
    }
    int GetCameraMovement() const override { return movement; }
    // The code is stored as well as recorded, because the waiting poll reads it back through
    // GetCameraMovement: after a reset to 0 it stays 0 until the test sets another.
    void SetCameraMovement(int code) override {
        calls.push_back("movement " + std::to_string(code));
        movement = code;
    }
    bool StartScriptSelectionRectangle(const quarn::core::vector3df& a, const quarn::core::vector3df& b, int durationMs,
                                       const std::string& hintSprite, int hintFrame, int mode) override {
        calls.push_back("rect " + std::to_string((int)a.X) + " " + std::to_string((int)b.X) + " " +
                        std::to_string(durationMs) + " '" + hintSprite + "' " + std::to_string(hintFrame) + " " +
                        std::to_string(mode));
        return true;
    }
    bool IsScriptSelectionRectangleShown() const override { return rectangleShown; }
    void SetCursorHidden(bool hidden) override { calls.push_back(hidden ? "cursor hidden" : "cursor shown"); }
    // The answer is 1 whatever index is asked for, so a script that gets 1 after asking for 2 has
    // the returned value and not its own argument.
    int SwitchControlScheme(int index) override {
        calls.push_back("scheme " + std::to_string(index));
        return 1;
    }

    static std::string On(const char* what, bool enabled) { return std::string(what) + (enabled ? " on" : " off"); }

    // With three groups, selection 2 has a list here as well as at the commander, while 50 to 52
    // lie beyond the groups and exist only at the commander.
    std::vector<EntityList> groups = std::vector<EntityList>(3);
    int lastKind = 4;
    int cameras = 0;
    bool flying = true;
    int movement = 1;
    bool rectangleShown = true;
    std::vector<std::string> calls;
};

// Ids are joined in the order GetIds gives them, without sorting, so an expected "5,9,12" also
// checks the list's own order. An empty list gives an empty text.
std::string GroupIds(const EntityList& list) {
    std::string text;
    for (int id : list.GetIds())
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// Player 1 (the local one) with the units 5, 7, 9, 12 and 40; way points
// 21 at (0, 0) and 22 at (200, 0).
class ScriptInterfaceFunctionsTest : public ::testing::Test {
protected:
    // The order matters: the level needs the services, the game needs the level, and player 1 is
    // added before the units that name it as owner.
    void SetUp() override {
        level = CLevel::CreateLevel(&services);
        game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
        game->AddPlayer(1, 1, 0);
        game->SetMainPlayerId(1, false);
        for (int id : {5, 7, 9, 12, 40}) {
            SEntitySpawn spawn;
            // The kinds field is a mask with one bit per entity kind, hence the shift instead of
            // the plain enum value.
            spawn.kinds = 1u << EEK_UNIT;
            spawn.ownerId = 1;
            game->m_entityManager->CreateEntity(id, spawn);
        }
        for (int id : {21, 22}) {
            std::unique_ptr<CWayPointObject> point(new CWayPointObject());
            point->m_id = id;
            // Only the X coordinate is set. The controller test expects "controller 200 0" for
            // point 22, so it relies on Y being 0 from construction.
            point->m_position[0] = id == 21 ? 0.f : 200.f;
            level->GetMarkers().AddWayPoint(std::move(point));
        }
        std::unique_ptr<CCameraWayPointObject> camera(new CCameraWayPointObject());
        camera->m_id = 31;
        level->GetMarkers().AddCameraWayPoint(std::move(camera));
    }
    // The services are a member of the fixture and are destroyed after TearDown, so they still
    // exist while the level is being deleted.
    void TearDown() override { delete level; }
    // The result is 0 when the script ran without an error. Natives that refuse their arguments
    // still give 0 here, so tests check refusals through the log and the values left behind.
    int Run(const std::string& source) { return host().LoadFromString(source.c_str()); }
    CLuaScriptManager& host() { return *services.GetScriptHost(); }
    // Writes a global as text that keeps its type visible: the number 40 becomes "#40", the text
    // '40' stays "40", a table becomes "{7,12,40}" and a missing value "nil". Booleans must go
    // through tostring in the script first, because lua_tostring returns null for them.
    std::string Text(const char* name) {
        lua_State* L = host().State();
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1) ? "nil" : lua_type(L, -1) == LUA_TNUMBER ? "#" : "";
        if (lua_type(L, -1) == LUA_TTABLE) {
            text = "{";
            for (int i = 1; i <= (int)lua_objlen(L, -1); ++i) {
                // Each element is pushed above the table and popped again within the loop, so that
                // index -1 means the table whenever the loop condition reads its length.
                lua_rawgeti(L, -1, i);
                text += (i > 1 ? "," : "") + std::to_string((int)lua_tointeger(L, -1));
                lua_pop(L, 1);
            }
            text += "}";
        } else if (!lua_isnil(L, -1)) {
            text += lua_tostring(L, -1);
        }
        // Removes the global pushed at the start, leaving the stack as it was found.
        lua_pop(L, 1);
        return text;
    }

    CInterfaceRecordingServices services;
    CLevel* level = nullptr;
    Game* game = nullptr;
};

TEST_F(ScriptInterfaceFunctionsTest, GroupsFillFromTextsTablesAndIdsAndReadBack) {
    // A group of the selection manager is also the commander's list.
    ASSERT_EQ(0, Run("SelectIntoGroup(2, 9, '5;77', {12, 9})"));
    EXPECT_EQ("5,9,12", GroupIds(services.groups[1])) << "the dead id 77 dropped, sorted, once each";
    EXPECT_EQ("5,9,12", GroupIds(*game->m_commander->GetSelectionList(2)));
    // Filling group 2 makes exactly one stamp call and does not refresh the buttons; the refresh
    // comes with group 0 below.
    EXPECT_EQ(std::vector<std::string>{"stamp"}, services.calls);
    // The current selection from the commander's list, whatever the groups.
    ASSERT_EQ(0, Run("SelectIntoGroup(0, 'SELECTION 2')"));
    // Group 0 stands for the main player's current selection, and the text 'SELECTION 2' is
    // replaced by the ids of list 2.
    EXPECT_EQ("5,9,12", GroupIds(*game->GetMainPlayer()->group));
    EXPECT_EQ("buttons", services.calls.back());
    // Above the manager's groups only the commander's list.
    ASSERT_EQ(0, Run("SelectIntoGroup(50, 40, 12, 7); SelectIntoGroup(51, 40); SelectIntoGroup(52, {})"));
    EXPECT_EQ("7,12,40", GroupIds(*game->m_commander->GetSelectionList(50)));

    // The form of the answer depends on the list: several ids come as text joined by semicolons,
    // or as a table when the second argument is true; a single id comes as a number and an empty
    // list as an empty text. IsEntityInSelection without a group looks in the current selection.
    const struct {
        const char* call;
        const char* result;
    } reads[] = {
        {"GetGroupSelection(50)", "7;12;40"},
        {"GetGroupSelection(50, true)", "{7,12,40}"},
        {"GetGroupSelection(51)", "#40"},
        {"GetGroupSelection(52)", ""},
        {"GetGroupSelection(2)", "5;9;12"},
        {"GetGroupSelection(0, false)", "5;9;12"},
        {"IsEntityInSelection(12, 50)", "true"},
        {"IsEntityInSelection(5, 50)", "false"},
        {"IsEntityInSelection(5)", "true"},
        {"GetLastUserSelectionType()", "#4"},
    };
    for (const auto& r : reads) {
        // Booleans are turned into text inside the script because Text cannot read them.
        ASSERT_EQ(0, Run(std::string("got = ") + r.call + "; if type(got) == 'boolean' then got = tostring(got) end"));
        EXPECT_EQ(r.result, Text("got")) << r.call;
    }
    // The true argument clears the kind after reading it, so the first call gives 4 and the second
    // 0. The read in the table above passed no argument and left the 4 in place.
    ASSERT_EQ(0, Run("first = GetLastUserSelectionType(true); second = GetLastUserSelectionType()"));
    EXPECT_EQ("#4", Text("first"));
    EXPECT_EQ("#0", Text("second"));

    const struct {
        const char* call;
        const char* line;
    } refused[] = {
        {"SelectIntoGroup(3)", "SelectIntoGroup(group, unit(s)...); -- too few parameters"},
        {"SelectIntoGroup(100, 5)", "no selection list 100"},
        {"SelectIntoGroup(-1, 5)", "no selection list -1"},
        {"got = GetGroupSelection(100)", "GetGroupSelection: no selection list 100"},
    };
    for (const auto& r : refused) {
        CGameLogCapture log;
        // Setting got to 'kept' first makes the later nil meaningful. Only the last row assigns
        // got, so the check after the loop depends on that row staying last.
        ASSERT_EQ(0, Run(std::string("got = 'kept'; ") + r.call));
        EXPECT_TRUE(log.contains(r.line)) << r.call;
    }
    EXPECT_EQ("nil", Text("got")) << "a list that names nothing answers nothing";
    // The refused call on group 3 and those on lists that do not exist have left group 2
    // untouched.
    EXPECT_EQ("5,9,12", GroupIds(services.groups[1]));
}

TEST_F(ScriptInterfaceFunctionsTest, InterfacePartsControlsAndFog) {
    // With the 23 characters of the name in front, the text is 623 long and so exceeds the limit
    // of 511.
    const std::string many(600, 'x');
    ASSERT_EQ(0, Run("EnablePartialInterface(false, 'LEVEL_INTERFACE_MINIMAP, LEVEL_INTERFACE_ZOOM_BAR')\n"
                     "EnablePartialInterface(true, 'LEVEL_INTERFACE_SKIP_BUTTON|LEVEL_INTERFACE_SELECTION_INFO')\n"
                     "EnablePartialInterface(true, '')\n"
                     "EnablePartialInterface(true, 'LEVEL_INTERFACE_MINIMAP" + many + "')\n"
                     "SetInterface(false); SetControl(0); SetControl(nil); EnableGroupSelectionButtons(true)\n"
                     "SetCursorVisibility(false); SetCursorVisibility(1); scheme = SetCurrentControlScheme(2)"));
    // Names may be separated by commas or by bars, and each adds its bit: 66 is 64 + 2, and 10240
    // is 8192 + 2048. SetControl(0) switches controls on because 0 is true in Lua, while nil
    // switches them off.
    const std::vector<std::string> expected = {"parts off 66", "parts on 10240", "interface off", "controls on",
                                               "controls off", "groups on",      "cursor hidden", "cursor shown",
                                               "scheme 2"};
    EXPECT_EQ(expected, services.calls) << "an empty text and one of more than 511 characters change nothing";

    EXPECT_EQ(1, host().GetGlobalInt("scheme")) << "the scheme stored before";
    ASSERT_EQ(0, Run("SetFogOfWar(false)"));
    EXPECT_FALSE(game->m_fogOfWar);
    ASSERT_EQ(0, Run("SetFogOfWar(0)"));
    EXPECT_TRUE(game->m_fogOfWar) << "0 is a true value";
}

TEST_F(ScriptInterfaceFunctionsTest, ObjectsTriggersAndFences) {
    // Trigger 7, and the plain object 8.
    CComponentTemplate record(ECT_TRIGGER);
    record.SetInt(ComponentField::TRIGGER_ID, 7);
    // The trigger starts active so that DisableTrigger has a state to change.
    record.SetBool(ComponentField::TRIGGER_START_ACTIVE, true);
    CGameObject* trigger = new CGameObject();
    trigger->SetID(7);
    CTriggerComponent* component = new CTriggerComponent(trigger, &record);
    trigger->AddComponent(component);
    // The component is loaded and initialised before the level receives its object, so the trigger
    // is already set up when scripts look it up by id.
    component->Load(nullptr);
    component->Init();
    level->AddObject(trigger, false);
    // An object without a trigger component, to set apart "no trigger on this object" (8) from "no
    // such object" (99). Both answer nil.
    CGameObject* plain = new CGameObject();
    plain->SetID(8);
    level->AddObject(plain, false);

    {
        CGameLogCapture log;
        ASSERT_EQ(0, Run("DisableTrigger(7); off = IsTriggerEnabled(7); EnableTrigger(7, 2); on = IsTriggerEnabled(7)\n"
                         "none = IsTriggerEnabled(8); missing = IsTriggerEnabled(99)"));
        EXPECT_TRUE(log.contains("EnableTrigger incorrect number of parameters 2!!!"));
        EXPECT_FALSE(host().GetGlobalBool("off"));
        EXPECT_TRUE(host().GetGlobalBool("on")) << "the first argument is used all the same";
        EXPECT_EQ("nil", Text("none"));
        EXPECT_EQ("nil", Text("missing"));
    }
    ASSERT_EQ(0, Run("Disable(8)"));
    EXPECT_FALSE(plain->IsEnabled());
    ASSERT_EQ(0, Run("Enable(8)"));
    EXPECT_TRUE(plain->IsEnabled());

    // Neither -1 nor 99 names a way point, and a fence needs both of its ends, so no fence is
    // added.
    ASSERT_EQ(0, Run("SetLaserBarrage(3, 1, 21, -1, 500, 500); SetLaserBarrage(3, 1, 21, 99, 500, 500)"));
    EXPECT_TRUE(game->m_laserFences.empty());
    ASSERT_EQ(0, Run("SetLaserBarrage(3, 1, 21, 22, 500, 400)"));
    ASSERT_EQ(1u, game->m_laserFences.size());
    // Point B takes its place from way point 22, at X 200. The two times differ, 500 and 400, so
    // that swapping them would fail the next check.
    EXPECT_EQ(200.f, game->m_laserFences[0].pointB.X);
    EXPECT_EQ(400, game->m_laserFences[0].offTime);
    ASSERT_EQ(0, Run("DestroyLaserBarrage(3)"));
    EXPECT_TRUE(game->m_laserFences.empty());
}

TEST_F(ScriptInterfaceFunctionsTest, PingsFadesAndTheCameraLens) {
    // The ping type falls back to 1 if the script has no DEF_PINGTYPE table; the expected line
    // wants 1 either way.
    ASSERT_EQ(0, Run("slot = MinimapPing(12, DEF_PINGTYPE and DEF_PINGTYPE.RED or 1, 2000, 0, 3)\n"
                     "once = MinimapPing(-1, 2); none = MinimapPing(99, 0)\n"
                     "StopMinimapPing(3); StopMinimapPing(-4); StopAllMinimapPing(); CameraSetFov(60); CameraSetFov(1e30)"));
    // Arguments left out arrive as 0, as in "ping -1 2 0 0 0". The "stop -1" comes from
    // StopAllMinimapPing, since StopMinimapPing(-4) is ignored, and the lens angle 1e30 is cut to
    // 179.
    const std::vector<std::string> expected = {
        "ping 12 1 2000 0 3", "sound sfx_under_attack_map_signal", "ping -1 2 0 0 0", "sound sfx_under_attack_map_signal",
        "ping 99 0 0 0 0",    "stop 3",                            "stop -1",         "fov 60",
        "fov 179"};
    EXPECT_EQ(expected, services.calls) << "no signal for a ping of nothing; a negative slot stops none";
    EXPECT_EQ(3, host().GetGlobalInt("slot"));
    EXPECT_EQ(-1, host().GetGlobalInt("none"));

    // Cleared so that the empty check after the loop proves the refused pings reached neither the
    // minimap nor the sound.
    services.calls.clear();
    const struct {
        const char* call;
        const char* line;
    } refused[] = {
        {"slot = MinimapPing(12)", "MinimapPing incorrect number of parameters 1!!!"},
        {"slot = MinimapPing(12, 7)", "MinimapPing: ping type 7 outside 0 to 2"},
    };
    for (const auto& r : refused) {
        CGameLogCapture log;
        ASSERT_EQ(0, Run(r.call));
        EXPECT_TRUE(log.contains(r.line)) << r.call;
        // The slot held 3 from the first script, so nil shows that a refused call returns nothing
        // and overwrites the old value.
        EXPECT_EQ("nil", Text("slot"));
    }
    EXPECT_TRUE(services.calls.empty());

    ASSERT_EQ(0, Run("StartFadeOut(1500)"));
    // Kind 2 is a fade out and kind 1 a fade in. The remaining time equals the length because no
    // frame has passed since the start.
    EXPECT_EQ(2, level->GetScreenFadeKind());
    EXPECT_EQ(1500, level->GetScreenFadeLength());
    EXPECT_EQ(1500, level->GetScreenFadeRemaining());
    ASSERT_EQ(0, Run("StartFadeIn(1e30)"));
    EXPECT_EQ(1, level->GetScreenFadeKind());
    EXPECT_EQ(600000, level->GetScreenFadeLength()) << "a fade of ten minutes at most";
}

// Scripted cameras: without waiting each call answers its camera's index
// and leaves the view to the camera that has it; waiting, the new camera
// takes the view and the thread waits for its flight. The fog goes off.
TEST_F(ScriptInterfaceFunctionsTest, ScriptedCamerasAndTheControllersPlace) {
    // The third argument of the second call makes the camera listen at its target. Way point 99 is
    // no camera way point, so that call starts nothing and uses up no index.
    ASSERT_EQ(0, Run("first = CameraCRFollowWaypoint(31, false); second = CameraCRFollowWaypoint(31, false, true)\n"
                     "none = CameraCRFollowWaypoint(99, false); SetActiveCameraCR(1, 7)\n"
                     "moved = SetPosition(22, 5); kept = SetPosition(-1, 5); missing = SetPosition(99, 77)"));
    EXPECT_EQ(0, host().GetGlobalInt("first"));
    EXPECT_EQ(1, host().GetGlobalInt("second"));
    EXPECT_EQ("nil", Text("none"));
    EXPECT_FALSE(game->m_fogOfWar);
    EXPECT_EQ("#5", Text("moved")) << "its own last argument";
    EXPECT_EQ("#5", Text("kept"));
    EXPECT_EQ("nil", Text("missing"));
    // SetPosition(-1, 5) moves the controller to the origin, whereas the unknown point 99 moves
    // nothing and leaves no line.
    const std::vector<std::string> expected = {"camera 31", "camera 31 listening", "active 1", "controller 200 0",
                                               "controller 0 0"};
    EXPECT_EQ(expected, services.calls);

    services.calls.clear();
    // The waiting form is called inside a function started as a script thread, so that it can be
    // suspended and resumed by later updates.
    ASSERT_EQ(0, Run("function Fly() CameraCRFollowWaypoint(31); flown = 1 end"));
    const int function = host().GetFuncRef("Fly");
    host().StartFunction(function, 0, nullptr, true);
    host().Update(100);
    EXPECT_EQ(std::vector<std::string>{"camera 31 active"}, services.calls);
    // The line after the camera call has not run: flown was never assigned, and an unset global
    // reads as 0.
    EXPECT_EQ(0, host().GetGlobalInt("flown"));
    // Ending the flight does nothing by itself; the thread goes on in the next Update, when the
    // wait is checked again.
    services.flying = false;
    host().Update(100);
    EXPECT_EQ(1, host().GetGlobalInt("flown"));
    host().ReleaseFuncRef(function);
}

// Without waiting the last movement (1, a drag); waiting, the call returns
// the code of the movement that ended the wait.
TEST_F(ScriptInterfaceFunctionsTest, PollCameraMovementAnswersOrWaitsForTheNextMovement) {
    ASSERT_EQ(0, Run("last = PollCameraMovement(false); finished = IsAnimationFinished(99)\n"
                     "function Poll() moved = PollCameraMovement() end"));
    EXPECT_EQ(1, host().GetGlobalInt("last"));
    EXPECT_TRUE(host().GetGlobalBool("finished")) << "no such object: finished";
    const int function = host().GetFuncRef("Poll");
    host().StartFunction(function, 0, nullptr, true);
    host().Update(100);
    // The single line shows two things: the poll without waiting changed nothing, and the waiting
    // one first reset the movement to 0. Without that reset the old 1 would end the wait at once.
    EXPECT_EQ(std::vector<std::string>{"movement 0"}, services.calls);
    EXPECT_EQ(0, host().GetGlobalInt("moved"));
    // Any code but 0 counts as a new movement here; 3 differs from the starting 1, so the result
    // cannot be the old one.
    services.movement = 3;
    host().Update(100);
    EXPECT_EQ(3, host().GetGlobalInt("moved"));
    host().ReleaseFuncRef(function);
}

// The sprite and its frame only with five arguments or more; a sprite
// given as a path is dropped. The thread waits for the rectangle's end.
TEST_F(ScriptInterfaceFunctionsTest, SelectRectanglesSpriteAndItsWait) {
    // These calls run directly and not in a thread, so all five go through in one Run although
    // rectangleShown stays true.
    ASSERT_EQ(0, Run("SelectRectangle(21, 22, 1500, 'hint')\n"
                     "SelectRectangle(22, 21, 900, 'hint', 3)\n"
                     "SelectRectangle(21, 22, 900, 'hint', 3, 1)\n"
                     "SelectRectangle(21, 22, 900, '../../settings', 3)\n"
                     "SelectRectangle(21, 99, 900)"));
    // Five calls leave four lines, as way point 99 does not exist. The first call has only four
    // arguments, so its 'hint' is ignored. The mode is 2 unless a sixth argument gives another,
    // and the dropped path still keeps its frame 3.
    const std::vector<std::string> expected = {"rect 0 200 1500 '' 0 2", "rect 200 0 900 'hint' 3 2",
                                               "rect 0 200 900 'hint' 3 1", "rect 0 200 900 '' 3 2"};
    EXPECT_EQ(expected, services.calls);

    ASSERT_EQ(0, Run("function Show() SelectRectangle(21, 22, 500); shown = 1 end"));
    const int function = host().GetFuncRef("Show");
    host().StartFunction(function, 0, nullptr, true);
    host().Update(100);
    EXPECT_EQ(0, host().GetGlobalInt("shown"));
    // The thread stays in SelectRectangle as long as this is true, so the next Update lets it
    // reach the assignment.
    services.rectangleShown = false;
    host().Update(100);
    EXPECT_EQ(1, host().GetGlobalInt("shown"));
    host().ReleaseFuncRef(function);
}

// The thread waits for the level's checkpoint save, then goes on.
TEST_F(ScriptInterfaceFunctionsTest, CheckpointWaitsForTheLevelsSave) {
    ASSERT_EQ(0, Run("function Save() Checkpoint(); saved = 1 end"));
    const int function = host().GetFuncRef("Save");
    host().StartFunction(function, 0, nullptr, true);
    host().Update(100);
    // A second update with the request still pending shows that the thread waits for the save
    // itself and not merely for one frame.
    host().Update(100);
    EXPECT_EQ(CLevel::E_REQUEST_CHECKPOINT, level->GetPendingRequest());
    EXPECT_EQ(0, host().GetGlobalInt("saved"));
    // The test clears the request by hand, in place of the level completing its save; the next
    // Update sees nothing pending and resumes the thread.
    level->SetPendingRequest(CLevel::E_REQUEST_NONE);
    host().Update(100);
    EXPECT_EQ(1, host().GetGlobalInt("saved"));
    host().ReleaseFuncRef(function);
}

} // namespace
