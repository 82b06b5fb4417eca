// The logo state on the application's instance, over a clock the test sets:
// its phases, the second start-up stage it runs, the language it takes from
// the locale on a first run, and the hand-over to the intro state.

#include "Application/GS_Logo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Application/Application.h"
#include "Application/IApplicationServices.h"
#include "Sound/CorvaSoundManager.h"
#include "corva/CorvaEngine.h"
#include "platform/control.h"
#include "support/TempDataDir.h"
#include "quarn/core/Timer.h"

namespace {

quarn::u32 s_now = 0;
quarn::u32 testClock() {
    return s_now;
}

class CIntro : public gxGameState {
public:
    bool isKindOf(int kind) override { return kind == 24; }
    void Update() override {}
    void Render() override {}
};

class CIntroServices : public IApplicationServices {
public:
    gxGameState* CreateIntroState() override {
        ++made;
        return available ? new CIntro() : nullptr;
    }
    bool available = true;
    int made = 0;
};

class GS_LogoTest : public kvtest::TempDataDirTest {
protected:
    GS_LogoTest() : app(*Application::GetInstance()) {
        s_now = 1000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        kvplatform::setAudioOutput(kvplatform::EAO_NULL);
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
        app.SetServices(&services);
        app.Update(); // the clock's mark
    }
    ~GS_LogoTest() override {
        app.Quit();
        app.SetServices(nullptr);
        app.SetLanguage(-1);
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
        kvplatform::resetForTest();
        quarn::os::Timer::setRealTimeSource(nullptr);
    }
    void frame(quarn::u32 ms) {
        s_now += ms;
        app.Update();
    }

    Application& app;
    CIntroServices services;
};

TEST(GS_LogoLanguage, TheLocaleCodePicksTheLanguageAndUnknownIsEnglish) {
    const struct {
        const char* locale;
        int language;
    } cases[] = {{"pt", 6}, {"ja", 5}, {"fr", 1}, {"zh", 8}, {"ptBR", 6}, {"xx", 0}, {"", 0}, {"p", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.language, GS_Logo::LanguageFromLocale(c.locale)) << c.locale;
    EXPECT_EQ(0, GS_Logo::LanguageFromLocale(nullptr));
}

// A set language: the start-up stage on the second update, two passing
// phases, then the countdown of 10 ms, measured in frame time, before the
// intro replaces the logo.
TEST_F(GS_LogoTest, PhasesRunTheStartUpStageThenTheIntroFollowsTheCountdown) {
    app.SetLanguage(2);
    GS_Logo* logo = new GS_Logo();
    app.PushState(logo);
    const int phases[] = {1, 2, 3, 4};
    for (int expected : phases) {
        frame(1);
        ASSERT_EQ(logo, app.CurrentState());
        EXPECT_EQ(expected, logo->GetPhase());
        EXPECT_EQ(expected >= 2, CorvaSoundManager::GetInstance() != nullptr) << "the stage runs in phase 1";
    }
    frame(5); // the countdown runs from the frame after phase 4 is reached: 10 - 5
    ASSERT_EQ(logo, app.CurrentState());
    frame(5); // exactly 0: not yet below
    ASSERT_EQ(logo, app.CurrentState());
    EXPECT_EQ(0, services.made);
    frame(1);
    ASSERT_NE(nullptr, app.CurrentState());
    EXPECT_TRUE(app.CurrentState()->isKindOf(24));
    EXPECT_EQ(1, app.GetStateCount()) << "the logo was replaced, not stacked";
    EXPECT_EQ(1, services.made);
}

// A first run takes the language from the locale and saves it; the intro
// follows on the next frame. Without an intro the logo stays, logged once.
TEST_F(GS_LogoTest, AFirstRunTakesTheLocalesLanguageAndStaysWithoutAnIntro) {
    setenv("LANG", "pt_BR.UTF-8", 1);
    services.available = false;
    GS_Logo* logo = new GS_Logo();
    app.PushState(logo);
    for (int i = 0; i < 4; ++i)
        frame(1);
    testing::internal::CaptureStdout();
    frame(20);
    EXPECT_EQ(6, app.GetLanguage());
    EXPECT_EQ(0, services.made) << "the language first";
    frame(1);
    frame(1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(logo, app.CurrentState());
    EXPECT_EQ(2, services.made);
    EXPECT_EQ(log.find("no intro state"), log.rfind("no intro state")) << log;
    EXPECT_NE(std::string::npos, log.find("no intro state")) << log;
    unsetenv("LANG");
}

} // namespace
