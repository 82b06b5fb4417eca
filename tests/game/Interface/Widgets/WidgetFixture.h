#pragma once

// Shared by the widget tests: the process's application on a recording
// driver with a clock the test sets, a game state on its stack that
// updates and draws the widgets under test, a match object for the tick,
// the sound manager over a pack of the menu sounds (its engine in manual
// mode, so a started sound stays playing until the test takes it), and a
// touch injector that records touches into the platform's ring and runs
// one application frame.

#include "../GameFontFiles.h"
#include "../InterfaceFixtures.h"

#include "Application/Application.h"
#include "Application/Data/StringManager.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/Input/TouchScreenIPhone.h"
#include "Gameplay/Core/Match/Game.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"
#include "Interface/Widgets/CButton.h"
#include "Sound/CorvaSoundManager.h"
#include "corva/Console.h"
#include "corva/CorvaEngine.h"
#include "platform/control.h"
#include "quarn/core/Timer.h"
#include "support/GlaPacker.h"
#include "support/ImageFileWriters.h"
#include "support/StringPackCompiler.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"
#include "support/TempDataDir.h"
#include "writers/WavWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace kvwidgets {

// One frame of a box sheet: a colour fill of w by h at (x, y) from the
// frame's origin. The fill colour of frame f is frameColour(f), so a drawn
// rectangle names its frame.
struct SBox {
    int x, y, w, h;
};
inline quarn::u32 frameColour(int frame) { return 0xFF000000u | quarn::u32(0x10 + frame); }
inline int frameOf(const kvinterface::SRectangle& r) {
    return (r.color.getRed() || r.color.getGreen()) ? -1 : int(r.color.getBlue()) - 0x10;
}
inline kvwriters::SSpriteSheet boxSheet(const std::vector<SBox>& boxes) {
    kvwriters::SSpriteSheet s;
    for (size_t f = 0; f < boxes.size(); ++f) {
        const SBox& b = boxes[f];
        s.modules.push_back({254, 0, frameColour(int(f)), 0, 0, int16_t(b.w), int16_t(b.h)});
        s.fmodules.push_back({uint16_t(f), 0, int16_t(b.x), int16_t(b.y)});
        s.frames.push_back({1, uint16_t(f), 0});
    }
    return s;
}

inline quarn::u32& clockNow() {
    static quarn::u32 now = 0;
    return now;
}
inline quarn::u32 testClock() { return clockNow(); }

// The top state: updates and draws what the test hands it.
class CWidgetState : public gxGameState {
public:
    explicit CWidgetState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) override { return kind == m_kind; }
    void Update() override {
        if (onUpdate)
            onUpdate();
    }
    void Render() override {
        if (onRender)
            onRender();
    }
    std::function<void()> onUpdate;
    std::function<void()> onRender;
    int m_kind;
};

class WidgetTest : public kvtest::TempDataDirTest {
protected:
    enum { KIND_MENU = 8, KIND_MATCH = 2 };

    WidgetTest() : m_fileSystem(makeFileSystem()), m_rig(m_fileSystem) {}
    static quarn::io::CFileSystem* makeFileSystem() {
        quarn::io::CFileSystem* fs = new quarn::io::CFileSystem();
        fs->grab();
        return fs;
    }

    void SetUp() override {
        TouchScreenBase::DropPendingTouches();
        clockNow() = 10000;
        quarn::os::Timer::setRealTimeSource(&testClock);
        m_app = Application::GetInstance();
        m_rig.device.grab();
        m_app->Init(&m_rig.device);
        startSound();
        Game::s_game = new Game(nullptr);
        pushState(KIND_MENU);
        CSprite::SetClip(0, 0, 1024, 600);
    }
    void TearDown() override {
        CWidgetContext::SetStrings(nullptr);
        CSpriteManager::SetLanguage(-1);
        m_sprites.clear();
        m_spriteManager.reset();
        m_app->Quit();
        delete Game::s_game;
        Game::s_game = nullptr;
        quarn::os::Timer::setRealTimeSource(nullptr);
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_THREADED);
        corva::Console::DestroyInstance();
        kvplatform::resetForTest();
        TouchScreenBase::DropPendingTouches();
    }

    // A fresh top state of the kind; widgets made after it register there.
    CWidgetState* pushState(int kind) {
        m_state = new CWidgetState(kind);
        m_state->onUpdate = [this] {
            for (CButton* b : m_widgets)
                b->Update();
            if (onUpdate)
                onUpdate();
        };
        m_state->onRender = [this] {
            for (CButton* b : m_widgets)
                b->Draw(255);
            if (onRender)
                onRender();
        };
        m_app->PushState(m_state);
        return m_state;
    }
    // Updated and drawn by the state each frame, in order; not owned.
    void drive(CButton* widget) { m_widgets.push_back(widget); }

    // One application frame of ms milliseconds.
    void frame(int ms = 33) {
        clockNow() += quarn::u32(ms);
        m_app->Update();
    }
    // Touches go through the ring and the dispatch of the next frame.
    void down(int x, int y, int id = 0) { TouchScreenBase::AddTouchEvent(ETK_BEGAN, x, y, id); }
    void move(int x, int y, int id = 0) { TouchScreenBase::AddTouchEvent(ETK_MOVED, x, y, id); }
    void up(int x, int y, int id = 0) { TouchScreenBase::AddTouchEvent(ETK_ENDED, x, y, id); }
    // The platform records no cancel: it comes from the dispatch root.
    void cancel(int x, int y, int id = 0) {
        TouchScreenIPhone::instance()->touchCancelled(quarn::core::position2d<short>((short)x, (short)y), id);
    }
    void tap(int x, int y, int id = 0) {
        down(x, y, id);
        frame();
        up(x, y, id);
        frame();
    }

    // The menu sounds started since the last call, by label; they are then stopped.
    std::vector<std::string> takeSounds() {
        std::vector<std::string> heard;
        CorvaSoundManager* sound = CorvaSoundManager::GetInstance();
        for (int s = 0; s < EBS_COUNT; ++s)
            if (const char* label = CButton::GetSoundLabel(s))
                if (sound->IsSoundPlaying(label))
                    heard.push_back(label);
        for (const char* extra : extraSounds())
            if (sound->IsSoundPlaying(extra))
                heard.push_back(extra);
        sound->StopAllSounds();
        corva::CorvaEngine::GetCorvaEngine()->Update(0.02f);
        return heard;
    }
    // Whether a sound of the label is playing, without stopping it.
    bool playing(const char* label) { return CorvaSoundManager::GetInstance()->IsSoundPlaying(label); }
    static std::vector<std::string> packLabels() {
        std::vector<std::string> labels;
        for (int s = 0; s < EBS_COUNT; ++s)
            if (const char* label = CButton::GetSoundLabel(s))
                labels.push_back(label);
        for (const char* extra : extraSounds())
            labels.push_back(extra);
        return labels;
    }
    static std::vector<const char*> extraSounds() { return {"sfx_menu_appear"}; }
    // Engine passes long enough for every pack sound to end.
    void finishSounds() {
        for (int i = 0; i < 12; ++i) {
            corva::CorvaEngine::GetCorvaEngine()->Update(0.02f);
            corva::CorvaEngine::GetCorvaEngine()->StepOutput();
        }
    }

    std::vector<kvinterface::SRectangle>& drawn() { return m_rig.driver->rectangles; }
    // The frames painted by the next frame, in order, with their top-left corners.
    struct SPaint {
        int frame, x, y;
        bool operator==(const SPaint& o) const { return frame == o.frame && x == o.x && y == o.y; }
    };
    std::vector<SPaint> paintsOfFrame(int ms = 33) {
        drawn().clear();
        frame(ms);
        std::vector<SPaint> paints;
        for (const kvinterface::SRectangle& r : drawn())
            if (r.color.getAlpha() == 0xFF && frameOf(r) >= 0 && frameOf(r) < 0xF0)
                paints.push_back({frameOf(r), r.destination.UpperLeftCorner.X, r.destination.UpperLeftCorner.Y});
        return paints;
    }
    // A box sheet on the recording driver, kept by the fixture.
    CSprite* makeSprite(const std::vector<SBox>& boxes) {
        m_sprites.emplace_back(new CSprite(m_rig.driver.get()));
        const std::vector<unsigned char> bytes = kvwriters::writeSpriteSheet(boxSheet(boxes));
        quarn::io::IReadFile* file = kvinterface::memoryFile(bytes, "boxes.bsprite");
        EXPECT_EQ(0, m_sprites.back()->LoadSprite(file, {}));
        file->drop();
        return m_sprites.back().get();
    }
    std::vector<std::unique_ptr<CSprite>> m_sprites;

    // The four game fonts through the sprite manager: glyph g is 10 pixels
    // wide and cut at (16 g, 0), so a drawn rectangle's source names its glyph.
    void loadFonts() {
        ASSERT_TRUE(kvinterface::writeGameFontFiles());
        m_spriteManager.reset(new CSpriteManager(m_rig.driver.get(), m_fileSystem));
        ASSERT_EQ(CSpriteManager::ER_LOADED, FontHelper::Load());
    }
    // A string pack in the slot, named texts; the widgets read it.
    void loadStrings(int slot, const kvtest::StringPackCompiler::Strings& strings) {
        kvtest::StringPackCompiler::SFiles files;
        ASSERT_TRUE(kvtest::StringPackCompiler::compile(strings, files));
        m_packFiles.push_back(files);
        const kvtest::StringPackCompiler::SFiles& kept = m_packFiles.back();
        quarn::io::IReadFile* texts = kvinterface::memoryFile(kept.texts, "t.bin");
        quarn::io::IReadFile* offsets = kvinterface::memoryFile(kept.offsets, "t.off");
        quarn::io::IReadFile* map = kvinterface::memoryFile(kept.map, "t_map.bin");
        CStrings* pack = m_strings.CreateStringPack(slot);
        ASSERT_TRUE(pack);
        EXPECT_EQ(0, pack->LoadStringPack(texts, offsets));
        EXPECT_EQ(0, pack->LoadStringMap(map));
        for (quarn::io::IReadFile* f : {texts, offsets, map})
            f->drop();
        CWidgetContext::SetStrings(&m_strings);
    }
    // Glyph rectangles of the last draw (sources from the font sheet's row).
    std::vector<int> glyphsDrawn() const {
        std::vector<int> glyphs;
        for (const kvinterface::SRectangle& r : m_rig.driver->rectangles)
            if (r.source.getWidth() == 10 && r.source.UpperLeftCorner.Y == 0 && r.source.getHeight() == 12)
                glyphs.push_back(r.source.UpperLeftCorner.X / 16);
        return glyphs;
    }

    std::unique_ptr<CSpriteManager> m_spriteManager;
    StringManager m_strings;
    std::list<kvtest::StringPackCompiler::SFiles> m_packFiles;

    std::function<void()> onUpdate;
    std::function<void()> onRender;
    Application* m_app = nullptr;
    CWidgetState* m_state = nullptr;
    std::vector<CButton*> m_widgets;
    // Dropped after the rig's driver is gone.
    struct SDrop {
        quarn::io::CFileSystem* fs;
        ~SDrop() { fs->drop(); }
    };
    quarn::io::CFileSystem* m_fileSystem;
    SDrop m_dropFileSystem{m_fileSystem};
    kvinterface::SPaintRig<> m_rig;

private:
    // A pack holding every menu sound: short tones in the interface group.
    void startSound() {
        kvplatform::resetForTest();
        kvplatform::setAudioOutput(kvplatform::EAO_NULL);
        corva::Console::DestroyInstance();
        const std::vector<std::string> labels = packLabels();
        std::string xml = "<?xml version=\"1.0\"?>\n<soundpack>\n  <sounds size=\"" + std::to_string(labels.size()) +
                          "\">\n";
        kvtest::GlaPacker package;
        std::vector<int16_t> tone;
        for (int i = 0; i < 2 * 1024 * 2; ++i)
            tone.push_back(int16_t((i * 97) % 2000 - 1000));
        const std::vector<unsigned char> wav = kvwriters::WavWriter().format16(2, 48000).data16(tone).build();
        for (size_t i = 0; i < labels.size(); ++i) {
            xml += "    <sound uid=\"" + std::to_string(i) + "\" label=\"" + labels[i] +
                   "\" format=\"pcm\" group=\"3\"/>\n";
            package.add(labels[i] + ".wav", wav);
        }
        xml += "  </sounds>\n  <groups size=\"1\">\n    <group uid=\"3\" name=\"interface\"/>\n  </groups>\n"
               "  <banks size=\"0\"/>\n  <events size=\"0\"/>\n</soundpack>\n";
        package.add("sounds.xml", xml);
        ASSERT_TRUE(package.write("app/native/data/sounds.gla"));
        corva::CorvaEngine::SetThreadMode(corva::CorvaThread::EM_MANUAL);
        CorvaSoundManager::CreateInstance();
        ASSERT_TRUE(CorvaSoundManager::GetInstance());
    }
};

} // namespace kvwidgets
