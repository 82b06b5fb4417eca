// The application's frame over a recording driver: frame timing on a clock
// the test sets, the post-resume sequence, states that change during their
// update, updatables, orientation, the ordered shut-down, and the 2D
// operations with the materials and corners that reach the driver.

#include "Application/Application.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "Application/AppPlaybook.h"
#include "Application/IApplicationServices.h"
#include "Application/Data/CGameSettings.h"
#include "Application/Input/EventManager.h"
#include "Application/Input/IEventRecv.h"
#include "Application/Input/IUpdatable.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/Input/TouchScreenIPhone.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Application/Settings/CDebugSettings.h"
#include "Sound/CorvaSoundManager.h"
#include "corva/CorvaEngine.h"
#include "corva/DecoderInterface.h"
#include "corva/StreamMemoryBuffer.h"
#include "corva/TrackParams.h"
#include "platform/control.h"
#include "platform/keycodes.h"
#include "support/GlaPacker.h"
#include "support/StringPackCompiler.h"
#include "support/TempDataDir.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Interface/CBufferContainerQuads.h"
#include "quarn/core/IDevice.h"
#include "quarn/core/Timer.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"
#include "quarn/video/texture/CTextureManager.h"
#include "support/CBareDevice.h"
#include "support/CCaptureLogger.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/video/SDriverHolder.h"

namespace {

using quarn::s32;
using quarn::u16;
using quarn::core::rect;
using namespace quarn::video;

typedef rect<s32> TRect;

// The clock Update reads.
quarn::u32 s_now = 0;
// The timer takes the address of a plain function, so the time it returns has to sit in a
// file-level variable instead of the fixture. A test moves time by adding milliseconds to s_now
// between frames. Time stands still otherwise, which makes the frame times exact.
quarn::u32 testClock() {
    return s_now;
}

// Keeps the 2D primitives that reach the driver with the material then current.
class CRecording2DDriver : public CRecordingDriver {
public:
    // The colours are copied, so they stay readable after the caller's array is gone. The material
    // is a bare pointer taken at the time of the call, so a test may look through it only while
    // that material still exists.
    struct SRectangle {
        TRect destination;
        std::vector<SColor> colors;
        const CMaterial* material;
    };
    struct SLine {
        quarn::core::position2di start;
        quarn::core::position2di end;
    };

    explicit CRecording2DDriver(const SDriverCreationParameters& parameters) : CRecordingDriver(parameters) {}

    // Reads exactly four colours, one for each corner, so a caller must pass an array of at least
    // four. Nothing is drawn. The material has to be captured here because a later draw may make
    // another one current.
    bool draw2DRectangle(const TRect& destination, const TRect&, const SColor* colors, const TRect*) override {
        rectangles.push_back({destination, std::vector<SColor>(colors, colors + 4), m_currentMaterial});
        return true;
    }
    void draw2DLine(const quarn::core::position2di& start, const quarn::core::position2di& end, SColor) override {
        lines.push_back({start, end});
    }
    // Records the colour and still hands it to the base driver, so that the driver's own state
    // stays as it would be without the recording.
    void setClearColor(SColor color) override {
        clearColors.push_back(color);
        CRecordingDriver::setClearColor(color);
    }
    bool swapBuffers(s32) override {
        ++swaps;
        return true;
    }

    std::vector<SRectangle> rectangles;
    std::vector<SLine> lines;
    std::vector<SColor> clearColors;
    int swaps = 0;
};

// The built-in untextured renderers: the plain one Fill starts with and the
// blending one the 2D driver selects.
u16 buildUntextured(void*, IVideoDriver* driver, const char* effectName) {
    // The null pointer carries only its type, which selects the name table of E_MATERIAL_TYPE. The
    // table is indexed by the enum's values.
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    const std::string name(effectName);
    if (name != names[EMT_UNLIT_NON_TEXTURED_NO_DEPTH] && name != names[EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH])
        return 0xFFFF;
    // Reached only for the two names accepted above; other effects get 0xFFFF and leave no shader
    // behind. The shader is inserted under the effect's own name with an id from the manager, then
    // wrapped in a renderer that has a single technique "Main" with one pass.
    IShaderManager* shaders = driver->getShaderManager();
    boost::intrusive_ptr<IShader> shader(
        new kvtest::CFixedShader(shaders->getNextId(), effectName, {{"uTint", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1}}));
    shaders->insert(effectName, shader);
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                               {{"Main", {{shader, detail::renderpass::SRenderState(), {}}}}});
}

// A game state whose kind the test picks and which reports what the application does to it.
// Lifecycle calls and renders go to the log as the name plus a word, such as "top released", while
// updates and control resets are only counted. The log is optional, but one that is given must
// outlive the state, because the destructor writes to it as well.
class CTestState : public gxGameState {
public:
    explicit CTestState(int kind, std::vector<std::string>* log = nullptr, const char* name = "state")
        : m_kind(kind), m_log(log), m_name(name) {}
    ~CTestState() override { note("deleted"); }
    bool isKindOf(int kind) override { return kind == m_kind; }
    // The count goes up before the hook runs, so a hook that replaces the state has already been
    // counted as an update.
    void Update() override {
        ++updates;
        if (onUpdate)
            onUpdate();
    }
    void Render() override {
        ++renders;
        note("render");
    }
    // The note is written before the hook, so whatever the hook causes appears later in the log
    // than the release itself.
    void Release() override {
        note("released");
        if (onRelease)
            onRelease();
    }
    void Pause() override { note("pause"); }
    void Resume() override { note("resume"); }
    // Counts the call and then lets the base class do its normal reset, so counting changes
    // nothing for the touch receivers and controls the state holds.
    void ResetControls() override {
        ++controlResets;
        gxGameState::ResetControls();
    }

    int updates = 0;
    int renders = 0;
    int controlResets = 0;
    std::function<void()> onUpdate;
    std::function<void()> onRelease;

private:
    void note(const char* what) {
        if (m_log)
            m_log->push_back(m_name + " " + what);
    }
    int m_kind;
    std::vector<std::string>* m_log;
    std::string m_name;
};

// A bus event that carries nothing but its id.
struct SNoteEvent : IEvent {
    explicit SNoteEvent(quarn::u32 id) : IEvent(id, sizeof(SNoteEvent)) {}
};

// Keeps the milliseconds handed over by each update, so the size of the list tells how many calls
// came and its last entry which frame time they carried.
class CCountingUpdatable : public IUpdatable {
public:
    void update(float ms) override { times.push_back(ms); }
    std::vector<float> times;
};

// Stands in for the level's side of the in-game menu. A test sets opening to claim that the menu
// is on its way already, and reads menusOpened to see whether the application asked for it.
class CRecordingServices : public IApplicationServices {
public:
    void OpenInGameMenu() override { ++menusOpened; }
    bool IsOpeningInGameMenu() const override { return opening; }
    int menusOpened = 0;
    bool opening = false;
};

// Runs an initialised application over a bare device and the recording driver. Member order
// matters: the device must exist before the driver whose parameters point to it, and the
// application, declared last, is destroyed first. The log comes before them all, because states
// still write to it while they are deleted.
class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() : driver(parameters(device)), drawer(new C2DDriver(driver.get())) {
        device.driver = driver.get();
        device.drawer = drawer;
        // The clock is set and installed before start(), so Init already runs on test time. With
        // the mark at 5000, a first advance of 1000 puts the first frame at 6000.
        s_now = 5000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        // This is a global that several tests switch off, so each test starts by switching it on
        // again.
        IGM_Enabled = true;
        start();
    }
    ~ApplicationTest() override {
        // Quit runs while the device, driver and drawer still exist, since the application uses
        // them on its way out. Only then does the timer lose the test clock, and the drawer is
        // dropped before the driver it was built on is destroyed.
        app.Quit();
        quarn::os::Timer::setRealTimeSource(nullptr);
        drawer->drop();
    }
    static SDriverCreationParameters parameters(kvtest::CBareDevice& device) {
        SDriverCreationParameters result;
        result.device = &device;
        return result;
    }
    // The application takes over a reference of its device.
    void start() {
        // The device is a member of the fixture and keeps its own reference. Without this grab,
        // the drop in Quit would take that one away. The shut-down test relies on the pairing: the
        // count is back at 1 after Quit, even when Quit is called twice.
        device.grab();
        app.Init(&device);
    }
    // Only tests that ask which renderer was used, or that draw through the batcher, need the
    // effect builder. They must call this before their first fill, since the builder is what makes
    // the untextured renderers.
    void installEffects() { driver->getMaterialRendererManager()->setEffectBuilder(&buildUntextured, nullptr); }
    static std::string rendererName(const CMaterial* material) {
        return material ? material->getMaterialRenderer()->getName() : "(none)";
    }
    static const char* typeName(E_MATERIAL_TYPE type) { return getStringsInternal((const E_MATERIAL_TYPE*)0)[type]; }

    // What the states note; it outlives the states, which the fixture's
    // shut-down deletes.
    std::vector<std::string> log;
    kvtest::CBareDevice device;
    SDriverHolder<CRecording2DDriver> driver;
    C2DDriver* drawer;
    Application app;
};

// --- Frame timing.

TEST_F(ApplicationTest, FrameTimeIsTheRealIntervalUpToOneSecondAndAGapCounts66) {
    struct SCase {
        const char* what;
        quarn::u32 advance;
        int frameTime;
        int lastTimeBeforeNow;
    };
    // The rows depend on their order, as all of them run on one application. The second row's gap
    // of 1001 ms is counted as 66 by setting the last time to 66 ms before now. The third row
    // advances 10 ms from there and so measures 10 + 66 = 76.
    const SCase cases[] = {
        {"exactly one second passes as is", 1000, 1000, 0},
        {"one millisecond more is a gap", 1001, 66, 66},
        {"the frame after a gap is 66 ms longer", 10, 76, 0},
        {"no time at all", 0, 0, 0},
        {"a long stall", 3600000, 66, 66},
    };
    CCountingUpdatable updatable;
    app.RegisterForUpdate(&updatable);
    int frame = 0;
    for (const SCase& c : cases) {
        s_now += c.advance;
        app.Update();
        ++frame;
        EXPECT_EQ(app.GetFrameTime(), c.frameTime) << c.what;
        EXPECT_EQ(app.GetCurrentTime(), static_cast<int>(s_now)) << c.what;
        EXPECT_EQ(app.GetLastTime(), static_cast<int>(s_now) - c.lastTimeBeforeNow) << c.what;
        EXPECT_EQ(app.GetFrameCounter(), frame) << c.what;
        // Checked fatally, because back() on the next line must not be called on an empty list.
        ASSERT_EQ(updatable.times.size(), static_cast<size_t>(frame));
        EXPECT_EQ(updatable.times.back(), static_cast<float>(c.frameTime)) << c.what;
    }
    app.UnRegisterForUpdate(&updatable);
}

TEST_F(ApplicationTest, AnObjectRegisteredTwiceUpdatesTwiceUntilUnregisteredTwice) {
    CCountingUpdatable twice;
    CCountingUpdatable once;
    app.RegisterForUpdate(&twice);
    app.RegisterForUpdate(&once);
    app.RegisterForUpdate(&twice);
    app.RegisterForUpdate(nullptr);
    // The object is in the list twice and each round ends by removing one entry, so its updates go
    // 2, 1, 0. The removal in the last round finds nothing left. The other object's list is not
    // cleared, so it grows by one a round, which shows that removing one object leaves the other
    // registered.
    const int expected[] = {2, 1, 0};
    for (int round = 0; round < 3; ++round) {
        twice.times.clear();
        app.Update();
        EXPECT_EQ(twice.times.size(), static_cast<size_t>(expected[round])) << "round " << round;
        EXPECT_EQ(once.times.size(), static_cast<size_t>(round + 1));
        app.UnRegisterForUpdate(&twice);
    }
    app.UnRegisterForUpdate(nullptr);
    // Both objects are locals and the application outlives them, so they have to be out of its
    // list before the test returns.
    app.UnRegisterForUpdate(&once);
    app.UnRegisterForUpdate(&once); // no longer there: nothing happens
    once.times.clear();
    app.Update();
    EXPECT_TRUE(once.times.empty());
}

// --- Suspend and resume.

TEST_F(ApplicationTest, AfterAResumeTheFirstFrameDropsInputAndDoesNotCountThePause) {
    CTestState* menu = new CTestState(4);
    app.PushState(menu);
    app.Update();
    app.Suspend();
    EXPECT_EQ(app.GetResumeStep(), 1);
    app.Suspend(); // already pending: the sequence is not restarted
    EXPECT_EQ(app.GetResumeStep(), 1);

    // Without the resume sequence, 30000 ms would be over the one-second limit and count as a 66
    // ms gap. The expected frame time of 0 below therefore shows that the sequence moves the time
    // mark itself.
    s_now += 30000; // suspended for half a minute
    // One touch, one queued event and one key are left waiting, so that the first frame has
    // something of each kind to drop.
    TouchScreenBase::AddTouchEvent(ETK_BEGAN, 10, 10, 0);
    EventManager::instance()->raiseSync(SNoteEvent(77));
    app.OnKeyDown(KEYCODE_ESCAPE);
    bool keySeen = false;
    // The flag is read inside the state's update, because that is where a game state would act on
    // it. Looking after the frame would prove nothing, as flags are cleared by then anyway. The
    // hook refers to locals of this test and must not run after it returns.
    menu->onUpdate = [&] { keySeen = app.GetKeyFlag(Application::KEY_MENU); };
    const int resetsBefore = menu->controlResets;
    app.Update();
    EXPECT_FALSE(keySeen);
    EXPECT_EQ(app.GetFrameTime(), 0);
    EXPECT_EQ(TouchScreenBase::PendingTouchCount(), 0);
    EXPECT_EQ(EventManager::instance()->getQueuedCount(), 0u);
    EXPECT_EQ(menu->controlResets, resetsBefore + 1);
    // Outside a match step 2 is skipped; the sequence then counts to 20 and ends.
    EXPECT_EQ(app.GetResumeStep(), 3);
    // The first frame has already left the step at 3, so frame n ends at step n + 2. Frame 18
    // reaches 20 and frame 19 goes back to 0, which gives the 19 expected below. The limit of 100
    // stops the loop if the sequence never ends.
    int frames = 1;
    while (app.GetResumeStep() != 0 && frames < 100) {
        app.Update();
        ++frames;
    }
    EXPECT_EQ(frames, 19);
    EXPECT_EQ(menu->controlResets, resetsBefore + 1);
}

TEST_F(ApplicationTest, ResumingDuringAMatchOpensTheInGameMenuOnceUnlessTheLevelIsOpeningIt) {
    CRecordingServices services;
    app.SetServices(&services);
    app.PushState(new CTestState(Application::ESK_MATCH));
    struct SCase {
        const char* what;
        bool igmEnabled;
        bool opening;
        int menus;
    };
    // The menu opens only when it is enabled and the level is not opening it already. The second
    // row starts with the flag off and expects no menu, yet the flag must be on once step 2 is
    // over.
    const SCase cases[] = {
        {"enabled", true, false, 1},
        {"disabled: not opened, enabled again after", false, false, 0},
        {"the level opens it already", true, true, 0},
    };
    for (const SCase& c : cases) {
        IGM_Enabled = c.igmEnabled;
        services.opening = c.opening;
        services.menusOpened = 0;
        app.Suspend();
        app.Update(); // step 1
        EXPECT_EQ(services.menusOpened, 0) << c.what;
        EXPECT_EQ(app.GetResumeStep(), 2) << c.what;
        app.Update(); // step 2
        EXPECT_EQ(services.menusOpened, c.menus) << c.what;
        EXPECT_EQ(app.GetResumeStep(), 3) << c.what;
        EXPECT_TRUE(IGM_Enabled) << c.what;
        // The sequence must run out before the next row, because a Suspend during a pending
        // sequence does not restart it. The check after the loop makes sure that none of the later
        // steps opens the menu a second time.
        while (app.GetResumeStep() != 0)
            app.Update();
        EXPECT_EQ(services.menusOpened, c.menus) << c.what;
    }

    // Resume itself: the mark moves to now and the menu opens at once.
    s_now += 5000;
    services.opening = false;
    services.menusOpened = 0;
    app.Resume();
    EXPECT_EQ(app.GetLastTime(), static_cast<int>(s_now));
    EXPECT_EQ(services.menusOpened, 1);
    // With the menu disabled, a direct Resume must not open it either, so the count stays at the 1
    // from the call before.
    IGM_Enabled = false;
    app.Resume();
    EXPECT_EQ(services.menusOpened, 1);
    // The services object is a local and the application belongs to the fixture, so it is detached
    // before it goes out of scope. Otherwise the application would hold a dangling pointer through
    // the fixture's Quit.
    app.SetServices(nullptr);
}

// A sound manager, when one exists, pauses every sound at Suspend; Resume
// brings them back outside a match, while a running match keeps them
// paused. Quit ends the sound manager with its engine.
TEST_F(ApplicationTest, SuspendPausesTheSoundsAndQuitEndsTheSoundManager) {
    kvtest::TempDataDir dir; // no sound package and no "sounds.xml": an empty pack
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    // In manual mode the engine advances only when the test calls UpdateEmitters, so the playing
    // state can be checked at fixed points. The mode is set before the manager is created, as that
    // is when the engine starts.
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
    CorvaSoundManager::CreateInstance();
    corva::CorvaEngine* engine = corva::CorvaEngine::GetCorvaEngine();
    ASSERT_NE(engine, nullptr);
    // Two channels of 4800 samples make 9600 values, or 19200 bytes at 16 bits each, which is the
    // size passed below. At 48000 Hz that is a tenth of a second of sound.
    std::vector<int16_t> samples(2 * 4800, 1000);
    corva::StreamMemoryBufferParams memory{samples.data(), static_cast<int>(samples.size() * 2), true, false};
    corva::TrackParams params;
    params.numChannels = 2;
    params.samplingRate = 48000;
    params.bitsPerSample = 16;
    params.numSamples = 4800;
    corva::DataHandle source = engine->LoadDataSource(corva::EST_MEMORY, &memory, corva::EDT_RAW, &params, 3);
    corva::EmitterHandle sound = engine->CreateEmitter(source, 0, nullptr);
    engine->Play(sound, true, 0.0f);
    engine->UpdateEmitters(0.02f);
    ASSERT_TRUE(engine->IsPlaying(sound));

    app.PushState(new CTestState(4));
    app.Suspend();
    // A Suspend or Resume is followed by an engine update before the sound is looked at, since
    // without a thread nothing else would carry the change through.
    engine->UpdateEmitters(0.02f);
    EXPECT_FALSE(engine->IsPlaying(sound));
    app.Resume();
    engine->UpdateEmitters(0.02f);
    EXPECT_TRUE(engine->IsPlaying(sound)) << "outside a match";

    // The same sound is playing again at this point, so the only difference from the first round
    // is the match on top of the stack.
    app.PushState(new CTestState(Application::ESK_MATCH));
    app.Suspend();
    app.Resume();
    engine->UpdateEmitters(0.02f);
    EXPECT_FALSE(engine->IsPlaying(sound)) << "a match resumes its sounds from its own menu";

    // Both handles are emptied before Quit, because the engine they refer to ends there.
    sound = corva::EmitterHandle();
    source = corva::DataHandle();
    app.Quit();
    EXPECT_EQ(CorvaSoundManager::GetInstance(), nullptr);
    // The thread mode is a static setting and the audio output belongs to the platform layer. Both
    // outlive this application, so they are put back for the tests that follow.
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
    kvplatform::resetForTest();
}

// --- The top state and the draw.

TEST_F(ApplicationTest, AFrameClearsRendersTheTopAndDimsTheScreenThenSwaps) {
    CTestState* top = new CTestState(4);
    app.PushState(top);
    app.Update();
    EXPECT_EQ(top->updates, 1);
    EXPECT_EQ(top->renders, 1);
    EXPECT_FALSE(app.HasStateChanged());
    ASSERT_EQ(driver->clearColors.size(), 1u);
    EXPECT_EQ(driver->clearColors[0], SColor(0, 0, 0, 255));
    // Exactly one clear per frame, and the single rectangle checked next covers the full 1024 by
    // 600 screen. Its alpha of 12 out of 255 dims the picture by about five percent.
    EXPECT_EQ(driver->getClears(), std::vector<s32>{3});
    ASSERT_EQ(driver->rectangles.size(), 1u);
    EXPECT_EQ(driver->rectangles[0].destination, TRect(0, 0, 1024, 600));
    EXPECT_EQ(driver->rectangles[0].colors, std::vector<SColor>(4, SColor(128, 128, 128, 12)));
    EXPECT_EQ(driver->swaps, 1);
}

TEST_F(ApplicationTest, AStateThatReplacesItselfIsNotDrawnInThatFrame) {
    log.clear();
    CTestState* first = new CTestState(4, &log, "first");
    CTestState* second = new CTestState(4, &log, "second");
    // The replacement is created beforehand but handed over in the middle of the first state's own
    // update. That is the case under test: the application must notice the change when the update
    // returns, and must neither draw the old state nor the new one in that frame.
    first->onUpdate = [&] { app.ChangeState(second, true); };
    app.PushState(first);
    app.Update();
    EXPECT_TRUE(app.HasStateChanged());
    EXPECT_EQ(app.CurrentState(), second);
    EXPECT_EQ(driver->swaps, 0) << "the frame ended without drawing";
    EXPECT_EQ(second->renders, 0);
    // Only the next frame gives the new state its first update, and its first render comes after
    // that, so it is never drawn before it has been updated.
    app.Update();
    EXPECT_FALSE(app.HasStateChanged());
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(second->renders, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "first render"), 0);
}

// --- Key flags.

TEST_F(ApplicationTest, KeysRaiseTheirFlagsForTheNextFrameOnly) {
    const struct {
        int symbol;
        std::set<int> flags;
    } cases[] = {
        {KEYCODE_ESCAPE, {Application::KEY_MENU, Application::KEY_BACK}},
        {KEYCODE_RETURN, {Application::KEY_SKIP, Application::KEY_CLOSE_TOAST}},
        {' ', {Application::KEY_REPLAY_SHORTCUT}},
        {KEYCODE_TAB, {Application::KEY_OBJECTIVES}},
        {'a', {Application::KEY_SELECT_ON_SCREEN}},
        {'D', {Application::KEY_DESELECT}},
        {'n', {Application::KEY_NEXT_EVENT}},
        {'x', {}},
        {KEYCODE_BACKSPACE, {}},
        {0, {}},
    };
    for (const auto& c : cases) {
        // No frame runs inside this loop, so nothing else would lower the flags of the previous
        // key.
        app.ClearKeyFlags();
        app.OnKeyDown(c.symbol);
        std::set<int> raised;
        // The scan runs one step past the valid flags at both ends, from -1 to KEY_FLAG_COUNT
        // inclusive. Both of these must read as not raised, or they would turn up in the set and
        // fail the comparison.
        for (int flag = -1; flag <= Application::KEY_FLAG_COUNT; ++flag)
            if (app.GetKeyFlag(flag))
                raised.insert(flag);
        EXPECT_EQ(c.flags, raised) << "key " << c.symbol;
    }

    // The state on top sees the flag in the frame after the key; what it
    // leaves is gone by the next one, and a flag it takes is gone at once.
    CTestState* menu = new CTestState(4);
    std::vector<int> seen;
    menu->onUpdate = [&] {
        // Packs two flags into one number: 1 for the replay shortcut and 2 for the menu. The first
        // frame sees both, 1 + 2 = 3, and the second sees none, 0. The menu flag is lowered by the
        // state itself, while the shortcut flag is left for the application to clear.
        seen.push_back(app.GetKeyFlag(Application::KEY_REPLAY_SHORTCUT) + 2 * app.GetKeyFlag(Application::KEY_MENU));
        app.SetKeyFlag(Application::KEY_MENU, false);
    };
    app.PushState(menu);
    app.ClearKeyFlags();
    app.OnKeyDown(' ');
    app.OnKeyDown(KEYCODE_ESCAPE);
    EXPECT_TRUE(app.GetKeyFlag(Application::KEY_BACK));
    app.Update();
    app.Update();
    EXPECT_EQ((std::vector<int>{3, 0}), seen);
    EXPECT_FALSE(app.GetKeyFlag(Application::KEY_BACK));

    app.OnKeyDown(' ');
    app.ResetInput();
    EXPECT_FALSE(app.GetKeyFlag(Application::KEY_REPLAY_SHORTCUT)) << "reset input drops the keys too";
    // Flags outside the range are ignored when set, so the read that follows finds nothing raised.
    app.SetKeyFlag(Application::KEY_FLAG_COUNT, true); // out of range: nothing
    app.SetKeyFlag(-1, true);
    EXPECT_FALSE(app.GetKeyFlag(Application::KEY_FLAG_COUNT));
}

TEST_F(ApplicationTest, TouchRectanglesAreShownOnlyWhenAskedFor) {
    CTestState* top = new CTestState(4);
    TouchScreenIPhone receiver(rect<short>(10, 20, 30, 40));
    top->GetTouchReceivers().push_back(&receiver);
    app.PushState(top);
    app.Update();
    EXPECT_EQ(driver->rectangles.size(), 1u);
    CDebugSettings::instance()->SHOW_TOUCH_RECTS = true;
    driver->rectangles.clear();
    app.Update();
    // The touch rectangle comes first and the dimming one second, which is why index 0 is
    // examined. The receiver's four numbers arrive unchanged, as corner coordinates and not as a
    // size.
    ASSERT_EQ(driver->rectangles.size(), 2u);
    EXPECT_EQ(driver->rectangles[0].destination, TRect(10, 20, 30, 40));
    EXPECT_EQ(driver->rectangles[0].colors[0], SColor(128, 128, 128, 128));
    // The receiver is a local while the state lives until the fixture quits the application, so
    // the state's list must let go of it here.
    top->GetTouchReceivers().clear();
}

// --- Orientation.

TEST_F(ApplicationTest, OrientationChangesOnlyWhenFreeOrForced) {
    CGameSettings& settings = *app.GetSettings();
    struct SCase {
        const char* what;
        bool free;
        bool match;
        int orientation;
        bool force;
        bool store;
        bool applied;
        int stored;
    };
    // A change is applied when it is forced, or when orientation is free and no match is running.
    // It is stored only if it was applied and storing was asked for, so the first row stays at 0
    // although its store flag is set. The application records the requested orientation even when
    // it refuses it.
    const SCase cases[] = {
        {"fixed", false, false, 1, false, true, false, 0},
        {"free", true, false, 1, false, false, true, 0},
        {"free and stored", true, false, 3, false, true, true, 3},
        {"free but in a match", true, true, 2, false, true, false, 0},
        {"forced in a match", false, true, 2, true, false, true, 0},
    };
    for (const SCase& c : cases) {
        // Each row starts from orientation 0 in both the settings and the driver and from an empty
        // stack. Otherwise a value or a match state left by the row before could pass for this
        // row's result.
        settings.m_freeOrientation = c.free;
        settings.m_orientation = 0;
        driver->setOrientation(EO_0);
        app.ClearStateStack();
        if (c.match)
            app.PushState(new CTestState(Application::ESK_MATCH));
        EXPECT_EQ(app.SetOrientation(c.orientation, c.force, c.store), c.applied) << c.what;
        EXPECT_EQ(app.GetOrientation(), c.orientation) << c.what;
        EXPECT_EQ(driver->getOrientation(), c.applied ? c.orientation : 0) << c.what;
        EXPECT_EQ(settings.m_orientation, c.stored) << c.what;
    }

    // Not free: the settings' orientation is applied, the recorded one kept.
    app.ClearStateStack();
    settings.m_freeOrientation = false;
    settings.m_orientation = 2;
    app.ResetOrientation();
    EXPECT_EQ(driver->getOrientation(), EO_180);
    EXPECT_EQ(app.GetOrientation(), 2 /* from the last case */);
    log.clear();
    app.PushState(new CTestState(Application::ESK_REORIENTING, &log));
    // Cleared again after the push, so the list compared below holds only what SetOrientation
    // caused: the state on top is paused and then resumed around the change.
    log.clear();
    EXPECT_TRUE(app.SetOrientation(1, true, false));
    EXPECT_EQ(log, (std::vector<std::string>{"state pause", "state resume"}));
}

// --- Shut-down.

class CEventCounter : public IEventRecv {
public:
    void onEvent(const IEvent*, const EventManager*) override { ++received; }
    int received = 0;
};

TEST_F(ApplicationTest, QuitReleasesTheStatesThenDeliversTheirLastEventsAndFreesEverything) {
    log.clear();
    CEventCounter counter;
    // The id matches the event that the top state raises from its Release below, so this counter
    // tells whether the queue was still served during the shut-down.
    EventManager::instance()->attach(91, &counter);
    app.Update(); // applies the attach
    CTestState* bottom = new CTestState(4, &log, "bottom");
    CTestState* top = new CTestState(5, &log, "top");
    // The event is only queued here, while the states are being torn down. For it to arrive, the
    // event manager has to deliver its queue after the states are released and before it is
    // deleted itself.
    top->onRelease = [] { EventManager::instance()->raiseSync(SNoteEvent(91)); };
    app.PushState(bottom);
    app.PushState(top);
    log.clear();

    app.Quit();
    // The stack is emptied from the top, and each state is released and deleted before the one
    // below it is touched.
    EXPECT_EQ(log, (std::vector<std::string>{"top released", "top deleted", "bottom released", "bottom deleted"}));
    EXPECT_EQ(counter.received, 1) << "the event a state queued on its way out was delivered";
    EXPECT_EQ(app.GetStateCount(), 0);
    EXPECT_EQ(EventManager::instance(), nullptr);
    EXPECT_EQ(TouchScreenIPhone::instance(), nullptr);
    EXPECT_EQ(CDebugSettings::instance(), nullptr);
    EXPECT_EQ(CGameSettings::instance(), nullptr);
    EXPECT_EQ(app.GetDevice(), nullptr);
    EXPECT_EQ(device.getReferenceCount(), 1) << "the application dropped its reference";
    app.Quit(); // twice is harmless
    EXPECT_EQ(device.getReferenceCount(), 1);

    // The next start finds a clean application.
    start();
    CCountingUpdatable updatable;
    app.RegisterForUpdate(&updatable);
    app.Update();
    EXPECT_EQ(updatable.times.size(), 1u);
    app.UnRegisterForUpdate(&updatable);
}

// --- 2D operations.

TEST_F(ApplicationTest, FillBlendsOnlyBelowFullAlpha) {
    installEffects();
    struct SCase {
        unsigned alpha;
        E_MATERIAL_TYPE material;
    };
    // 255 is the only alpha that uses the plain renderer. 254, the first value below it, already
    // blends, and so does a fully transparent 0, which is still sent to the driver.
    const SCase cases[] = {
        {255, EMT_UNLIT_NON_TEXTURED_NO_DEPTH},
        {254, EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH},
        {0, EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH},
    };
    for (const SCase& c : cases) {
        driver->rectangles.clear();
        const SColor color(10, 20, 30, c.alpha);
        app.FillRectangle(color, TRect(1, 2, 3, 4));
        ASSERT_EQ(driver->rectangles.size(), 1u) << c.alpha;
        EXPECT_EQ(rendererName(driver->rectangles[0].material), typeName(c.material)) << c.alpha;
        EXPECT_EQ(driver->rectangles[0].colors, std::vector<SColor>(4, color));
        EXPECT_EQ(driver->rectangles[0].destination, TRect(1, 2, 3, 4));
    }
}

TEST_F(ApplicationTest, FourColourFillsKeepTheCornerOrderAndOutlinesAreFourLines) {
    installEffects();
    // The red values 1 to 4 make each corner different, so swapping any two of them would show in
    // the comparison.
    const SColor corners[4] = {SColor(1, 0, 0, 255), SColor(2, 0, 0, 255), SColor(3, 0, 0, 255),
                               SColor(4, 0, 0, 255)};
    app.FillRectangleWithColors(corners, TRect(0, 0, 8, 8));
    ASSERT_EQ(driver->rectangles.size(), 1u);
    EXPECT_EQ(driver->rectangles[0].colors, std::vector<SColor>(corners, corners + 4));

    app.DrawRectangle(SColor(9, 9, 9, 255), TRect(1, 2, 30, 40));
    ASSERT_EQ(driver->lines.size(), 4u);
    const quarn::core::position2di ul(1, 2), ur(30, 2), lr(30, 40), ll(1, 40);
    // Two lines leave the upper-left corner and two leave the lower-right one. The comparison
    // covers their order and their direction as well as the outline they form.
    const quarn::core::position2di expected[4][2] = {{ul, ur}, {ul, ll}, {lr, ur}, {lr, ll}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(driver->lines[i].start, expected[i][0]) << i;
        EXPECT_EQ(driver->lines[i].end, expected[i][1]) << i;
    }
}

TEST_F(ApplicationTest, AHeldQuadBatcherTakesTheRectanglesUntilItIsGone) {
    installEffects();
    const SColor corners[4] = {SColor(1, 0, 0, 255), SColor(2, 0, 0, 255), SColor(3, 0, 0, 255),
                               SColor(4, 0, 0, 200)};
    std::unique_ptr<CBufferContainerQuads> owned(new CBufferContainerQuads(driver.get()));
    owned->InitBatchNode();
    // Ownership moves to the application on the next line, and this plain pointer is kept to look
    // at the batcher while the application holds it. It must not be used once the batcher has been
    // replaced further down.
    CBufferContainerQuads* batcher = owned.get();
    app.SetQuadBatcher(std::move(owned));
    ASSERT_EQ(batcher, app.GetQuadBatcher());

    app.FillRectangleWithColors(corners, TRect(0, 0, 8, 8));
    // An empty texture pointer makes this an untextured draw like the fill before it, so both
    // rectangles can end up in one batch.
    app.set2DTexture(driver.get(), boost::intrusive_ptr<ITexture>(), true);
    app.draw2DRectangle(driver.get(), TRect(10, 10, 20, 30), TRect(0, 0, 0, 0), corners, nullptr);
    EXPECT_TRUE(driver->rectangles.empty());
    EXPECT_TRUE(driver->getDraws().empty());
    // Two rectangles of four vertices each. When rendered they become two triangles apiece, 2 * 6
    // = 12 indices, in a single draw.
    EXPECT_EQ(8, batcher->GetVertexCount());
    // Its holder draws both in one call.
    batcher->render();
    ASSERT_EQ(1u, driver->getDraws().size());
    const CRecordingDriver::SDraw& d = driver->getDraws()[0];
    EXPECT_EQ(12u, d.indexCount);
    EXPECT_EQ(std::vector<SColor>({corners[0], corners[1], corners[2], corners[3], corners[0], corners[1],
                                   corners[2], corners[3]}),
              d.colors);
    // Vertices 4 to 7 belong to the second rectangle, and the third of them is its lower-right
    // corner, (20, 30).
    EXPECT_EQ(quarn::core::vector3df(20, 30, 0), d.positions[6]);
    EXPECT_EQ(rendererName(d.material), typeName(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH));

    // Without one the driver draws again; Quit deletes a held one.
    app.SetQuadBatcher(nullptr);
    app.FillRectangleWithColors(corners, TRect(0, 0, 8, 8));
    EXPECT_EQ(1u, driver->rectangles.size());
    app.SetQuadBatcher(std::unique_ptr<CBufferContainerQuads>(new CBufferContainerQuads(driver.get())));
    app.Quit();
    EXPECT_EQ(nullptr, app.GetQuadBatcher());
}

TEST(ApplicationClip, CutsEdgesAndMovesTextureAndColoursWithThem) {
    typedef rect<float> TTexture;
    const SColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
    // Corners: upper-left, lower-left, lower-right, upper-right. Across: red
    // on the left, blue on the right; down: red on top, blue below.
    struct SCorners {
        SColor c[4];
    };
    const SCorners across = {{red, red, blue, blue}};
    const SCorners down = {{red, blue, blue, red}};
    // Colours are blended along the edge and the fraction is cut off. Three quarters of the way
    // from red to blue gives red 255 * 0.25 = 63.75, kept as 63, and blue 255 * 0.75 = 191.25,
    // kept as 191. The half-way colour turns 127.5 into 127 in both channels.
    const SColor quarter(63, 0, 191, 255), half(127, 0, 127, 255), threeQuarters(191, 0, 63, 255);
    // Half-way between red and the quarter colour.
    const SColor mixed(159, 0, 95, 255);
    const TTexture whole(0.f, 0.f, 1.f, 1.f);
    struct SCase {
        const char* what;
        TRect rectangle;
        TRect clipRect;
        SCorners colors;
        bool kept;
        TRect clipped;
        TTexture texture;
        SCorners expected;
    };
    // In the row with clip 6 to 12, the right edge is cut first: 12 / 16 = 0.75 gives the quarter
    // colour. The left edge is then cut at 6 of the remaining 12, half-way between red and that
    // colour, at texture 0.375. A rectangle that only touches the clip at 10 is kept with no
    // width, while one starting at 11 is refused and left unchanged.
    const SCase cases[] = {
        {"inside, edges on the clip's", TRect(0, 0, 10, 10), TRect(0, 0, 10, 10), across, true, TRect(0, 0, 10, 10),
         whole, across},
        {"touching from the right", TRect(10, 0, 20, 10), TRect(0, 0, 10, 10), across, true, TRect(10, 0, 10, 10),
         TTexture(0.f, 0.f, 0.f, 1.f), {{red, red, red, red}}},
        {"right quarter cut", TRect(0, 0, 20, 10), TRect(0, 0, 15, 10), across, true, TRect(0, 0, 15, 10),
         TTexture(0.f, 0.f, 0.75f, 1.f), {{red, red, quarter, quarter}}},
        {"left half cut", TRect(0, 0, 20, 10), TRect(10, 0, 30, 10), across, true, TRect(10, 0, 20, 10),
         TTexture(0.5f, 0.f, 1.f, 1.f), {{half, half, blue, blue}}},
        {"bottom half cut", TRect(0, 0, 10, 20), TRect(0, 0, 10, 10), down, true, TRect(0, 0, 10, 10),
         TTexture(0.f, 0.f, 1.f, 0.5f), {{red, half, half, red}}},
        {"top quarter cut", TRect(0, 0, 10, 20), TRect(0, 5, 10, 30), down, true, TRect(0, 5, 10, 20),
         TTexture(0.f, 0.25f, 1.f, 1.f), {{threeQuarters, blue, blue, threeQuarters}}},
        {"each later edge uses the clipped rectangle", TRect(0, 0, 16, 16), TRect(6, 6, 12, 12), across, true,
         TRect(6, 6, 12, 12), TTexture(0.375f, 0.375f, 0.75f, 0.75f), {{mixed, mixed, quarter, quarter}}},
        {"wholly right", TRect(11, 0, 20, 10), TRect(0, 0, 10, 10), across, false, TRect(11, 0, 20, 10), whole,
         across},
        {"wholly left", TRect(-20, 0, -1, 10), TRect(0, 0, 10, 10), across, false, TRect(-20, 0, -1, 10), whole,
         across},
        {"wholly above", TRect(0, -20, 10, -1), TRect(0, 0, 10, 10), across, false, TRect(0, -20, 10, -1), whole,
         across},
        {"wholly below", TRect(0, 11, 10, 20), TRect(0, 0, 10, 10), across, false, TRect(0, 11, 10, 20), whole,
         across},
    };
    for (const SCase& c : cases) {
        // clip changes the rectangle, the texture coordinates and the colours in place, so each
        // row works on copies and the table stays intact.
        SCorners colors = c.colors;
        TRect rectangle = c.rectangle;
        TTexture texture = whole;
        EXPECT_EQ(Application::clip(rectangle, texture, c.clipRect, colors.c), c.kept) << c.what;
        EXPECT_EQ(rectangle, c.clipped) << c.what;
        EXPECT_FLOAT_EQ(texture.UpperLeftCorner.X, c.texture.UpperLeftCorner.X) << c.what;
        EXPECT_FLOAT_EQ(texture.UpperLeftCorner.Y, c.texture.UpperLeftCorner.Y) << c.what;
        EXPECT_FLOAT_EQ(texture.LowerRightCorner.X, c.texture.LowerRightCorner.X) << c.what;
        EXPECT_FLOAT_EQ(texture.LowerRightCorner.Y, c.texture.LowerRightCorner.Y) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(colors.c[i].color, c.expected.c[i].color) << c.what << ", corner " << i;
    }

    // Without colours only the rectangles move.
    TRect rectangle(0, 0, 20, 10);
    TTexture texture = whole;
    EXPECT_TRUE(Application::clip(rectangle, texture, TRect(0, 0, 15, 10), nullptr));
    EXPECT_EQ(rectangle, TRect(0, 0, 15, 10));
    EXPECT_FLOAT_EQ(texture.LowerRightCorner.X, 0.75f);
}

TEST_F(ApplicationTest, TheLoadingImageIsTheLevelsOwnElseAGenericOne) {
    CTextureManager& textures = *driver->getTextureManager();
    STextureDesc desc;
    desc.width = 4;
    desc.height = 4;
    // The name is built from the level's base name, so "m05" leads to this file. No such texture
    // is added for "m06".
    const boost::intrusive_ptr<ITexture> own = textures.addTexture("loading_m05_highres.tga", desc, false);
    // Slot 0 stays empty so that the number the application reports can be used as the index
    // directly.
    boost::intrusive_ptr<ITexture> generic[4];
    for (int n = 1; n <= 3; ++n)
        generic[n] = textures.addTexture(("load_0" + std::to_string(n) + ".tga").c_str(), desc, false);

    LevelInfo campaign;
    campaign.baseName = "m05";
    // Has the same base name as the campaign level, and therefore a picture of its own that could
    // be found. The skirmish flag alone must lead to a generic one.
    LevelInfo skirmish = campaign;
    skirmish.skirmishMap = true;
    LevelInfo missing;
    missing.baseName = "m06";

    int number = 0;
    EXPECT_EQ(app.GetLoadingTexture(&campaign, number), own);
    // -1 tells the caller that the level's own picture was used and no generic one was drawn. The
    // values 1 to 3 name the generic pictures.
    EXPECT_EQ(number, -1);
    const LevelInfo* generics[] = {&skirmish, &missing, nullptr};
    bool seen[4] = {false, false, false, false};
    for (const LevelInfo* level : generics) {
        // The picture is drawn at random, so a single call proves little. Three levels with 30
        // draws each give 90 chances for all three pictures to come up.
        for (int draw = 0; draw < 30; ++draw) {
            const boost::intrusive_ptr<ITexture> texture = app.GetLoadingTexture(level, number);
            ASSERT_GE(number, 1);
            ASSERT_LE(number, 3);
            EXPECT_EQ(texture, generic[number]);
            seen[number] = true;
        }
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]) << "all three generic images come up";
    // A level without a picture of its own asks for no file that is not there.
    {
        // The logger lives only in this block, so it sees just the one request made here and
        // nothing from the texture set-up above.
        quarn::CCaptureLogger log;
        app.GetLoadingTexture(&missing, number);
        EXPECT_FALSE(log.contains("Could not find texture file")) << "loading_m06_highres.tga was looked for";
    }

    driver->rectangles.clear();
    app.RenderLoadingTexture(own);
    ASSERT_EQ(driver->rectangles.size(), 1u);
    EXPECT_EQ(driver->rectangles[0].destination, TRect(0, 0, 1024, 600));
}

// The sprite package follows the screen width, each threshold included.
TEST(ApplicationStartUp, TheSpritePackageFollowsTheScreenWidth) {
    // Each threshold is paired with the width just below it: 960 still gets the high-resolution
    // package and 959 falls to the 854 one. Widths above the largest threshold keep its package,
    // and anything under 800, down to 0, gets the plain one.
    const struct {
        int width;
        const char* package;
    } cases[] = {
        {1280, "sprites_1024.gla"}, {1024, "sprites_1024.gla"}, {1023, "sprites_high_res.gla"},
        {960, "sprites_high_res.gla"}, {959, "sprites_854.gla"}, {854, "sprites_854.gla"},
        {853, "sprites_800.gla"}, {800, "sprites_800.gla"}, {799, "sprites.gla"}, {0, "sprites.gla"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.package, Application::GetSpritePackageName(c.width)) << c.width;
}

// The device code picks the language's index; an unknown or empty code
// none, and the string files then carry index 0's suffix.
TEST(ApplicationStartUp, LanguageCodesAndStringSuffixes) {
    // Codes are compared with their case, so "EN" is as unknown as "xx". Both give -1, which reads
    // as English when the suffix is looked up.
    const struct {
        const char* code;
        int language;
        const char* suffix;
    } cases[] = {{"en", 0, "_EN"}, {"es", 3, "_SP"}, {"ja", 5, "_JP"}, {"pt", 6, "_BR"},
                 {"zh", 8, "_CH"}, {"xx", -1, "_EN"}, {"", -1, "_EN"}, {"EN", -1, "_EN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.language, Application::LanguageFromCode(c.code)) << c.code;
        EXPECT_STREQ(c.suffix, Application::GetStringSuffix(Application::LanguageFromCode(c.code))) << c.code;
    }
    EXPECT_EQ(-1, Application::LanguageFromCode(nullptr));
    // An index of 9, one past the 8 of "zh", falls back to the English suffix and must not read
    // beyond the known ones.
    EXPECT_STREQ("_EN", Application::GetStringSuffix(9));

    Application app;
    app.InitLanguage("pt");
    EXPECT_EQ(6, app.GetLanguage());
    // The second call must not change anything: a language that has been chosen stays at 6 even
    // though "ja" is a valid code.
    app.InitLanguage("ja"); // chosen once
    EXPECT_EQ(6, app.GetLanguage());
}

// String packs in a "strings.gla" the way the content builder ships them:
// English while no language is chosen, the chosen language's files after,
// one name map for every language; a missing pack leaves its slot alone.
class ApplicationStringsTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        // English is packed first, so the shared MAIN_map.bin in the archive is the one compiled
        // from the English texts. The map from the French pack has the same name and is skipped.
        kvtest::GlaPacker packer;
        addPack(packer, "MAIN", "_EN", "HELLO=Hello\nBYE=Goodbye\n");
        addPack(packer, "MAIN", "_FR", "HELLO=Bonjour\nBYE=Au revoir\n");
        addPack(packer, "Help", "_EN", "TIP=Tap a unit\n");
        // "Interface" has texts but lost its offsets.
        addPack(packer, "Interface", "_EN", "X=x\n", false);
        ASSERT_TRUE(packer.write("app/native/data/strings.gla"));
        ASSERT_TRUE(g_FileSystem->addCustomPakArchive("strings.gla", true, true));
    }
    // The archive is mounted in the global file system, which outlives the test. Left there, its
    // packs would be found by later tests.
    void TearDown() override { g_FileSystem->removeFileArchive("strings.gla"); }

    // File names already put into the current archive. A test that starts another archive has to
    // clear it first.
    std::set<std::string> m_added;

    // Compiles the texts, writes the files to a staging folder and copies them from there into the
    // archive. Leaving out the offsets gives a pack whose texts exist but cannot be loaded. A
    // failed assertion leaves only this function, not the test that called it.
    void addPack(kvtest::GlaPacker& packer, const char* name, const char* suffix, const char* source,
                        bool withOffsets = true) {
        kvtest::StringPackCompiler::Strings strings;
        kvtest::StringPackCompiler::SFiles files;
        ASSERT_TRUE(kvtest::StringPackCompiler::parse(source, strings));
        ASSERT_TRUE(kvtest::StringPackCompiler::compile(strings, files));
        ASSERT_TRUE(kvtest::StringPackCompiler::write("staging", name, suffix, files));
        const std::string stem = std::string(name) + suffix;
        std::vector<std::string> names = {stem + ".bin", std::string(name) + "_map.bin"};
        if (withOffsets)
            names.push_back(stem + ".off");
        for (const std::string& file : names) {
            if (m_added.insert(file).second) { // the name map is shared by the languages
                ASSERT_TRUE(packer.add(file, kvtest::readFile("staging/" + file)));
            }
        }
    }
};

TEST_F(ApplicationStringsTest, PacksFollowTheLanguageAndShareOneNameMap) {
    Application app;
    ASSERT_TRUE(app.LoadStrings("MAIN", 2));
    StringManager& strings = app.GetStrings();
    EXPECT_STREQ("Goodbye", strings.GetString(strings.GetStringIdFromName("BYE")));
    // An id is made from the slot and the position of the text in its pack. BYE is the second text
    // of the pack in slot 2, hence (2, 1).
    EXPECT_EQ(StringManager::MakeStringId(2, 1), strings.GetStringIdFromName("BYE"));

    // Language 1 selects the _FR files. The reload replaces the texts in slot 2 but not the names,
    // so looking up BYE still leads to the same position, now in French.
    app.SetLanguage(1);
    ASSERT_TRUE(app.LoadStrings("MAIN", 2)); // reloads the same slot
    EXPECT_STREQ("Au revoir", strings.GetString(strings.GetStringIdFromName("BYE")));

    // No French help: the English one stands in, said once; no
    // achievements in any language: the slot stays empty.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(app.LoadStrings("Help", 5));
    // Unlike the help pack, this one has no English version to fall back on, so the load fails and
    // the missing file is reported. Asking for a text from the empty slot afterwards gives an
    // empty string and not null.
    EXPECT_FALSE(app.LoadStrings("Achievements", 3));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("strings Help: no FR texts, shown in English")) << log;
    EXPECT_EQ(std::string::npos, log.find("Help_FR.bin")) << log;
    EXPECT_NE(std::string::npos, log.find(" File not found 'Achievements_FR.bin'!")) << log;
    EXPECT_STREQ("Tap a unit", strings.GetString(StringManager::MakeStringId(5, 0)));
    EXPECT_EQ(nullptr, strings.GetStringPack(3));
    EXPECT_STREQ("", strings.GetString(StringManager::MakeStringId(3, 0)));
}

// A French pack that translates only its first text, and leaves its
// second empty: both others show in English, with one line for the pack.
TEST_F(ApplicationStringsTest, UntranslatedTextsShowInEnglish) {
    kvtest::GlaPacker packer;
    // The names collected so far belong to the archive from SetUp, and this test fills a new one.
    m_added.clear();
    // English must go in first here as well: its name map lists A, B and C, while the French
    // source does not know C at all.
    addPack(packer, "Orders", "_EN", "A=Attack\nB=Build\nC=Cancel\n");
    addPack(packer, "Orders", "_FR", "A=Attaquer\nB=\n");
    ASSERT_TRUE(packer.write("app/native/data/orders.gla"));
    ASSERT_TRUE(g_FileSystem->addCustomPakArchive("orders.gla", true, true));
    Application app;
    app.SetLanguage(1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(app.LoadStrings("Orders", 4));
    const std::string log = testing::internal::GetCapturedStdout();
    // The texts are read only after the archive is gone, so the loaded pack must not depend on the
    // file any more.
    g_FileSystem->removeFileArchive("orders.gla");
    StringManager& strings = app.GetStrings();
    EXPECT_STREQ("Attaquer", strings.GetString(StringManager::MakeStringId(4, 0)));
    EXPECT_STREQ("Build", strings.GetString(StringManager::MakeStringId(4, 1)));
    EXPECT_STREQ("Cancel", strings.GetString(StringManager::MakeStringId(4, 2)));
    // Counting the line breaks proves that the two missing texts, the empty B and the absent C,
    // share one message and that nothing else was printed.
    EXPECT_EQ(1u, std::count(log.begin(), log.end(), '\n')) << log;
    EXPECT_NE(std::string::npos, log.find("strings Orders_FR: 2 of 3 texts shown in English")) << log;
}

// The second start-up stage loads the four packs it names into their slots
// and goes on past the ones that are missing or broken, then lists the
// saved games.
TEST_F(ApplicationStringsTest, InitFromLogoLoadsTheStartUpPacks) {
    kvplatform::setAudioOutput(kvplatform::EAO_NULL);
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
    Application app;
    // The three volumes differ so that each can be recognised in the sound manager later. The
    // music volume is 1.0, so its group must end up at exactly the manager's adjustment factor.
    app.GetSettings()->m_masterVolume = 0.5f;
    app.GetSettings()->m_soundVolume = 0.25f;
    app.GetSettings()->m_musicVolume = 1.0f;
    kvtest::GlaPacker particles;
    ASSERT_TRUE(particles.add("spark.ps", std::string("p")));
    ASSERT_TRUE(particles.write("app/native/data/particlesystems.gla"));
    // A saved game of a single byte is too short to be read. It must still be listed, marked as
    // damaged, and not dropped silently.
    ASSERT_TRUE(kvtest::writeFile("data/2013_01_01__000000__cm1.svd", std::vector<unsigned char>{1}));
    // The debug logger and the captured standard output are kept apart, so the test can tell that
    // the network line reached the first and not the second.
    quarn::CCaptureLogger debugLog;
    testing::internal::CaptureStdout();
    app.InitFromLogo();
    const std::string log = testing::internal::GetCapturedStdout();
    quarn::io::IReadFile* spark = g_FileSystem->createAndOpenFile("spark.ps");
    EXPECT_NE(nullptr, spark) << "the particle package is mounted when present";
    if (spark)
        spark->drop();
    // InitFromLogo mounted this package, and the fixture's TearDown removes only its own archive.
    // The file opened from it is dropped before.
    g_FileSystem->removeFileArchive("particlesystems.gla");
    // The network line is a developer's detail, at the debug level only.
    EXPECT_TRUE(debugLog.contains("Wireless Netork is", quarn::ELL_DEBUG));
    EXPECT_EQ(std::string::npos, log.find("Wireless Netork is")) << log;
    EXPECT_NE(std::string::npos, log.find(" File not found 'Interface_EN.off'!")) << log;
    // No language has been chosen at this point, and the packs below therefore come from the _EN
    // files.
    EXPECT_EQ(-1, app.GetLanguage());
    StringManager& strings = app.GetStrings();
    EXPECT_EQ(StringManager::MakeStringId(2, 0), strings.GetStringIdFromName("HELLO"));
    EXPECT_EQ(StringManager::MakeStringId(5, 0), strings.GetStringIdFromName("TIP"));
    // The pack for slot 4 lacks its offsets and stays unloaded. Slot 5 was filled all the same, so
    // one broken pack does not stop the others.
    EXPECT_EQ(nullptr, strings.GetStringPack(4));
    // Its last step lists the save folder's saved games for the menus.
    ASSERT_EQ(1u, app.GetSavedGames().size());
    EXPECT_EQ("2013_01_01__000000__cm1.svd", app.GetSavedGames()[0].fileName);
    EXPECT_TRUE(app.GetSavedGames()[0].damaged);
    EXPECT_NE(std::string::npos, log.find("saved game '2013_01_01__000000__cm1.svd': cut short")) << log;

    CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
    ASSERT_NE(nullptr, sound);
    EXPECT_FLOAT_EQ(0.5f, sound->GetMasterVolume());
    EXPECT_FLOAT_EQ(0.25f, sound->GetSoundVolume(3));
    EXPECT_FLOAT_EQ(CorvaSoundManager::s_musicVolumeAdjust, sound->GetSoundVolume(1));
    // The sound manager has to end while the engine is still in manual mode. The thread mode and
    // the platform are reset only after that.
    app.Quit();
    EXPECT_EQ(nullptr, CorvaSoundManager::GetInstance());
    corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
    kvplatform::resetForTest();
}

} // namespace

// --- The save folder's interface layout and interruption file.

class CInterfaceReader : public IApplicationServices {
public:
    // Counts each request, even one without a file, and accepts a layout only if answer is not 0.
    // Setting answer to 0 makes it refuse a file that exists.
    int LoadInterface(quarn::io::IReadFile* file) override {
        ++calls;
        return file ? answer : 0;
    }
    int answer = 1;
    int calls = 0;
};

TEST(ApplicationSaveFolder, TheInterfaceLayoutIsDeletedOnlyWhenItsReaderRefusesIt) {
    kvtest::TempDataDir dir;
    Application app;
    CInterfaceReader reader;
    EXPECT_FALSE(app.LoadInterfaceData()) << "no file";
    kvtest::writeFile("data/interface.dat", std::vector<unsigned char>{1, 2, 3});
    // Nobody reads layouts: the file stays for a build that does.
    EXPECT_FALSE(app.LoadInterfaceData());
    EXPECT_TRUE(kvtest::fileExists("data/interface.dat"));
    app.SetServices(&reader);
    EXPECT_TRUE(app.LoadInterfaceData());
    EXPECT_TRUE(kvtest::fileExists("data/interface.dat"));
    // From here on the reader refuses the same file it accepted a moment ago, so the deletion can
    // only come from its answer.
    reader.answer = 0;
    EXPECT_FALSE(app.LoadInterfaceData());
    EXPECT_FALSE(kvtest::fileExists("data/interface.dat")) << "a refused layout is not tried again";
    EXPECT_EQ(kvtest::readFile("data/interface.dat.bak"), (std::vector<unsigned char>{1, 2, 3})) << "moved aside";
    // One call for the accepted layout and one for the refused one. The two loads before the
    // reader was set cannot have reached it.
    EXPECT_EQ(reader.calls, 2);
    // The copy moved aside does not count as a save: with the original name gone, there is nothing
    // to delete and the answer is false.
    EXPECT_FALSE(app.DeleteInterfaceSave()) << "nothing left to delete";

    kvtest::writeFile("data/interrupt.state", std::vector<unsigned char>{1});
    app.GameEnterForeground();
    EXPECT_TRUE(kvtest::fileExists("data/interrupt.state")) << "kept without the intro's flag";
    // The file is the same as before and only the flag has changed, so the flag decides whether
    // coming to the foreground deletes it.
    app.SetInterruptionFlag(true);
    app.GameEnterForeground();
    EXPECT_FALSE(kvtest::fileExists("data/interrupt.state"));
    // The reader is declared after the application and is destroyed before it, so it is detached
    // while it still exists.
    app.SetServices(nullptr);
}
