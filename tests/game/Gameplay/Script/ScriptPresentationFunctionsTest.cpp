// The script message, the objective panel, the event texts, the painted
// sprites, the looks of entities and objects, the movie bars and the
// credits, on a level whose services record what reaches this device.
#include "headlessmatch/CHeadlessLevelServices.h"
#include "support/CGameLogCapture.h"
#include "support/sim/RecordingSceneNode.h"

#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CLevelMarkers.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Joins the numbers with single spaces, so 1025, 0, 0 gives "1025 0 0". Flags passed as bool come
// out as 1 or 0.
std::string Values(std::initializer_list<int> values) {
    std::string text;
    for (int value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

// Stands in for the device: each presentation call becomes one line of text in calls, and the
// waits of the script natives end when a test changes remaining, panelOver or creditsOver. Nothing
// here advances with time.
class CPresentationRecorder : public CHeadlessLevelServices {
public:
    CPresentationRecorder() : CHeadlessLevelServices(std::vector<unsigned char>()) {}

    // Unknown names give -1, which the natives under test must handle as "no such text".
    int GetStringIdFromName(const char* name) const override {
        static const std::map<std::string, int> ids = {
            {"OBJ_A", 1025}, {"MSG_1", 2048}, {"WIN", 1360}, {"LOSE", 1359}};
        const auto found = ids.find(name);
        return found == ids.end() ? -1 : found->second;
    }
    // Only id 2048 has a text, so a message showing "Hold the bridge" proves that the name MSG_1
    // was looked up and not shown as it stands.
    const char* GetString(int textId) const override { return textId == 2048 ? "Hold the bridge" : ""; }
    int GetScreenWidth() const override { return width; }
    int GetScreenHeight() const override { return height; }
    int GetInterfaceLanguage() const override { return language; }

    void ShowScriptMessage(const SScriptMessage& m) override {
        calls.push_back("message '" + m.text + "' " +
                        Values({m.timeMs, m.x, m.y, m.splitWidth, m.background, m.letterByLetter, m.alignment}));
        // The message counts as on screen until a test sets this to 0, since no update lowers it.
        remaining = m.timeMs;
    }
    // Leaves 1 ms instead of 0, which lets a test see that ending a message shortens it and does
    // not drop it at once.
    void EndScriptMessage() override {
        calls.push_back("end message");
        remaining = 1;
    }
    int GetScriptMessageRemaining() const override { return remaining; }
    void ShowPanelObjective(int textId, int x, int y, int ms) override {
        calls.push_back("panel " + Values({textId, x, y, ms}));
        // Showing an objective starts its announcement, so a script waiting for it stays suspended
        // until the test sets the flag back to true.
        panelOver = false;
    }
    bool IsPanelObjectiveOver() const override { return panelOver; }
    void ShowEventText(int textId, int ms) override { calls.push_back("event " + Values({textId, ms})); }
    void PlayOutcomeMusic(bool victory) override { calls.push_back(victory ? "victory music" : "defeat music"); }
    void ShowScriptAnimation(const std::string& sheet, int animation, int x, int y, int flags, int count) override {
        calls.push_back("anim " + sheet + " " + Values({animation, x, y, flags, count}));
    }
    void ShowScriptFrame(const std::string& sheet, int frame, int x, int y, int ms, int flags) override {
        calls.push_back("frame " + sheet + " " + Values({frame, x, y, ms, flags}));
    }
    bool ProjectToScreen(const quarn::core::vector3df& p, int& x, int& y) const override {
        x = int(p.X) / 10;
        y = int(p.Y) / 10;
        return true;
    }
    void PlayScriptSoundAt(const std::string& label, const quarn::core::vector3df& at) override {
        calls.push_back("sound " + label + " " + Values({int(at.X), int(at.Y)}));
    }
    void SetScriptSoundDistances(float minimum, float maximum) override {
        calls.push_back("distances " + Values({int(minimum), int(maximum)}));
    }
    void RecolourObject(CGameObject& object, int colour) override {
        calls.push_back("colour " + Values({object.GetID(), colour}));
    }
    void StartScriptEffect(CGameObject* object, const std::string& effect) override {
        // An effect without an object is recorded with -1, which keeps it apart from a call that
        // was never made.
        calls.push_back("effect " + effect + " " + std::to_string(object ? object->GetID() : -1));
    }
    void SetSceneMaterialParameter(const std::string& pattern, const std::string& name,
                                   const std::string& value) override {
        calls.push_back("material " + pattern + " " + name + " " + value);
    }
    void SetMovieBars(bool shown, int barMs) override { calls.push_back("bars " + Values({shown, barMs})); }
    void StartScriptCredits() override {
        calls.push_back("credits");
        creditsOver = false;
    }
    bool AreScriptCreditsOver() const override { return creditsOver; }
    void EnableScriptControls(bool enabled) override { calls.push_back("controls " + Values({enabled})); }

    // Grows across calls in order, and the tests compare it whole. Clear it before each step, or
    // lines of the step before will fail the comparison.
    std::vector<std::string> calls;
    int width = 1024, height = 600, language = 0;
    int remaining = 0;
    // Both "over" flags start true, so nothing waits before a panel or the credits have been
    // shown.
    bool panelOver = true;
    bool creditsOver = true;
};

// Builds a real level and match on the recording services, so scripts go through the host's
// natives and end in the recorder's calls.
class ScriptPresentationFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = CLevel::CreateLevel(&services);
        game = Game::CreateGame(level);
        ASSERT_EQ(game, game->Init());
    }
    // Runs before the members are destroyed, so the services and the scene nodes are still alive
    // while the level goes.
    void TearDown() override { delete level; }

    CLuaScriptManager& Host() { return *services.GetScriptHost(); }
    int Run(const std::string& source) { return Host().LoadFromString(source.c_str()); }
    // Starts the script as a thread and gives it one update.
    void Start(const std::string& body) {
        // The flag is set by the last statement of the thread, so it stays false while a native
        // keeps the script waiting.
        ASSERT_EQ(0, Run("function scene() " + body + " done = true end"));
        // Globals outlive a script, so without this a finished case would make the next one look
        // done from the start.
        Host().SetGlobal("done", false);
        Host().StartFunction(Host().GetFuncRef("scene"), 0, nullptr, true);
        Host().Update(10);
    }
    bool Done() { return Host().GetGlobalBool("done"); }
    void AddWayPoint(int id, float x, float y) {
        std::unique_ptr<CWayPointObject> point(new CWayPointObject());
        point->m_id = id;
        point->m_position[0] = x;
        point->m_position[1] = y;
        // The level's markers take over the way point.
        level->GetMarkers().AddWayPoint(std::move(point));
    }
    // A level object of the id; bound to the entity of the same id when asked.
    CGameObject* AddObject(int id, bool bound) {
        CGameObject* object = new CGameObject();
        object->SetID(id);
        // The position follows from the id, so object 40 stands at 400, 7 and a recorded sound
        // position tells which object it came from.
        object->SetPosition(quarn::core::vector3df(float(id * 10), 7.f, 0.f));
        level->AddObject(object, bound);
        // Binding lets natives that take an entity id find this object. An unbound one is reached
        // only by its own object id.
        if (bound)
            level->BindEntityObject(id, object);
        return object;
    }

    // Nodes outlive the level's objects, which drop them.
    std::vector<std::unique_ptr<RecordingSceneNode>> nodes;
    CPresentationRecorder services;
    CLevel* level = nullptr;
    Game* game = nullptr;
};

TEST_F(ScriptPresentationFunctionsTest, ShowMessageExPlacesTheTextOnTheScreenAndWaitsOutItsTime) {
    struct SCase {
        const char* call;
        const char* shown;
        bool waits;
    };
    // Positions scale by width / 480 and height / 320 and are cut to whole pixels: 10, 10 becomes
    // 21, 18, and a split width of 200 becomes 426. Extreme numbers are limited first: the time
    // stops at 3600000 ms, and x at -100000, which scales to -213333. The wait is on when its
    // argument is left out, but an explicit nil turns it off.
    const SCase cases[] = {
        // 240, 160 on the 480 x 320 reference is the middle of 1024 x 600.
        {"ShowMessageEx('MSG_1', 5000, 240, 160, 200, true, false)", "message 'Hold the bridge' 5000 512 300 426 1 0 0",
         true},
        {"ShowMessageEx('free text', 800, 0, 320, 480, false, true, 'A_BOTTOM', 'A_HCENTER', false)",
         "message 'free text' 800 0 600 1024 0 1 33", false},
        {"ShowMessageEx('x', 1, 10, 10, 0, false, false, 'A_VCENTER', 'A_RIGHT')", "message 'x' 1 21 18 0 0 0 18",
         true},
        // The defaults' texts read as top left; an explicit nil counts as given.
        {"ShowMessageEx('x', 1e30, -1e30, 0, 0, nil, nil, nil, nil, nil)",
         "message 'x' 3600000 -213333 0 0 0 0 0", false},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.call);
        services.calls.clear();
        Start(test.call);
        EXPECT_EQ(std::vector<std::string>{test.shown}, services.calls);
        EXPECT_EQ(test.waits, !Done());
        // Stands for the message's time running out; the 10 ms update alone would not end the
        // wait.
        services.remaining = 0;
        Host().Update(10);
        EXPECT_TRUE(Done()) << "the wait ends once the message is gone";
    }

    CGameLogCapture log;
    services.calls.clear();
    // The text is full of format marks and must reach both the log and the screen unchanged, as
    // data and not as a format.
    Start("ShowMessageEx('%n%s', 100, 0, 0, 0, true, true) EndShowMessageEx()");
    EXPECT_TRUE(log.contains("ShowMessageEx(string \"%n%s\", time 100, posX 0, posY 0, splitWidth 0, "
                             "withBackground true, letterByLetter true, VAlign A_LEFT, HAlign A_TOP, wait true)"));
    EXPECT_EQ((std::vector<std::string>{"message '%n%s' 100 0 0 0 1 1 0"}), services.calls)
        << "the end waits for the message first";
    services.remaining = 0;
    Host().Update(10);
    EXPECT_EQ("end message", services.calls.back());
    // The script is done while 1 ms is left, so ending a message does not wait for it to vanish.
    EXPECT_EQ(1, services.remaining) << "cut to its last ms";
    EXPECT_TRUE(Done());

    services.calls.clear();
    // A nil or a table is no text: nothing is shown, and neither call suspends the thread, so the
    // second one is reached too.
    Start("ShowMessageEx(nil, 100) ShowMessageEx({}, 100)");
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(Done());
}

TEST_F(ScriptPresentationFunctionsTest, AddPanelObjectivePlacesItsTextPerScreenAndWaitsForTheAnnouncement) {
    struct SCase {
        int width, height, language;
        const char* call;
        const char* text;
    };
    // The text's place depends on the screen size, and language 5 puts it 6 pixels higher at 1024
    // x 600, at 285 instead of 291. The time is 1000 ms by default and taken from the second
    // argument when two are given; with the third argument of the last case it is 1000 again.
    const SCase cases[] = {
        {800, 480, 0, "AddPanelObjective('OBJ_A')", "panel 1025 376 217 1000"},
        {854, 480, 0, "AddPanelObjective('OBJ_A', 3000)", "panel 1025 377 217 3000"},
        {1024, 600, 0, "AddPanelObjective('OBJ_A', 2500)", "panel 1025 497 291 2500"},
        {1024, 600, 5, "AddPanelObjective('OBJ_A')", "panel 1025 497 285 1000"},
        {1280, 720, 0, "AddPanelObjective('OBJ_A', 2500, 1)", "panel 1025 666 326 1000"},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.call);
        services.width = test.width;
        services.height = test.height;
        services.language = test.language;
        services.calls.clear();
        Start(test.call);
        // The order is part of the check: the panel's animation, then the text, then the sound,
        // which carries the objective's own name as its label.
        EXPECT_EQ((std::vector<std::string>{"anim rts_interface.bsprite 7 0 0 0 1", test.text, "sound OBJ_A 0 0"}),
                  services.calls);
        EXPECT_FALSE(Done());
        // The test ends the announcement by hand. The next case's call sets the flag to false
        // again, so every case really waits.
        services.panelOver = true;
        Host().Update(10);
        EXPECT_TRUE(Done());
    }
    services.calls.clear();
    Start("AddPanelObjective('NOPE') AddPanelObjective()");
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(Done()) << "an unknown text does not wait";
}

TEST_F(ScriptPresentationFunctionsTest, EventTextsSwitchTheAlertsOffAndWaitAnExtraSecondUnlessTheyEndTheMission) {
    struct SCase {
        const char* call;
        std::vector<std::string> calls;
        int id, waitMs;
    };
    // The wait is the text's time plus 1000 ms, so 2000 gives 3000, but WIN and LOSE wait just
    // their own time and start their music. A negative time becomes 0, which leaves the extra
    // 1000. An unknown name is still shown, with id -1.
    const SCase cases[] = {
        {"DisplayEventStringFromScript('OBJ_A', 2000)", {"event 1025 2000"}, 1025, 3000},
        {"DisplayEventStringFromScript('WIN', 2000)", {"event 1360 2000", "victory music"}, 1360, 2000},
        {"DisplayEventStringFromScript('LOSE', 500)", {"event 1359 500", "defeat music"}, 1359, 500},
        {"DisplayEventStringFromScript('NOPE', -5)", {"event -1 0"}, -1, 1000},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.call);
        // Each call turns this alert off, so it has to be on again before every case for the check
        // below to mean anything.
        game->SetEventOnOff(4, true);
        services.calls.clear();
        Start(test.call);
        EXPECT_EQ(test.calls, services.calls);
        EXPECT_EQ(test.id, level->GetEventTextId()) << "the level keeps the id that ends a mission";
        EXPECT_FALSE(game->m_alerts.IsEnabled(4));
        // Start has already given 10 ms, so at most waitMs - 10 has passed here, 2990 of 3000, and
        // the thread must still be waiting. The 20 ms that follow reach the end in any case.
        Host().Update(unsigned(test.waitMs) - 20);
        EXPECT_FALSE(Done());
        Host().Update(20);
        EXPECT_TRUE(Done());
    }
}

TEST_F(ScriptPresentationFunctionsTest, PaintedSpritesTakeTheirDefaultsCorrectionsAndWayPointsAndRefuseFolders) {
    // The only way point of the level: cases with id 12 find it at 120, 34 on the screen, and
    // those with 13 find none.
    AddWayPoint(12, 1200.f, 340.f);
    struct SCase {
        int width;
        const char* call;
        const char* shown; // "" nothing
        const char* logged;
    };
    // Flags default to 0 and the count to 1. Corrections depend on both the width and the
    // animation: number 20 moves from x 100 to 110 at width 800, while at 1024 it stays where the
    // script put it. The backslashes are read twice, by C++ and then by Lua, so the last names
    // hold one backslash and a zero byte.
    const SCase cases[] = {
        {1024, "PaintAnimPosition('hint.bsprite', 3, 100, 50)", "anim hint.bsprite 3 100 50 0 1", nullptr},
        {1024, "PaintAnimPosition('hint.bsprite', 20, 100, 50, 4, 2)", "anim hint.bsprite 20 100 50 4 2", nullptr},
        {800, "PaintAnimPosition('hint.bsprite', 20, 100, 50)", "anim hint.bsprite 20 110 50 0 1", nullptr},
        {854, "PaintAnimPosition('hint.bsprite', 20, 300, 50)", "anim hint.bsprite 20 437 45 0 1", nullptr},
        {854, "PaintAnimPosition('hint.bsprite', 21, 500, 400)", "anim hint.bsprite 21 512 401 0 1", nullptr},
        {854, "PaintAnimPosition('hint.bsprite', 18, 5, 5)", "anim hint.bsprite 18 5 8 0 1", nullptr},
        {1024, "PaintAnimPosition('hint.bsprite', 3, 100)", "", "PaintFramePosition incorrect number of parameters 3!!!"},
        {1024, "PaintAnimWP('hint.bsprite', 2, 12)", "anim hint.bsprite 2 120 34 0 1", nullptr},
        {1024, "PaintAnimWP('hint.bsprite', 2, 13)", "", "PaintAnimWP: no way point 13"},
        {1024, "PaintAnimWP('hint.bsprite', 2)", "", "PaintFrameWP incorrect number of parameters 2!!!"},
        {1024, "PaintFramePosition('hint.bsprite', 4, 10, 20, 1500)", "frame hint.bsprite 4 10 20 1500 0", nullptr},
        {1024, "PaintFramePosition('hint.bsprite', 4, 10, 20)", "", "PaintFramePosition incorrect number of parameters 4!!!"},
        {1024, "PaintFrameWP('hint.bsprite', 4, 12, 900, 1)", "frame hint.bsprite 4 120 34 900 1", nullptr},
        {1024, "PaintFrameWP('hint.bsprite', 4, 12)", "", "PaintFrameWP incorrect number of parameters 3!!!"},
        // Names that pick a file stay plain names of the interface's folder.
        {1024, "PaintAnimPosition('../save/x.bsprite', 3, 1, 1)", "", "file name \"../save/x.bsprite\" refused"},
        {1024, "PaintFramePosition('c:x', 3, 1, 1, 5)", "", "file name \"c:x\" refused"},
        {1024, "PaintFrameWP('a\\\\b', 3, 12, 5)", "", "refused"},
        {1024, "PaintAnimPosition(string.rep('a', 64), 3, 1, 1)", "", "refused"},
        {1024, "PaintAnimPosition('a\\0b', 3, 1, 1)", "", "refused"},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.call);
        services.width = test.width;
        services.calls.clear();
        CGameLogCapture log;
        // These natives do not wait, so the script runs directly and needs no thread or update.
        ASSERT_EQ(0, Run(test.call));
        // Tests the first character, since an empty string here means that no call may reach the
        // services.
        if (*test.shown) {
            EXPECT_EQ(std::vector<std::string>{test.shown}, services.calls);
        } else {
            EXPECT_TRUE(services.calls.empty());
        }
        if (test.logged) {
            EXPECT_TRUE(log.contains(test.logged));
        }
    }
}

TEST_F(ScriptPresentationFunctionsTest, LooksReachTheObjectsOfEntitiesAndTheSoundAtObjects) {
    SEntitySpawn spawn;
    spawn.kinds = 1u << EEK_UNIT;
    spawn.ownerId = 1;
    // The entity manager picks the id, so the object is made afterwards with the same one and the
    // scripts below are built around it.
    const int unit = game->m_entityManager->CreateEntity(0, spawn)->m_id;
    CGameObject* object = AddObject(unit, true);
    AddObject(40, false);

    // The count is twice the blinks less one, as each blink but the last has a hidden and a shown
    // part: 1 gives 1 and 3 gives 5. The period is limited to 600000 ms, and the timer starts with
    // a full period.
    ASSERT_EQ(0, Run("Blink(" + std::to_string(unit) + ", 1, 300)"));
    EXPECT_EQ(1, object->GetBlinkCount());
    EXPECT_EQ(300, object->GetBlinkPeriod());
    EXPECT_EQ(300, object->GetBlinkTimer());
    ASSERT_EQ(0, Run("Blink(" + std::to_string(unit) + ", 3, 1e30)"));
    EXPECT_EQ(5, object->GetBlinkCount()) << "three blinks, each hidden once";
    EXPECT_EQ(600000, object->GetBlinkPeriod());
    // Off stops it: the count of -1 the blink would get never ends.
    ASSERT_EQ(0, Run("Blink(" + std::to_string(unit) + ", 0, 300)"));
    EXPECT_EQ(0, object->GetBlinkCount());

    // The level's visibility pass hides a blinking object on odd counts,
    // and shows it again once the blink is off.
    nodes.emplace_back(new RecordingSceneNode());
    // The visibility pass is checked through a scene node, on an object that is marked as on
    // screen. It must be visible first, or the hiding that follows would prove nothing.
    object->SetSceneNode(nodes.back().get());
    object->SetOnScreen(1);
    level->Update();
    ASSERT_TRUE(object->IsVisible());
    // One blink gives the count 1, which is odd, so the next level update hides the object.
    ASSERT_EQ(0, Run("Blink(" + std::to_string(unit) + ", 1, 300)"));
    level->Update();
    EXPECT_FALSE(object->IsVisible());
    ASSERT_EQ(0, Run("Blink(" + std::to_string(unit) + ", 0, 300)"));
    level->Update();
    EXPECT_TRUE(object->IsVisible());

    CGameLogCapture log;
    const std::string id = std::to_string(unit);
    // Good and bad calls share one script, which shows that a refused one does not stop those
    // after it. StartEffect with the unknown id 9999 still plays, without an object, while a
    // colour or a sound for 9999 reaches nothing. A material parameter without its value is
    // dropped as well.
    ASSERT_EQ(0, Run("SetUnitColor(" + id + ", 3) SetUnitColor(" + id + ", 7) SetUnitColor(9999, 1)\n"
                     "StartEffect(40, 'fx_smoke') StartEffect(9999, 'fx_fire') StartEffect(40, '../fx')\n"
                     "SetMaterialParameter('water', 'uvSpeed', '0.5 0') SetMaterialParameter('water', 'x')\n"
                     "StartSoundInObjectPosition(40, 'sfx_door') StartSoundInObjectPosition(40, '')\n"
                     "StartSoundInObjectPosition(9999, 'sfx_door') StartSoundInObjectPosition(40)\n"
                     "SetCutsceneMinMaxDistance(2, 500) ResetCutsceneMinMaxDistance()"));
    // The blinks above record no calls, so the list holds just this script's effects, in script
    // order. The last "distances 1 1" is what the reset sets.
    EXPECT_EQ((std::vector<std::string>{"colour " + id + " 3", "effect fx_smoke 40", "effect fx_fire -1",
                                        "material water uvSpeed 0.5 0", "sound sfx_door 400 7", "distances 2 500",
                                        "distances 1 1"}),
              services.calls);
    EXPECT_TRUE(log.contains("SetUnitColor: colour 7 outside 0 to 6"));
    EXPECT_TRUE(log.contains("SetUnitColor: object not found (entity id 9999)"));
    EXPECT_TRUE(log.contains("StartEffect: file name \"../fx\" refused"));
    EXPECT_TRUE(log.contains("CCinematicThread::StartSoundInObjectPosition PARAM NOT FOUND !!! ()"));
}

TEST_F(ScriptPresentationFunctionsTest, MovieBarsCreditsControlsAndTheLastCommand) {
    // The bars take 1500 ms unless the second argument is false, which makes the change immediate.
    // The 0 counts as true in Lua, so it shows the bars.
    ASSERT_EQ(0, Run("SetMovieBars(true) SetMovieBars(false, false) SetMovieBars(0)"));
    EXPECT_EQ((std::vector<std::string>{"bars 1 1500", "bars 0 0", "bars 1 1500"}), services.calls);

    services.calls.clear();
    Start("StartCredits()");
    EXPECT_EQ(std::vector<std::string>{"credits"}, services.calls);
    EXPECT_FALSE(Done());
    // creditsOver is still false here, so only the skip can end the wait.
    level->SetSkippingCinematic(true);
    Host().Update(10);
    EXPECT_TRUE(Done()) << "a skip ends the wait";
    // The skip must be off again, or the second run would end through it and not through the
    // credits being over.
    level->SetSkippingCinematic(false);
    Start("StartCredits()");
    services.creditsOver = true;
    Host().Update(10);
    EXPECT_TRUE(Done());

    services.calls.clear();
    // The switch has to reach both the level's own state and the services, so both are checked.
    ASSERT_EQ(0, Run("SetControl(false)"));
    EXPECT_TRUE(level->AreControlsDisabled());
    ASSERT_EQ(0, Run("SetControl(0)"));
    EXPECT_FALSE(level->AreControlsDisabled()) << "0 is a true value";
    EXPECT_EQ((std::vector<std::string>{"controls 0", "controls 1"}), services.calls);

    game->m_lastCommandName = "Move";
    // A read without an argument leaves the name in place; the read with true returns it and then
    // clears it, so the third gets nil.
    ASSERT_EQ(0, Run("a = GetLastExecutedCommand() b = GetLastExecutedCommand(true) c = GetLastExecutedCommand()\n"
                     "read = a == 'Move' and b == 'Move' and c == nil"));
    EXPECT_TRUE(Host().GetGlobalBool("read")) << "read twice, then cleared";
    EXPECT_EQ(nullptr, game->m_lastCommandName);
}

} // namespace
