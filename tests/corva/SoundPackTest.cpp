/*
 * Writes small XML sound packs to a temporary directory, loads them into CorvaSoundPackXML and
 * checks what its tables answer by uid and by label. Uids are the indices of those tables, so a
 * section's size bounds the uids it accepts. Most queries leave the pack unchanged, but picking a
 * sound from an event moves its playlist or withholds the pick until ResetEvent. A further load
 * replaces the tables of the previous one. Messages from loading wait in the shared console, which
 * is renewed around each test.
 */
#include "corva/Console.h"
#include "corva/CorvaSoundPackXML.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <set>
#include <string>

using namespace corva;

namespace {

// The pack every test below reads unless it writes its own.
const char* const SAMPLE_PACK = R"(<?xml version="1.0"?>
<soundpack>
  <sounds size="3">
    <sound uid="0" label="Click" format="pcm" group="3" priority="7" loop="yes" bank="2"
           refdistance="2.5" basegain="0.5" customparam="a;bb;ccc" customparamqty="3"/>
    <sound uid="1" label="Theme" format="ogg" loadingflags="load to ram" group="1" loop="Yes"/>
    <sound uid="2" label="Boom" format="flac" filename="fx/boom.raw" group="4" loop="n"/>
  </sounds>
  <groups size="4">
    <group uid="1" name="Music" bus="music" pos3d="no"/>
    <group uid="3" name="Interface" bus="ui"/>
    <group uid="4" name="Close" bus="fx" pos3d="relative"/>
  </groups>
  <groupmasks>
    <groupmask label="Effects" mask="56"/>
    <groupmask label="NoMask"/>
  </groupmasks>
  <banks size="2">
    <bank uid="1" name="Voices" maxplaybacks="4" threshold="10" behaviour="steal lowest priority"/>
    <bank uid="2" name="Odd" behaviour="steal everything"/>
  </banks>
  <events size="4">
    <event uid="0" label="Steps" type="playlist" value="7, 8 9" params="0 100"/>
    <event uid="1" label="Hits" type="random" value="1,2,3" params="2;100"/>
    <event uid="2" label="Never" type="random" value="4 5" params="1 0"/>
    <event uid="3" label="Greedy" type="random" value="5 6" params="5 100" customparam="x;y" customparamqty="2"/>
  </events>
</soundpack>
)";

// Holds one pack for each test. Renewing the console before and after keeps messages of one test
// out of the next one's log.
class SoundPackTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override { Console::DestroyInstance(); }
    void TearDown() override { Console::DestroyInstance(); }

    // Can be called again within a test to replace the pack. A failed ASSERT_TRUE leaves only this
    // helper, not the test that called it.
    void load(const char* text = SAMPLE_PACK) {
        ASSERT_TRUE(kvtest::writeFile("sounds.xml", std::string(text)));
        ASSERT_TRUE(m_pack.LoadXML("sounds.xml"));
    }
    // Returns what was queued since the last flush and empties the queue, so a second call does
    // not repeat the text.
    std::string flushedLog() {
        testing::internal::CaptureStdout();
        Console::GetInstance()->Flush();
        return testing::internal::GetCapturedStdout();
    }

    CorvaSoundPackXML m_pack;
};

// Sounds and events have exactly as many slots as their size says, while groups and banks have one
// more for slot 0: sizes 4 and 2 give 5 and 3.
TEST_F(SoundPackTest, TablesHaveTheirSectionSizes) {
    load();
    EXPECT_EQ(m_pack.GetSoundCount(), 3);
    EXPECT_EQ(m_pack.GetGroupCount(), 5); // size 4 names uids 0 to 4
    EXPECT_EQ(m_pack.GetBankCount(), 3);
    EXPECT_EQ(m_pack.GetEventCount(), 4);
    // Slot 0 counts as defined though no element names it; slot 2 does not.
    GroupInfoXML group;
    EXPECT_TRUE(m_pack.GetGroupInfo(0, group));
    EXPECT_FALSE(m_pack.GetGroupInfo(2, group));
    EXPECT_TRUE(m_pack.GetGroupInfo(4, group));
    // Uid 4 is the last slot of the five, so 5 is the first one outside.
    EXPECT_FALSE(m_pack.GetGroupInfo(5, group));
    EXPECT_FALSE(m_pack.GetGroupInfo(-1, group));
}

TEST_F(SoundPackTest, LabelsIgnoreCaseGroupAndMaskNamesDoNot) {
    load();
    EXPECT_EQ(m_pack.GetSoundUid("Click"), 0);
    EXPECT_EQ(m_pack.GetSoundUid("cLICK"), 0);
    // The whole label has to match; a prefix is not enough.
    EXPECT_EQ(m_pack.GetSoundUid("Clic"), -1);
    EXPECT_EQ(m_pack.GetEventUid("hits"), 1);
    EXPECT_EQ(m_pack.GetGroupUid("Music"), 1);
    EXPECT_EQ(m_pack.GetGroupUid("music"), -1);
    EXPECT_EQ(m_pack.GetBankUid("Voices"), 1);
    EXPECT_EQ(m_pack.GetBankUid("voices"), -1);
    // Starting from -1 shows that the failed lookup below writes a 0 and does not merely leave the
    // value alone.
    int mask = -1;
    EXPECT_TRUE(m_pack.GetGroupMask("Effects", mask));
    EXPECT_EQ(mask, 56);
    EXPECT_FALSE(m_pack.GetGroupMask("effects", mask));
    EXPECT_EQ(mask, 0);
    EXPECT_FALSE(m_pack.GetGroupMask("NoMask", mask)); // no "mask": ignored
}

// Without a filename attribute the name is built from the label and the format's extension, as in
// Click.wav. Group, format and loop are then checked for each sound.
TEST_F(SoundPackTest, SoundAttributesAndDefaults) {
    load();
    struct SCase {
        const char* label;
        const char* fileName; // null: no file
        FormatTypes format;
        CorvaSourceLoadingFlags flags;
        int group;
        bool loop;
    } const cases[] = {
        {"Click", "Click.wav", FT_WAV, 0, 3, true},      // "pcm"; "yes" loops
        {"Theme", "Theme.ogg", FT_OGG, 1, 1, false},     // only a small 'y' loops
        {"Boom", "fx/boom.raw", FT_NONE, 0, 4, false},   // unknown format; the given name wins
    };
    for (const SCase& c : cases) {
        DataSourceInfoXML info;
        ASSERT_TRUE(m_pack.GetDataSourceInfo(c.label, info)) << c.label;
        EXPECT_STREQ(info.fileName, c.fileName) << c.label;
        EXPECT_EQ(info.format, c.format) << c.label;
        EXPECT_EQ(info.loadingFlags, c.flags) << c.label;
        EXPECT_EQ(info.group, c.group) << c.label;
        EmitterInfoXML emitter;
        ASSERT_TRUE(m_pack.GetEmitterInfo(c.label, emitter)) << c.label;
        EXPECT_EQ(emitter.loop, c.loop) << c.label;
    }

    EmitterInfoXML click;
    // The same sound as "Click" above, this time looked up by its uid.
    ASSERT_TRUE(m_pack.GetEmitterInfo(0, click));
    EXPECT_EQ(click.priority, 7);
    // The bus is not an attribute of the sound: it comes from group 3, which also has no pos3d and
    // so gives the flat mode.
    EXPECT_STREQ(click.bus, "ui");
    EXPECT_EQ(click.mode, C3DST_FLAT);
    EXPECT_FLOAT_EQ(click.refDistance, 2.5f);
    // The pack sets neither a maximum distance nor a pitch modulation for this sound, so both show
    // their defaults.
    EXPECT_EQ(click.maxDistance, FLT_MAX);
    EXPECT_FLOAT_EQ(click.baseGain, 0.5f);
    EXPECT_FLOAT_EQ(click.maxPitchMod, 1.0f);

    // The group's 3D mode reaches the sound: "relative" begins with 'r'.
    int uid = -1, priority = -1, group = -1;
    // The outputs start with values that differ from the expected ones, so a match proves that
    // they were written.
    bool loop = true;
    Corva3DSoundType mode = C3DST_FLAT;
    const char* bus = nullptr;
    ASSERT_TRUE(m_pack.GetEmitterInfo("boom", uid, priority, group, loop, mode, bus));
    EXPECT_EQ(uid, 2);
    EXPECT_EQ(mode, C3DST_RELATIVE);
    EXPECT_STREQ(bus, "fx");

    // A format without a file name and no format at all: nothing to load.
    const char* noFormat = R"(<soundpack><sounds size="2"><sound uid="1" label="Mute"/></sounds>
        <groups size="0"/><banks size="0"/><events size="0"/></soundpack>)";
    load(noFormat);
    DataSourceInfoXML mute;
    ASSERT_TRUE(m_pack.GetDataSourceInfo(1, mute));
    // A caller has to expect a null file name even though the lookup itself succeeds.
    EXPECT_EQ(mute.fileName, nullptr);
    EXPECT_EQ(mute.format, FT_NONE);
}

// The table of groups reaches uid 2, but no element defines it. The data source is still found, as
// it needs nothing from the group, while the emitter information takes its bus and 3D mode from
// there and is refused.
TEST_F(SoundPackTest, SoundsInUndefinedGroupsHaveNoEmitterInfo) {
    const char* pack = R"(<soundpack><sounds size="1"><sound uid="0" label="Lost" group="2" format="ogg"/></sounds>
        <groups size="3"/><banks size="0"/><events size="0"/></soundpack>)";
    load(pack);
    DataSourceInfoXML source;
    EXPECT_TRUE(m_pack.GetDataSourceInfo(0, source));
    EmitterInfoXML emitter;
    // An arbitrary marker, to see that the refused lookup does not write to its output.
    emitter.priority = 99;
    EXPECT_FALSE(m_pack.GetEmitterInfo(0, emitter));
    EXPECT_EQ(emitter.priority, 99); // outputs untouched
}

// A bank without usable attributes is still defined: it admits by threshold and count almost
// without limit, and refuses once full. An unknown behaviour text gives the same refusing value as
// no text at all.
TEST_F(SoundPackTest, BanksTakeTheirBehaviourOrRefuse) {
    load();
    struct SCase {
        int uid;
        int threshold;
        int maxPlaybacks;
        int behaviour;
    } const cases[] = {
        {0, -2147483647, 2147483647, 3}, // never named: the defaults, refusing
        {1, 10, 4, 1},                   // "steal lowest priority"
        {2, -2147483647, 2147483647, 3}, // a behaviour not in the list
    };
    for (const SCase& c : cases) {
        int threshold = 0, maxPlaybacks = 0;
        int behaviour = -1;
        ASSERT_TRUE(m_pack.GetBankInfo(c.uid, threshold, maxPlaybacks, behaviour)) << c.uid;
        EXPECT_EQ(threshold, c.threshold) << c.uid;
        EXPECT_EQ(maxPlaybacks, c.maxPlaybacks) << c.uid;
        EXPECT_EQ(behaviour, c.behaviour) << c.uid;
    }
}

// The value "7, 8 9" mixes a comma and blanks, and both separate uids. After the third pick the
// list starts over.
TEST_F(SoundPackTest, PlaylistRunsInOrderAndRestartsOnReset) {
    load();
    const int expected[] = {7, 8, 9, 7, 8};
    for (int uid : expected) {
        int picked = -1;
        ASSERT_TRUE(m_pack.GetEventSoundUid("Steps", picked));
        EXPECT_EQ(picked, uid);
    }
    // The five picks above stopped before 9, so the 7 that follows can only come from the reset.
    EXPECT_TRUE(m_pack.ResetEvent("steps"));
    int picked = -1;
    ASSERT_TRUE(m_pack.GetEventSoundUid(0, picked));
    EXPECT_EQ(picked, 7);
}

// The event holds three uids and withholds the last two picks, so each pick must differ from the
// two before it. From the third pick on a single candidate is left, and the order repeats: a, b,
// c, a, b, c.
TEST_F(SoundPackTest, RandomEventsWithholdTheirRecentPicks) {
    load();
    std::srand(1234);
    // No uid is -1, so the first picks have nothing to collide with.
    int previous[2] = {-1, -1};
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        int picked = -1;
        ASSERT_TRUE(m_pack.GetEventSoundUid("Hits", picked));
        EXPECT_NE(picked, previous[0]) << "pick " << i;
        EXPECT_NE(picked, previous[1]) << "pick " << i;
        seen.insert(picked);
        previous[1] = previous[0];
        previous[0] = picked;
        // GetEventSize counts the uids still available, not those in the pack: 3 - 1 = 2 after the
        // first pick and 3 - 2 = 1 from then on.
        EXPECT_EQ(m_pack.GetEventSize("Hits"), i == 0 ? 2 : 1); // then two of three withheld
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));

    // A withheld count of 5 over a pool of 2 withholds at most the pool,
    // and the pool never runs dry.
    EventInfoXML greedy;
    ASSERT_TRUE(m_pack.GetEventInfo("Greedy", greedy));
    // The 5 from the pack is already cut to the pool's size in the reported value.
    EXPECT_EQ(greedy.withheld, 2);
    for (int i = 0; i < 10; ++i) {
        int picked = -1;
        ASSERT_TRUE(m_pack.GetEventSoundUid("Greedy", picked));
        EXPECT_TRUE(picked == 5 || picked == 6);
        // Withholding both uids would leave 0; a size of 1 after each pick shows that one stays
        // available for the next.
        EXPECT_EQ(m_pack.GetEventSize("Greedy"), 1);
    }
    // The reset also gives back the withheld uids, so the pool is complete again.
    EXPECT_TRUE(m_pack.ResetEvent("Greedy"));
    EXPECT_EQ(m_pack.GetEventSize("Greedy"), 2);
}

// The second number in params is the chance of playing. At 0 the event still exists, so the lookup
// succeeds and reports silence as uid -1; a caller must check the uid as well as the result.
TEST_F(SoundPackTest, ProbabilityZeroWarnsAtLoadAndNeverPlays) {
    load();
    EXPECT_NE(flushedLog().find("[CORVA W3] Playback probability of Never is 0"), std::string::npos);
    for (int i = 0; i < 50; ++i) {
        int picked = 0;
        ASSERT_TRUE(m_pack.GetEventSoundUid("Never", picked));
        EXPECT_EQ(picked, -1);
    }
    EXPECT_EQ(m_pack.GetEventSize("Never"), 2); // silence takes nothing out
    int picked = 0;
    // The four events have uids 0 to 3, so 4 is the first one outside.
    EXPECT_FALSE(m_pack.GetEventSoundUid(4, picked));
    EXPECT_FALSE(m_pack.GetEventSoundUid(-1, picked));
    EXPECT_EQ(m_pack.GetEventSize(4), -1);
    EXPECT_FALSE(m_pack.ResetEvent(4));
}

TEST_F(SoundPackTest, CustomParametersSplitAtSemicolons) {
    load();
    const char* text = nullptr;
    const char* const parts[] = {"a", "bb", "ccc"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_pack.GetSoundCustomParam("click", i, text));
        EXPECT_STREQ(text, parts[i]);
    }
    EXPECT_FALSE(m_pack.GetSoundCustomParam("click", 3, text));
    // A failed lookup sets the pointer to null, so the text of the previous call does not linger.
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(m_pack.GetSoundCustomParam(1, 0, text)); // Theme has none
    ASSERT_TRUE(m_pack.GetEventCustomParam("Greedy", 1, text));
    EXPECT_STREQ(text, "y");

    // More parts asked for than the text holds: only the parts it has.
    const char* shortText = R"(<soundpack><sounds size="1">
        <sound uid="0" label="S" customparam="one;two" customparamqty="5"/></sounds>
        <groups size="0"/><banks size="0"/><events size="0"/></soundpack>)";
    load(shortText);
    ASSERT_TRUE(m_pack.GetSoundCustomParam(0, 1, text));
    EXPECT_STREQ(text, "two");
    // The quantity of 5 does not create empty parts: "one;two" has indices 0 and 1 only.
    EXPECT_FALSE(m_pack.GetSoundCustomParam(0, 2, text));
}

// A name may belong to a sound or to an event. "walk" is an event whose playlist picks uid 1, so
// the answer is that sound's information. The sound names no group and still gets it, because slot
// 0 of the groups counts as defined.
TEST_F(SoundPackTest, EventsResolveToTheirSoundsEmitterInfo) {
    const char* pack = R"(<soundpack><sounds size="2">
        <sound uid="1" label="Step" format="pcm" priority="3"/></sounds>
        <groups size="0"/><banks size="0"/>
        <events size="1"><event uid="0" label="Walk" type="playlist" value="1"/></events></soundpack>)";
    load(pack);
    EmitterInfoXML info;
    ASSERT_TRUE(m_pack.GetEmitterInfoFromSoundOrEvent("walk", info));
    EXPECT_EQ(info.uid, 1);
    EXPECT_EQ(info.priority, 3);
    ASSERT_TRUE(m_pack.GetEmitterInfoFromSoundOrEvent("Step", info));
    // Neither a sound nor an event has this label.
    EXPECT_FALSE(m_pack.GetEmitterInfoFromSoundOrEvent("Run", info));
}

// Three kinds of bad input are told apart: a missing or empty file makes LoadXML fail, a malformed
// document loads as an empty pack, and a readable one with bad numbers keeps the entries that fit.
TEST_F(SoundPackTest, BadFilesAndBadSlotsGiveEmptyOrBoundedTables) {
    EXPECT_FALSE(m_pack.LoadXML("missing.xml"));
    ASSERT_TRUE(kvtest::writeFile("empty.xml", std::string()));
    EXPECT_FALSE(m_pack.LoadXML("empty.xml"));

    // A document TinyXML refuses reads as an empty pack, and replaces the old one.
    load();
    ASSERT_TRUE(kvtest::writeFile("broken.xml", std::string("<soundpack><sounds size=\"2\">")));
    // Success here does not mean that the pack has content, and the sounds loaded before are gone.
    EXPECT_TRUE(m_pack.LoadXML("broken.xml"));
    EXPECT_EQ(m_pack.GetSoundCount(), 0);
    EXPECT_EQ(m_pack.GetSoundUid("Click"), -1);

    // Sizes come from outside: a huge one is cut to what the document can
    // name, and uids outside a table are skipped with a message.
    const char* hostile = R"(<soundpack><sounds size="2000000000">
        <sound uid="1" label="In"/><sound uid="-3" label="Below"/><sound uid="2100000000" label="Far"/></sounds>
        <groups size="-5"/><banks/><events size="1"><event label="NoUid"/></events></soundpack>)";
    load(hostile);
    // The size of two billion must not be allocated as given. An element takes at least one
    // character, so the length of the text is an upper bound for what it can name.
    EXPECT_LE(m_pack.GetSoundCount(), static_cast<int>(std::string(hostile).size()));
    // The valid sound is kept although its neighbours are skipped.
    EXPECT_EQ(m_pack.GetSoundUid("In"), 1);
    EXPECT_EQ(m_pack.GetSoundUid("Below"), -1);
    EXPECT_EQ(m_pack.GetSoundUid("Far"), -1);
    // A negative size, and for the banks a missing one, count as 0, which leaves just slot 0.
    EXPECT_EQ(m_pack.GetGroupCount(), 1);
    EXPECT_EQ(m_pack.GetBankCount(), 1);
    EXPECT_EQ(m_pack.GetEventUid("NoUid"), -1);
    // The skipped entries do not make the load fail, so the log is where they can be noticed.
    const std::string log = flushedLog();
    EXPECT_NE(log.find("sound uid -3 outside"), std::string::npos);
    EXPECT_NE(log.find("event without a uid"), std::string::npos);
}

} // namespace
