// The program played as a new player plays it, headless on the sample
// content, driven by an input script through the platform's touch queue:
// the first campaign level from the logo to its end screen, its opening
// cinematic, objective panel, briefing and music seen and heard, its squad
// selected with a two-finger rectangle and sent against the outpost's
// guard, then the end screen's next level, whose pause menu leads back to
// the main menu; and a skirmish whose units are selected,
// moved and then sent by a tap against the computer's block, which they
// wipe out, so that the match ends by itself in the victory statistics and
// their way back to the menus. The screens on the way are
// written beside the script (KV_SCREENSHOT_DIR keeps copies, and the
// campaign's sound capture) and checked for content, the log for errors,
// the null sink's recording for sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRoad.h"
#include "content/CContentBuilder.h"
#include "support/TempDataDir.h"
#include "writers/FileOutput.h"
#include "writers/InputScriptWriter.h"
#include "writers/SampleLevel.h"

#ifdef KVGAME_PROGRAM

namespace {

using namespace programroad;
using kvwriters::InputScriptWriter;

// The two-finger rectangle round the campaign squad where the level's
// camera first shows it, and a ground point towards the outpost's guard.
const int SquadX0 = 545, SquadY0 = 295, SquadX1 = 605, SquadY1 = 378;
const int TowardsGuardX = 345, TowardsGuardY = 178;
// The rectangle round player 1's block in the middle of the skirmish's first
// view, and a ground point up and to the left of it, towards the map's
// middle (+x and +y from the block).
const int BlockX0 = 430, BlockY0 = 110, BlockX1 = 600, BlockY1 = 370;
const int TowardsMiddleX = 220, TowardsMiddleY = 150;
// The first skirmish map's entities: player 1's even ids from 1000, player
// 2's odd ones up to 1029, its block round (1900, 2000) in the far corner.
const int FirstSkirmishId = 1000, LastSkirmishId = 1029;
const float EnemyBlockX = 1800.f, EnemyBlockY = 1900.f;
// Once the minimap has brought player 2's block into view: the unit in the
// middle of it and where it stands on the screen, a ground point below and
// right of the block, short of it towards player 1's side, and how long
// after the ground tap there the player's units have it in sight. The
// attack tap's target is looked at soon after the tap: the worn-down
// block's units fall within a second or two.
const int EnemyMiddleId = 1015, EnemyMiddleX = 490, EnemyMiddleY = 270;
const int ShortOfEnemyX = 620, ShortOfEnemyY = 470;
const int SightedAfterMs = 800, AimedAfterMs = 250;
// The pause menu's objectives header (the first, over the tab control's
// left end).
const int ObjectivesTabX = 300 + 80, ObjectivesTabY = 60 + 5 - 22;
// The end-of-level screen: its achievements panel (centred, above the
// buttons' row), and its next-level button, the first of its column under
// the middle of the screen.
const int AchievementPanelY = 240, NextLevelY = 300 + 28;
// The question whether to quit to the main menu (a confirmation of its own kind).
const int CONFIRM_QUIT = 16;
// The main menu's achievements badge at the top, 600 pixels left of the
// right edge.
const int AchievementsX = 1024 - 600 + 60, AchievementsY = 25;
// Each run's bound: its script waits for every screen, this is a backstop.
const int RunLimitMs = 240000;

class PlayedByTouchProgramTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvcontent::SContentOptions options;
        options.root = "app/native/data";
        options.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        ASSERT_TRUE(kvcontent::buildContent(options, error)) << error;
    }

    // Runs the script; the log afterwards.
    std::string Run(const InputScriptWriter& script, const std::string& name) {
        const std::string path = m_dir.path() + "/" + name + ".script";
        EXPECT_TRUE(kvwriters::writeFile(path, script.Text()));
        const int status = RunScripted(KVGAME_PROGRAM, path, name + ".log", RunLimitMs);
        const std::string log = ReadText(name + ".log");
        EXPECT_EQ(0, status) << "the program did not end by itself\n" << log;
        Keep(name + ".log");
        return log;
    }

    static void Keep(const std::string& file) {
        const char* folder = std::getenv("KV_SCREENSHOT_DIR");
        if (folder)
            kvwriters::writeFile(std::string(folder) + "/" + file, ReadText(file));
    }

    // The screenshot was taken and shows something.
    void ExpectScreen(const std::string& name) {
        Keep(name + ".ppm");
        std::string why;
        EXPECT_TRUE(HasContent(ReadPpm(name + ".ppm"), 64, 0.9, &why)) << name << ": " << why;
    }

    // No error line and no line about a missing screen or file. The menu
    // level's flag names an animation file the sample set does not hold yet.
    static void ExpectCleanLog(const std::string& log) {
        for (const char* fault : {"ERROR", "error:", "is missing", "not built yet: it opens", "File not found",
                                  "Could not find", "cannot be read"})
            for (const std::string& line : LinesWith(log, fault))
                if (line.find("flag.anim") == std::string::npos)
                    ADD_FAILURE() << line;
    }

    static InputScriptWriter& ToSinglePlayer(InputScriptWriter& s) {
        s.After(SPLASH).Wait(1000).Shot("splash.ppm").Tap(512, 300);
        // Each column springs to the middle before it is tapped.
        s.After(MAIN_MENU, 20000).Wait(1500).Shot("menu.ppm").Tap(ColumnX, MainMenuFirstY);
        return s.After(SINGLE_PLAYER, 5000).Wait(1500).Shot("single_player.ppm");
    }

    // The value of a checkpoint's dump line ("checkpoint NAME: KEY = VALUE").
    static float Logged(const std::string& log, const std::string& checkpoint, const std::string& key) {
        const std::vector<std::string> lines = LinesWith(log, "checkpoint " + checkpoint + ": " + key + " = ");
        EXPECT_EQ(1u, lines.size()) << checkpoint << " " << key << "\n" << log;
        return lines.empty() ? 0.f : std::stof(lines[0].substr(lines[0].rfind('=') + 1));
    }

    // The minimap's pixel over a world point: the 160-pixel square at
    // (832, 74) holds the skirmish map's 6400 units, world y running right
    // to left and x bottom to top.
    static int MinimapX(float worldY) { return 832 + int((3200.f - worldY) / 40.f); }
    static int MinimapY(float worldX) { return 74 + int((3200.f - worldX) / 40.f); }

    // A checkpoint of every unit of player 2's health (a dead one has none).
    static InputScriptWriter& EnemyHealth(InputScriptWriter& s, const std::string& name) {
        for (int id = FirstSkirmishId + 1; id <= LastSkirmishId; id += 2)
            s.Check(name, "entity[" + std::to_string(id) + "].m_health");
        return s;
    }

    // The screen's nearly white pixels (written words) in a rectangle.
    static int LightPixels(const std::vector<uint32_t>& screen, int x0, int y0, int x1, int y1) {
        int light = 0;
        for (int y = y0; y < y1 && !screen.empty(); ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = screen[size_t(y) * 1024 + size_t(x)];
                light += (p >> 16 & 0xFF) > 0xD0 && (p >> 8 & 0xFF) > 0xD0 && (p & 0xFF) > 0xD0 ? 1 : 0;
            }
        return light;
    }

    // How many stretches of forty periods of a 16-bit WAV file's first
    // channel, each loud enough to be heard, carry more than half their
    // energy in the tone of that period (samples): its Goertzel power
    // against the stretch's energy.
    static int StretchesOfTone(const std::string& path, int period) {
        const std::string bytes = ReadText(path);
        const size_t format = bytes.find("fmt "), data = bytes.find("data");
        if (format == std::string::npos || data == std::string::npos || format + 12 > bytes.size() || period <= 0)
            return 0;
        const size_t channels = std::max<size_t>(1, uint8_t(bytes[format + 10]) | uint8_t(bytes[format + 11]) << 8);
        const auto sample = [&](size_t frame) {
            const size_t at = data + 8 + frame * channels * 2;
            return double(int16_t(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8)));
        };
        const size_t frames = bytes.size() < data + 8 ? 0 : (bytes.size() - data - 8) / (channels * 2);
        const size_t length = size_t(period) * 40;
        const double coefficient = 2. * std::cos(2. * 3.14159265358979 / double(period));
        int found = 0;
        for (size_t start = 0; start + length <= frames; start += length) {
            double s1 = 0., s2 = 0., energy = 0.;
            for (size_t i = start; i < start + length; ++i) {
                const double x = sample(i), s = x + coefficient * s1 - s2;
                s2 = s1, s1 = s, energy += x * x;
            }
            const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            if (energy > double(length) * 100. * 100. && 2. * power / (double(length) * energy) > 0.5)
                ++found;
        }
        return found;
    }

    static InputScriptWriter& SelectSquad(InputScriptWriter& s, int x0, int y0, int x1, int y1) {
        s.Down(0, x0, y0).Wait(50).Down(1, x0 + (x1 - x0) / 4, y0 + (y1 - y0) / 4);
        for (int step = 2; step <= 4; ++step)
            s.Wait(50).Move(1, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4);
        return s.Wait(200).Up(1, x1, y1).Wait(50).Up(0, x0, y0).Wait(300);
    }
};

TEST_F(PlayedByTouchProgramTest, TheFirstCampaignLevelIsWonByTouchAndLeadsBackToTheMainMenu) {
    InputScriptWriter s;
    s.Capture("campaign.wav");
    ToSinglePlayer(s).Tap(ColumnX, SinglePlayerFirstY);
    s.After(SELECT_CAMPAIGN, 5000).Wait(600).Tap(PlayX, PlayY);
    s.After(SELECT_LEVEL, 5000).Wait(600).Tap(PlayX, PlayY);
    s.After(LOADING, 20000).Wait(3000).Shot("loading.ppm").Tap(512, 300);
    // The level's opening cinematic over the outpost, its objective panel
    // once the camera is back at the squad, then its briefing; no touch
    // in between.
    s.After(RUN_GAME, 20000).Wait(800).Shot("campaign_cinematic.ppm").Check("cinematic");
    s.Wait(2500).Shot("campaign_panel.ppm").Check("panel");
    s.Wait(2200).Shot("campaign_match.ppm").Check("start", "entity[101].m_position");
    // The pause menu's objectives, then back to the match.
    s.Tap(MenuButtonX, MenuButtonY).After(IN_GAME_MENU, 5000).Wait(600).Tap(ObjectivesTabX, ObjectivesTabY);
    s.Wait(800).Shot("campaign_objectives.ppm").Tap(ResumeX, ResumeY).Wait(800);
    SelectSquad(s, SquadX0, SquadY0, SquadX1, SquadY1).Tap(TowardsGuardX, TowardsGuardY);
    s.Wait(2500).Shot("campaign_battle.ppm").Check("ordered", "entity[101].m_position");
    s.After(END_LEVEL, 120000).Wait(1500).Shot("end_level.ppm");
    // The earned achievements' panel, tapped away one by one above the end
    // screen's buttons; then its first button, the next level, whose loading
    // screen comes and whose match starts.
    for (int tap = 0; tap < 3; ++tap)
        s.Tap(512, AchievementPanelY).Wait(700);
    s.Wait(300).Shot("end_level_buttons.ppm").Tap(512, NextLevelY);
    s.After(LOADING, 20000).Wait(3000).Shot("next_level_loading.ppm").Tap(512, 300);
    s.After(RUN_GAME, 20000).Wait(3500).Shot("next_level.ppm").Check("next_level");
    // Its pause menu's quit (the main menu, in a campaign), answered yes.
    s.Tap(MenuButtonX, MenuButtonY).After(IN_GAME_MENU, 5000).Wait(600).Shot("next_level_paused.ppm");
    s.Tap(CornerX, CornerY).After(CONFIRM_QUIT, 5000).Wait(600).Shot("quit_question.ppm").Tap(YesX, YesY);
    s.After(MAIN_MENU, 30000).Wait(1500).Shot("back_in_menu.ppm").Wait(300).Tap(AchievementsX, AchievementsY);
    s.After(37, 5000).Wait(800).Shot("achievements.ppm").Wait(300).Exit();
    const std::string log = Run(s, "campaign");

    ExpectCleanLog(log);
    for (const char* screen : {"menu", "single_player", "campaign_cinematic", "campaign_panel", "campaign_match",
                               "campaign_objectives", "campaign_battle", "end_level", "end_level_buttons",
                               "next_level", "next_level_paused", "quit_question", "back_in_menu", "achievements"})
        ExpectScreen(screen);
    EXPECT_EQ(1u, LinesWith(log, "pause menu: tab 0").size()) << "the objectives were not opened\n" << log;
    // The level's one objective is written in the middle of the tab.
    const std::vector<uint32_t> objectives = ReadPpm("campaign_objectives.ppm");
    ASSERT_FALSE(objectives.empty());
    int ink = 0;
    for (int y = 200; y < 400; ++y)
        for (int x = 300; x < 700; ++x) {
            const uint32_t p = objectives[size_t(y) * 1024 + size_t(x)];
            ink += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
        }
    EXPECT_GT(ink, 100) << "no objective text";
    EXPECT_FALSE(ReadPpm("splash.ppm").empty());
    EXPECT_FALSE(ReadPpm("loading.ppm").empty());
    // The opening cinematic ran while the first screenshot was taken and
    // was over by the second: its camera went over the outpost and came back
    // to the squad, so the field above the panel and the briefing's box
    // shows another place although no finger touched the screen in between.
    {
        const std::string overOutpost = "CameraSetPosition " + std::to_string(kvwriters::CampaignOutpostViewPoint);
        const size_t started = log.find("StartCinematic"), moved = log.find(overOutpost),
                     shot = log.find("checkpoint cinematic:"), ended = log.find("EndCinematic"),
                     later = log.find("checkpoint panel:");
        EXPECT_TRUE(started < moved && moved < shot && shot < ended && ended < later && later != std::string::npos)
            << "no cinematic over the outpost while the first screenshot was taken\n"
            << log;
        const std::vector<uint32_t> during = ReadPpm("campaign_cinematic.ppm"), after = ReadPpm("campaign_panel.ppm");
        ASSERT_FALSE(during.empty() || after.empty());
        // The match's first moments are darker, so the two are told apart by
        // what stands there (the field's tan tiles, its green, neither), not
        // by brightness.
        const auto ground = [](uint32_t p) {
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF);
            return g < 24 ? 0 : r * 10 > g * 8 ? 1 : r * 10 < g * 6 ? 2 : 0;
        };
        int differing = 0, pixels = 0;
        for (int y = 40; y < 200; ++y)
            for (int x = 100; x < 800; ++x, ++pixels) {
                const size_t at = size_t(y) * 1024 + size_t(x);
                differing += ground(during[at]) != ground(after[at]) ? 1 : 0;
            }
        EXPECT_GT(differing, pixels / 2) << "the camera did not move";
        // The objective panel's line stands in the middle of the screen, on
        // its own: the briefing's box, whose first line would start further
        // left, is not open yet.
        EXPECT_GT(LightPixels(after, 330, 284, 670, 300), 100) << "no objective on the panel";
        EXPECT_LT(LightPixels(after, 140, 244, 320, 284), 30) << "the panel's line is the briefing's";
    }
    // The briefing's words stand in its text box (the sample interface
    // sheet's place for it, right of the portrait at the left edge): light
    // glyph pixels over the dialogue box.
    EXPECT_GT(LightPixels(ReadPpm("campaign_match.ppm"), 132, 244, 704, 394), 200) << "no words in the briefing's box";
    // The rectangle selected the squad and the tap sent it off: the first
    // unit has left its place.
    const std::vector<std::string> start = LinesWith(log, "checkpoint start: entity[101].m_position.X");
    const std::vector<std::string> ordered = LinesWith(log, "checkpoint ordered: entity[101].m_position.X");
    ASSERT_EQ(1u, start.size()) << log;
    ASSERT_EQ(1u, ordered.size()) << log;
    EXPECT_NE(start[0].substr(start[0].find('=')), ordered[0].substr(ordered[0].find('='))) << "the squad stayed";
    // The level's script marked its objective and won the mission.
    EXPECT_EQ(1u, LinesWith(log, "New state is: 28").size()) << log;
    EXPECT_TRUE(LinesWith(log, "ObjectiveComplete: no objective").empty()) << log;
    // Once the achievement was tapped away the end screen showed its two
    // buttons, written in the middle of the screen; the next one loaded the
    // campaign's second level, which the win had unlocked, and its match
    // ran until its pause menu led back to the main menu.
    const std::vector<uint32_t> buttons = ReadPpm("end_level_buttons.ppm");
    EXPECT_GT(LightPixels(buttons, 412, NextLevelY - 20, 612, NextLevelY + 20), 40) << "no next-level button";
    EXPECT_GT(LightPixels(buttons, 412, NextLevelY + 44, 612, NextLevelY + 84), 40) << "no main-menu button";
    const size_t won = log.find("New state is: 28"), next = log.find("campaign_2.lvc loaded in "),
                 running = log.find("checkpoint next_level: game time "),
                 menus = log.find("New state is: 21", running);
    EXPECT_TRUE(won < next && next < running && running < menus && menus != std::string::npos)
        << "the next level did not follow the end screen\n" << log;
    EXPECT_EQ(2u, LinesWith(log, "New state is: 6\n").size()) << log;
    // The second level has no loading picture of its own: a generic one, of
    // one colour, under a hint whose words run across the screen above the
    // prompt.
    Keep("next_level_loading.ppm");
    const std::vector<uint32_t> loading = ReadPpm("next_level_loading.ppm");
    int hintLeft = 1024, hintRight = -1;
    for (int x = 0; x < 1024 && !loading.empty(); ++x)
        if (LightPixels(loading, x, 500, x + 1, 550) > 0)
            hintLeft = std::min(hintLeft, x), hintRight = std::max(hintRight, x);
    EXPECT_GT(hintRight - hintLeft, 300) << "no hint beside its title";
    Keep("campaign.wav");
    EXPECT_GT(WavPeak("campaign.wav"), 1000) << "the match was silent";
    // The level's music is the dramatic cutscene track its script started:
    // its calm state's tone carries the sound for seconds of the match.
    int period = 0;
    for (const kvcontent::SMusicTrack& track : kvcontent::musicTracks())
        if (track.label == "cutscene_dramatic_loop01")
            period = track.periods[size_t(track.stateSegments[0][0])];
    ASSERT_GT(period, 0);
    EXPECT_GT(StretchesOfTone("campaign.wav", period), 20) << "the level's music did not play";
}

TEST_F(PlayedByTouchProgramTest, ASkirmishIsWonByTouchAndEndsByItselfInTheVictoryStatistics) {
    InputScriptWriter s;
    s.Capture("skirmish.wav");
    ToSinglePlayer(s).Tap(ColumnX, SinglePlayerSecondY);
    s.After(SELECT_LEVEL, 5000).Wait(600).Tap(PlayX, PlayY);
    s.After(DIFFICULTY, 5000).Wait(600).Tap(DifficultyX, SecondDifficultyY);
    // The faction picks: the player's, then the opponent's.
    s.After(70, 5000).Wait(600).Tap(PlayX, PlayY).Wait(1400).Tap(PlayX, PlayY);
    s.After(LOADING, 20000).Wait(3000).Tap(512, 300);
    s.After(RUN_GAME, 20000).Wait(1500).Shot("skirmish_match.ppm").Check("start", "entity[1000].m_position");
    // A rectangle round the player's units and a ground tap on the first
    // view, then a while of play in which the computer plays too.
    SelectSquad(s, BlockX0, BlockY0, BlockX1, BlockY1).Tap(TowardsMiddleX, TowardsMiddleY).Wait(8000);
    s.Shot("skirmish_later.ppm").Check("later", "entity[1000].m_position");
    // The minimap brings player 2's block into view, still under the fog:
    // a ground tap short of it sends the player's units towards it until it
    // is in their sight. Then a tap on the unit in the middle of the block,
    // clear of the player's units, attacks it; they fight.
    s.Tap(MinimapX(EnemyBlockY), MinimapY(EnemyBlockX)).Wait(1500).Shot("skirmish_enemy.ppm");
    const std::string enemyVisible = "entity[" + std::to_string(EnemyMiddleId) + "].m_visible";
    s.Check("fogged", enemyVisible).Tap(ShortOfEnemyX, ShortOfEnemyY).Wait(SightedAfterMs);
    s.Check("sighted", enemyVisible).Shot("skirmish_sighted.ppm");
    s.Tap(EnemyMiddleX, EnemyMiddleY).Wait(AimedAfterMs).Check("aimed", "entity[1000].m_targetId");
    EnemyHealth(s, "aimed").Wait(4000).Shot("skirmish_fight.ppm");
    // No one touches the game any more: once player 2 has nothing left the
    // map's script wins the match and the statistics follow by themselves.
    s.After(STATISTICS, 120000).Wait(1500).Shot("victory.ppm").Check("won", "player[0].victoryTime");
    EnemyHealth(s, "won");
    // The victory's achievements are tapped away one by one, then the
    // statistics' continue.
    for (int tap = 0; tap < 4; ++tap)
        s.Tap(512, 300).Wait(1500);
    s.Tap(CornerX, CornerY).Wait(1500).Tap(CornerX, CornerY);
    s.After(MAIN_MENU, 30000).Wait(1500).Shot("menu_again.ppm").Wait(300).Exit();
    const std::string log = Run(s, "skirmish");

    ExpectCleanLog(log);
    for (const char* screen :
         {"skirmish_match", "skirmish_later", "skirmish_enemy", "skirmish_sighted", "skirmish_fight", "victory",
          "menu_again"})
        ExpectScreen(screen);
    EXPECT_FALSE(LinesWith(log, "Init AI player 2").empty()) << log;
    // The match ran between the two checkpoints, and the rectangle's corner
    // unit went off towards the tap.
    EXPECT_EQ(1u, LinesWith(log, "checkpoint later: game time").size()) << log;
    const float startX = Logged(log, "start", "entity[1000].m_position.X");
    const float startY = Logged(log, "start", "entity[1000].m_position.Y");
    EXPECT_GT(Logged(log, "later", "entity[1000].m_position.X"), startX + 200.f) << "the unit stayed";
    EXPECT_GT(Logged(log, "later", "entity[1000].m_position.Y"), startY + 200.f) << "the unit stayed";
    // The walk brought player 2's block out of the fog into sight, and the
    // tap on the enemy gave the unit one of player 2's as its target.
    EXPECT_EQ(0, int(Logged(log, "fogged", enemyVisible))) << "player 2's block was in sight from the start";
    EXPECT_EQ(1, int(Logged(log, "sighted", enemyVisible))) << "player 2's block is still under the fog";
    const int target = int(Logged(log, "aimed", "entity[1000].m_targetId"));
    ASSERT_TRUE(target > FirstSkirmishId && target <= LastSkirmishId && target % 2 == 1)
        << "no attack on player 2: target " << target;
    // The statistics came without the pause menu, as the player's victory
    // once every unit of player 2 was gone.
    for (const std::string& line : LinesWith(log, "New state is: 3"))
        EXPECT_NE(line.size() - 3, line.rfind(": 3")) << "the pause menu was opened";
    EXPECT_EQ(1u, LinesWith(log, "New state is: 60").size()) << log;
    EXPECT_GT(Logged(log, "won", "player[0].victoryTime"), 0.f) << "the statistics show no victory";
    for (int id = FirstSkirmishId + 1; id <= LastSkirmishId; id += 2) {
        const std::string health = "entity[" + std::to_string(id) + "].m_health";
        EXPECT_EQ(1u, LinesWith(log, "checkpoint won: no dump line starts with \"" + health).size())
            << "entity " << id << " of player 2 is still there";
    }
    EXPECT_GT(WavPeak("skirmish.wav"), 1000) << "the match was silent";
}

} // namespace

#endif
