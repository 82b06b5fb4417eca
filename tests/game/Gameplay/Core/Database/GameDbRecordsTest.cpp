/*
 * Writes records with GameDbWriter, sends them through the database and compares what arrives with
 * what was written. Whole files go through LoadAll, where one bad record or frame empties the
 * database; single payloads go through the fixture's add, which yields a status and leaves the
 * tables alone when it refuses. Index fields name positions in tables that earlier records filled,
 * so the order in which a test writes its records is part of the test. The string table is built
 * once, at the first load or add, so a text registered later gets an id that table does not hold.
 */
#include "GameDbFixture.h"
#include "support/GameDbSample.h"

#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"

#include "support/CGameLogCapture.h"

#include <cstring>

using namespace kvtest;

namespace {

// Building a std::string from a null pointer is undefined, so a name that was not resolved turns
// into "(null)" and fails its comparison with a readable value.
std::string text(const char* s) { return s ? s : "(null)"; }

} // namespace

// Every record kind, written with distinct values, decodes field for field.
TEST_F(GameDbTest, EveryRecordKindDecodesFieldForField) {
    // Records are written in dependency order: weapons, specials, costs, movement and graphics
    // before the unit that links them, the command before its event, the event before its
    // category.
    GameDbWriter w;
    gdb::Weapon weapon;
    weapon.reloadTime = 1001, weapon.range = 7, weapon.targetLayer = 2, weapon.damage = 33, weapon.windup = 250;
    weapon.attackAnim = 3, weapon.attackAnimParam = 4, weapon.exitCount = 5, weapon.shotMode = 2;
    weapon.maxTargets = 6, weapon.turret = 1, weapon.projectileType = 8, weapon.warheadType = 9;
    // The -1 shows that the bonus is read as signed; the other three differ so that a shifted
    // array would show.
    weapon.armorBonus[0] = -1, weapon.armorBonus[1] = 11, weapon.armorBonus[2] = 12, weapon.armorBonus[3] = 13;
    // tableIndex is written as 0 although this record lands at position 1. The check below expects
    // 0, so the field has to come from the record and not from the position.
    weapon.weaponId = 77, weapon.tableIndex = 0;
    // A default record takes index 0 and the one under test index 1, here and for the next four
    // kinds. A link wrongly resolved to 0 then reaches a different record.
    w.weapon(gdb::Weapon()).weapon(weapon);
    gdb::Specials special;
    special.values[0] = 21, special.values[1] = -22, special.values[2] = 23;
    w.specials(gdb::Specials()).specials(special);
    gdb::BuildStats stats;
    stats.minerals = 150, stats.energy = 75, stats.supply = 2, stats.buildTime = 12000;
    // Three cost records, because the research below links to 0, 1 and 2 and is checked by
    // address: the first and the last have equal contents but are different rows.
    w.buildStats(gdb::BuildStats()).buildStats(stats).buildStats(gdb::BuildStats());
    gdb::Movement movement;
    // The fractions in this test (3.25, 0.5, 1.75, 30.5, 1.25, 0.75) are exact in binary, so the
    // exact comparison after widening float to double holds.
    movement.maxSpeed = 3.25f, movement.layer = 1, movement.animSpeed = 0.5f, movement.accelTime = 400;
    movement.moveFlag = 9;
    w.movement(gdb::Movement()).movement(movement);
    gdb::Gfx gfx;
    gfx.marker = 1.75f, gfx.lifeBarLength = 40, gfx.lifeBarOffset = -12;
    w.gfx(gdb::Gfx()).gfx(gfx);

    gdb::Command command;
    command.name = str("Move"), command.id = 0, command.global = 1, command.secondFlag = 2, command.resultType = 3;
    gdb::CommandParam position;
    // All bits are set in this default, yet 0 is expected back: a type 5 parameter must not take
    // its default from the record.
    position.name = str("target"), position.type = 5, position.hasDefault = true, position.defaultBits = 0xFFFFFFFF;
    gdb::CommandParam flag;
    // 0x101 has a bit above its lowest byte, and byteValue is expected to be 1.
    flag.name = str("queue"), flag.type = 9, flag.hasDefault = true, flag.defaultBits = 0x101;
    gdb::CommandParam speed;
    float half = 0.5f;
    // Copies the bit pattern of the float. A plain assignment would convert 0.5 to the integer 0
    // and the decoded default would be 0.
    std::memcpy(&speed.defaultBits, &half, 4);
    speed.name = str("speed"), speed.type = 7, speed.hasDefault = true;
    gdb::CommandParam cooldown;
    cooldown.name = str("cooldown"), cooldown.type = 11, cooldown.hasDefault = true, cooldown.defaultBits = 5000;
    gdb::CommandParam unset;
    // hasDefault is false, so the 99 must be ignored; the check "no default" expects 0.
    unset.name = str("count"), unset.type = 4, unset.hasDefault = false, unset.defaultBits = 99;
    // The order here fixes the slot numbers used in the checks: defaults[0] to defaults[4], type
    // 11 in slot 3, and "speed" mapped to slot 2.
    command.params = {position, flag, speed, cooldown, unset};
    w.command(command);

    gdb::Event event;
    // The id needs more than 16 bits and would lose its top digit in a narrower field. command is
    // a position in the command table, and key is the value under which a category files the
    // event.
    event.id = 0x12345, event.key = 0x301, event.command = 0, event.ready1 = 14, event.ready2 = 15;
    event.waiting = 16, event.kept = 17;
    w.event(event);
    gdb::Category category;
    category.name = str("Unit"), category.number = 0, category.kept16 = 61, category.kept20 = 62;
    // The record lists events by position, here event 0, whereas the loaded category is a map by
    // key, so the same event is looked up under 0x301 further down.
    category.events = {0};
    w.category(category);
    gdb::NamedValue capability;
    // 0x105 does not fit in a byte; a reader that took only the low byte would give 5.
    capability.name = str("Multiple"), capability.value = 0x105;
    w.selectionCapability(capability);
    gdb::NamedValue cursor;
    cursor.name = str("Repair"), cursor.value = 42;
    w.cursor(cursor);

    // The race index 1 points at a record written after this one. The load still has to succeed,
    // so a unit may come before its race.
    gdb::Unit u = unit("Gunner", 1);
    u.selectionClass = 3, u.sightRange = 8, u.hitPoints = 120, u.armor = 2, u.armorType = 1;
    // In the weapon and special slots index 0 means none: the first slot must link to record 1 and
    // the second must end up null, although a record 0 exists.
    u.weapon[0] = 1, u.weapon[1] = 0, u.special[0] = 1, u.special[1] = 0;
    u.buildStats = 1, u.movement = 1, u.graphics = 1, u.defaultEvent = 0;
    u.corpseSink = 30.5f, u.corpseSinkTime = 2000, u.keepCorpse = 1, u.researchInQueue = 1, u.holdGround = 1;
    u.preloadFlag = 1, u.modelName = 0xABCDEF, u.animKey = 5, u.modelScale = 1.25f, u.footprint = 0.75f;
    // nameText is (3 << 10) | 7 = 3079. The mask sets the highest and the lowest of 32 bits; read
    // as signed it would turn negative and differ from the unsigned value written.
    u.nameText = (3 << 10) | 7, u.categoryMask = 0x80000001u, u.selectionPriority = 4, u.importance = 6;
    // The reveal mask can be compared only because this test never calls finish(), after which the
    // mask reads 0.
    u.iconFrame = -1, u.limit = 12, u.revealMask = 0x81;
    w.unit(u);

    gdb::NamedWords race;
    race.name = str("race zero"), race.words[0] = 1, race.words[1] = 2, race.words[2] = 3;
    w.race(race);
    // Only the name changes; the words 1, 2, 3 carry over, so the checks on race 1 expect the same
    // numbers.
    race.name = str("human");
    w.race(race);
    gdb::NamedWords buff;
    buff.name = str("haste"), buff.words[0] = -4, buff.words[1] = 5, buff.words[2] = 6;
    w.buff(buff);
    gdb::TrainingBuild production;
    // Twelve different values, 100 to 111. The first and the last are checked, which would expose
    // a shift of the array.
    for (int i = 0; i < 12; ++i)
        production.words[i] = 100 + i;
    // The single template is both producer and product, which is enough to make WhoCanBuildMe(0)
    // find this entry.
    production.idWord = 88, production.producer = 0, production.slot = 0, production.homeSlot = 0;
    production.product = 0;
    w.trainingBuild(production);
    gdb::Research research;
    research.name = str("armour"), research.kept4 = 444, research.ownIndex = 0, research.researcher = 0;
    research.iconFrame = 19, research.shownSlot = 2, research.homeSlot = 1, research.nameText = 1025;
    // The two ends of a run of 24 kept bytes, expected at offsets 24 and 47 of the stored record.
    // Both values are above 127, so they also show that the bytes are unsigned.
    research.kept24[0] = 0xAA, research.kept24[23] = 0xBB;
    // Positions in the cost table. Here 0 is a real link to the first record, unlike in a unit's
    // weapon slots, and the fourth level is not set at all.
    research.levelCosts[0] = 1, research.levelCosts[1] = 2, research.levelCosts[2] = 0;
    research.levelCount = 3, research.purchaseByte = 7, research.unlocksCommand = 0;
    research.purchaseWord = -9, research.limit = -1;
    w.research(research);
    gdb::TechTree tree;
    tree.owner = 0, tree.kind = gdb::UNIT, tree.entries = {0};
    w.techTree(tree);
    gdb::Effect effect;
    effect.kept0 = 31, effect.kept4 = 32, effect.objectId = 9000;
    w.effect(effect);
    gdb::UnitEffect hits;
    // One byte for each loaded template, holding an effect index. With one template and one effect
    // the list is a single 0, and both records have to be in the file before this one.
    hits.attacker = 0, hits.effects = {0};
    w.unitEffect(hits);
    // Fatal on failure, since a refused record leaves the database empty and the lookups below
    // would have nothing to find.
    ASSERT_TRUE(load(w));

    const WeaponProps* wp = db.GetWeapon(1);
    ASSERT_TRUE(wp);
    // Everything is compared as double, which holds each 32-bit integer and each float exactly, so
    // the cast hides no difference.
    ExpectFields("weapon", {{"reloadTime", 1001, double(wp->reloadTime)},
                            {"range", 7, double(wp->range)},
                            {"targetLayer", 2, double(wp->targetLayer)},
                            {"damage", 33, double(wp->damage)},
                            {"windup", 250, double(wp->windup)},
                            {"attackAnim", 3, double(wp->attackAnim)},
                            {"attackAnimParam", 4, double(wp->attackAnimParam)},
                            {"exitCount", 5, double(wp->exitCount)},
                            {"shotMode", 2, double(wp->shotMode)},
                            {"maxTargets", 6, double(wp->maxTargets)},
                            {"turret", 1, double(wp->turret)},
                            {"projectileType", 8, double(wp->projectileType)},
                            {"warheadType", 9, double(wp->warheadType)},
                            {"armorBonus0", -1, double(wp->armorBonus[0])},
                            {"armorBonus3", 13, double(wp->armorBonus[3])},
                            {"weaponId", 77, double(wp->weaponId)},
                            {"tableIndex", 0, double(wp->tableIndex)}});
    const SpecialsProps* sp = db.GetSpecials(1);
    ASSERT_TRUE(sp);
    ExpectFields("specials", {{"value0", 21, double(sp->values[0])},
                              {"value4", -22, double(sp->values[1])},
                              {"value8", 23, double(sp->values[2])}});
    const BuildStatsProps* bs = db.GetBuildStats(1);
    ASSERT_TRUE(bs);
    ExpectFields("buildStats", {{"minerals", 150, double(bs->minerals)},
                                {"energy", 75, double(bs->energy)},
                                {"supply", 2, double(bs->supply)},
                                {"buildTime", 12000, double(bs->buildTime)}});
    const MovementProps* mp = db.GetMovement(1);
    ASSERT_TRUE(mp);
    ExpectFields("movement", {{"maxSpeed", 3.25, double(mp->maxSpeed)},
                              {"layer", 1, double(mp->layer)},
                              {"animSpeed", 0.5, double(mp->animSpeed)},
                              {"accelTime", 400, double(mp->accelTime)},
                              {"moveFlag", 9, double(mp->moveFlag)}});
    const GfxProps* gp = db.GetGfx(1);
    ASSERT_TRUE(gp);
    ExpectFields("gfx", {{"marker", 1.75, double(gp->markerValue)},
                         {"lifeBarLength", 40, double(gp->lifeBarLength)},
                         {"lifeBarOffset", -12, double(gp->lifeBarOffset)}});

    const UnitProps* up = db.FindTemplate(0);
    ASSERT_TRUE(up);
    EXPECT_EQ("Gunner name", text(up->name));
    EXPECT_EQ("Gunner", text(up->typeName));
    ExpectFields("unit", {{"typeId", 0, double(up->typeId)},
                          {"selectionClass", 3, double(up->selectionClass)},
                          {"race", 1, double(up->race)},
                          {"sightRange", 8, double(up->sightRange)},
                          {"hitPoints", 120, double(up->hitPoints)},
                          {"armor", 2, double(up->armor)},
                          {"armorType", 1, double(up->armorType)},
                          {"weapon1", 1, double(up->weaponIndex[0])},
                          {"special1", 1, double(up->specialIndex[0])},
                          {"defaultEvent", 0, double(up->defaultEvent)},
                          {"corpseSink", 30.5, double(up->corpseSink)},
                          {"corpseSinkTime", 2000, double(up->corpseSinkTime)},
                          {"keepCorpse", 1, double(up->keepCorpse)},
                          {"researchInQueue", 1, double(up->researchInQueue)},
                          {"holdGround", 1, double(up->holdGround)},
                          {"preloadFlag", 1, double(up->preloadFlag)},
                          {"modelName", 0xABCDEF, double(up->modelName)},
                          {"animKey", 5, double(up->animKey)},
                          {"modelScale", 1.25, double(up->modelScale)},
                          {"footprint", 0.75, double(up->footprint)},
                          {"uniqueId", 500, double(up->uniqueId)},
                          {"nameText", (3 << 10) | 7, double(up->nameText)},
                          {"categoryMask", double(0x80000001u), double(up->categoryMask)},
                          {"selectionPriority", 4, double(up->selectionPriority)},
                          {"importance", 6, double(up->importance)},
                          {"iconFrame", -1, double(up->iconFrame)},
                          {"limit", 12, double(up->limit)},
                          {"revealMask", 0x81, double(up->revealMask)}});
    // Links are compared by address: a unit points at the table's own rows and holds no copies of
    // them.
    EXPECT_EQ(wp, up->weapons[0]);
    EXPECT_EQ(nullptr, up->weapons[1]);
    EXPECT_EQ(sp, up->specials[0]);
    EXPECT_EQ(nullptr, up->specials[1]);
    EXPECT_EQ(bs, up->buildStats);
    EXPECT_EQ(mp, up->movement);
    EXPECT_EQ(gp, up->gfx);

    const SCommandTemplate* cp = db.Commands().GetCommandTemplate(0);
    ASSERT_TRUE(cp);
    EXPECT_EQ("Move", text(cp->name));
    // enabledIndex has no counterpart in the written command; it is expected to be -1 as long as
    // finish() has not run.
    ExpectFields("command", {{"id", 0, double(cp->id)},
                             {"global", 1, double(cp->global)},
                             {"secondFlag", 2, double(cp->secondFlag)},
                             {"resultType", 3, double(cp->resultType)},
                             {"enabledIndex", -1, double(cp->enabledIndex)},
                             {"params", 5, double(cp->paramTypes.size())},
                             {"position default", 0, double(cp->defaults[0].intValue)},
                             {"boolean default", 1, double(cp->defaults[1].byteValue)},
                             {"float default", 0.5, double(cp->defaults[2].floatValue)},
                             {"cooldown default", 5000, double(cp->defaults[3].intValue)},
                             {"no default", 0, double(cp->defaults[4].intValue)},
                             {"type 3", 11, double(cp->paramTypes[3])},
                             {"name speed", 2, double(cp->paramNames.at("speed"))}});
    const SCommandEventTemplate* ep = db.Commands().GetCommandEvent(0);
    ASSERT_TRUE(ep);
    EXPECT_EQ(cp, ep->command);
    ExpectFields("event", {{"eventId", 0x12345, double(ep->eventId)},
                           {"key", 0x301, double(ep->key)},
                           {"ready1", 14, double(ep->readyFrames[0])},
                           {"ready2", 15, double(ep->readyFrames[1])},
                           {"waiting", 16, double(ep->waitingFrame)},
                           {"kept", 17, double(ep->kept)}});
    const SCategoryTemplate* catp = db.Commands().GetCategory(0);
    ASSERT_TRUE(catp);
    EXPECT_EQ("Unit", text(catp->name));
    ExpectFields("category", {{"number", 0, double(catp->number)},
                              {"kept16", 61, double(catp->kept[0])},
                              {"kept20", 62, double(catp->kept[1])},
                              {"events", 1, double(catp->events.size())}});
    // The category's map leads to the same event object that the event table returns.
    EXPECT_EQ(ep, catp->events.at(0x301));
    const SelectionCapabilityProps* capp = db.Commands().GetSelectionCapability(0);
    ASSERT_TRUE(capp);
    EXPECT_EQ("Multiple", text(capp->name));
    EXPECT_EQ(0x105, capp->bitNumber);
    const CursorProps* curp = db.Commands().GetCursor(0);
    ASSERT_TRUE(curp);
    EXPECT_EQ("Repair", text(curp->name));
    EXPECT_EQ(42, curp->value);

    // Fatal, because the next checks read race 1.
    ASSERT_EQ(2, db.Tech().GetRaceCount());
    EXPECT_EQ("human", text(db.Tech().GetRace(1)->name));
    ExpectFields("race", {{"word4", 1, double(db.Tech().GetRace(1)->kept[0])},
                          {"word12", 3, double(db.Tech().GetRace(1)->kept[2])}});
    const BuffProps* bp = db.GetBuff(0);
    ASSERT_TRUE(bp);
    EXPECT_EQ("haste", text(bp->name));
    ExpectFields("buff", {{"word4", -4, double(bp->kept[0])}, {"word12", 6, double(bp->kept[2])}});

    const TrainingBuildProps* tp = db.Tech().WhoCanBuildMe(0);
    ASSERT_TRUE(tp);
    ExpectFields("production", {{"idWord", 88, double(tp->idWord)},
                                {"producer", 0, double(tp->producer)},
                                {"slot", 0, double(tp->slot)},
                                {"homeSlot", 0, double(tp->homeSlot)},
                                {"product", 0, double(tp->product)},
                                {"word0", 100, double(tp->words[0])},
                                {"word11", 111, double(tp->words[11])}});
    const ResearchProps* rp = db.Tech().GetResearch(0);
    ASSERT_TRUE(rp);
    EXPECT_EQ("armour", text(rp->name));
    // Some fields are checked through the raw bytes the record keeps. 444 is 0x1BC, stored low
    // byte first: 0xBC at offset 4 and 0x01 at offset 5, so 188 + 256 = 444.
    ExpectFields("research", {{"ownIndex", 0, double(rp->ownIndex)},
                              {"researcher", 0, double(rp->researcher)},
                              {"iconFrame", 19, double(rp->iconFrame)},
                              {"homeSlot", 1, double(rp->homeSlot)},
                              {"nameText", 1025, double(rp->nameText)},
                              {"kept 24", 0xAA, double(rp->record[24])},
                              {"kept 47", 0xBB, double(rp->record[47])},
                              {"kept 4", 444, double(rp->record[4] | (rp->record[5] << 8))},
                              {"levelCount", 3, double(rp->levelCount)},
                              {"purchaseByte", 7, double(rp->purchaseByte)},
                              {"unlocksCommand", 0, double(rp->unlocksCommand)},
                              {"purchaseWord", -9, double(rp->purchaseWord)},
                              {"limit", -1, double(rp->limit)}});
    EXPECT_EQ(db.GetBuildStats(1), rp->levelCosts[0]);
    EXPECT_EQ(db.GetBuildStats(2), rp->levelCosts[1]);
    EXPECT_EQ(db.GetBuildStats(0), rp->levelCosts[2]);
    // The level the record never set links to cost record 0 and is not null.
    EXPECT_EQ(db.GetBuildStats(0), rp->levelCosts[3]);
    EXPECT_EQ(std::vector<int16_t>{0}, rowOf(db.Tech().GetTechTree(0, CTechTables::TT_UNITS)));
    const EffectProps* fp = db.GetEffectTemplate(0);
    ASSERT_TRUE(fp);
    ExpectFields("effect", {{"kept0", 31, double(fp->kept[0])},
                            {"kept4", 32, double(fp->kept[1])},
                            {"poolIndex without a level", 0, double(fp->poolIndex)}});
    // The row has one entry for each attacked template. Entry 0 is effect 0, and GetShootEffect(0,
    // 0) must give the same index for attacker 0 and target 0.
    EXPECT_EQ(std::vector<uint8_t>{0},
              std::vector<uint8_t>(up->shootEffectIndices.begin(), up->shootEffectIndices.end()));
    EXPECT_EQ(0, db.GetShootEffect(0, 0));
}

// A research payload ends early: the missing fields read as zero.
TEST_F(GameDbTest, ShortResearchLeavesLaterFieldsZero) {
    GameDbWriter w;
    // Two cost records, so that the level cost of 1 written below links to something other than
    // the default record 0.
    w.buildStats(gdb::BuildStats()).buildStats(gdb::BuildStats());
    gdb::Research research;
    research.name = str("plating");
    research.levelCosts[0] = 1;
    research.unlocksCommand = 3; // beyond the 60 bytes kept
    research.limit = 5;
    // The payload is cut to 60 of the 88 bytes a research may have. The level costs lie inside
    // that part, while unlocksCommand, limit and purchaseWord lie beyond it.
    research.payloadBytes = 60;
    w.research(research);
    // Most other kinds are refused when even one byte is missing; a research has to load.
    ASSERT_TRUE(load(w));
    const ResearchProps* r = db.Tech().GetResearch(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(db.GetBuildStats(1), r->levelCosts[0]);
    // 3 and 5 were written for unlocksCommand and limit, so a zero here shows that nothing was
    // read past the end of the payload.
    EXPECT_EQ(0, r->unlocksCommand);
    EXPECT_EQ(0, r->limit);
    EXPECT_EQ(0, r->purchaseWord);
}

// A record that fails is refused with its reason and leaves every table as it was.
TEST_F(GameDbTest, BadRecordsAreRefusedWithTheirReason) {
    // The first add builds the string table while it is still empty, so Robot's text ids are
    // unknown to it; the unit must be stored all the same.
    ASSERT_EQ(GDB_STORED, add(gdb::BUILD_STATS, GameDbWriter::payload(gdb::BuildStats())));
    ASSERT_EQ(GDB_STORED, add(gdb::UNIT, GameDbWriter::payload(unit("Robot"))));
    // Exactly one race, which the race equivalence case at the end of the table needs for its
    // refusal.
    ASSERT_EQ(GDB_STORED, add(gdb::RACE, GameDbWriter::payload(gdb::NamedWords())));

    // Takes a copy and drops its last byte, the smallest shortage possible. The payload must not
    // be empty.
    auto shortOf = [](std::vector<uint8_t> bytes) {
        bytes.pop_back();
        return bytes;
    };
    gdb::Unit badWeapon = unit("Hellbreaker");
    badWeapon.weapon[1] = 1; // no weapon loaded
    // The fixture numbers units on each call, but refused ones take no position, so the next free
    // typeId stays 1. It is set by hand here so that the weapon index is the only fault.
    badWeapon.typeId = 1;
    gdb::Unit wrongPosition = unit("Mangler");
    // Position 1 is the next one, so 7 cannot match.
    wrongPosition.typeId = 7;
    gdb::Unit negativeIndex = unit("Tokamak");
    negativeIndex.movement = -1;
    negativeIndex.typeId = 1;
    gdb::Research tooLong;
    // One byte above the limit of 88.
    tooLong.payloadBytes = 89;
    gdb::Research costBeyond;
    // Only cost record 0 is loaded, so 1 is the first index out of range.
    costBeyond.levelCosts[2] = 1;
    gdb::Research unknownCommand;
    unknownCommand.unlocksCommand = 1;
    gdb::Event noCommand;
    // The command table is empty, so even index 0 is out of range.
    noCommand.command = 0;
    gdb::Category badEvent;
    badEvent.events = {0};
    gdb::Category claimsMore;
    claimsMore.events = {0};
    std::vector<uint8_t> claimsMoreBytes = GameDbWriter::payload(claimsMore);
    // The count is patched in the finished payload, leaving the event list as it was. Event 0 is
    // not loaded either, yet the expected status is the short one, so the length has to be checked
    // before the indices.
    claimsMoreBytes[24] = 2; // two events, bytes for one
    gdb::Command negativeId;
    negativeId.id = -1;
    gdb::Command paramsCut;
    paramsCut.params.resize(2);
    std::vector<uint8_t> paramsCutBytes = GameDbWriter::payload(paramsCut);
    // Keeps 48 bytes: 24 in front of the parameters, the first parameter with its 16, and half of
    // the second.
    paramsCutBytes.resize(24 + 16 + 8);
    gdb::TechTree badEntry;
    badEntry.kind = gdb::UNIT, badEntry.entries = {1};
    gdb::TechTree badOwner;
    badOwner.owner = 3, badOwner.kind = gdb::RESEARCH;
    gdb::TrainingBuild badProduct;
    badProduct.product = 1;
    gdb::TrainingBuild negativeSlot;
    negativeSlot.slot = -1;
    gdb::UnitEffect noEffects;
    // The length is right for the one loaded template, but effect 0 does not exist, so this is a
    // bad index. The next record has no byte for that template and is therefore too short.
    noEffects.effects = {0};
    gdb::UnitEffect tooFewBytes;
    std::vector<uint8_t> negativeTreeCount = GameDbWriter::payload(gdb::TechTree());
    // Bytes 2 and 3 hold the 16-bit entry count; 0xFFFF read as signed is -1.
    negativeTreeCount[2] = 0xFF, negativeTreeCount[3] = 0xFF;
    std::vector<uint8_t> changeRace = {0, 0, 0, 0};

    // The cases share one database and may run in any order, since each must leave the tables
    // unchanged.
    const struct {
        const char* what;
        int16_t code;
        std::vector<uint8_t> payload;
        E_GAMEDB_STATUS status;
    } cases[] = {
        {"short weapon", gdb::WEAPON, shortOf(GameDbWriter::payload(gdb::Weapon())), GDB_REFUSED_SHORT},
        {"short specials", gdb::SPECIALS, shortOf(GameDbWriter::payload(gdb::Specials())), GDB_REFUSED_SHORT},
        {"short build stats", gdb::BUILD_STATS, shortOf(GameDbWriter::payload(gdb::BuildStats())), GDB_REFUSED_SHORT},
        {"short movement", gdb::MOVEMENT, shortOf(GameDbWriter::payload(gdb::Movement())), GDB_REFUSED_SHORT},
        {"short graphics", gdb::GFX, shortOf(GameDbWriter::payload(gdb::Gfx())), GDB_REFUSED_SHORT},
        {"short unit", gdb::UNIT, shortOf(GameDbWriter::payload(unit("Core"))), GDB_REFUSED_SHORT},
        {"unit weapon not loaded", gdb::UNIT, GameDbWriter::payload(badWeapon), GDB_REFUSED_BAD_INDEX},
        {"unit negative movement", gdb::UNIT, GameDbWriter::payload(negativeIndex), GDB_REFUSED_BAD_INDEX},
        {"unit typeId not its position", gdb::UNIT, GameDbWriter::payload(wrongPosition), GDB_REFUSED_BAD_VALUE},
        {"short capability", gdb::SELECTION_CAPABILITY, {1, 2, 3}, GDB_REFUSED_SHORT},
        {"short cursor", gdb::CURSOR, {}, GDB_REFUSED_SHORT},
        {"short race", gdb::RACE, {1}, GDB_REFUSED_SHORT},
        {"short buff", gdb::BUFF, {1}, GDB_REFUSED_SHORT},
        {"short effect", gdb::EFFECT, shortOf(GameDbWriter::payload(gdb::Effect())), GDB_REFUSED_SHORT},
        {"research over 88 bytes", gdb::RESEARCH, GameDbWriter::payload(tooLong), GDB_REFUSED_TOO_LONG},
        {"research cost not loaded", gdb::RESEARCH, GameDbWriter::payload(costBeyond), GDB_REFUSED_BAD_INDEX},
        {"research unlocks no command", gdb::RESEARCH, GameDbWriter::payload(unknownCommand), GDB_REFUSED_BAD_INDEX},
        {"event of no command", gdb::EVENT, GameDbWriter::payload(noCommand), GDB_REFUSED_BAD_INDEX},
        {"category of no event", gdb::CATEGORY, GameDbWriter::payload(badEvent), GDB_REFUSED_BAD_INDEX},
        {"category events cut", gdb::CATEGORY, claimsMoreBytes, GDB_REFUSED_SHORT},
        {"command negative id", gdb::COMMAND, GameDbWriter::payload(negativeId), GDB_REFUSED_BAD_VALUE},
        {"command parameters cut", gdb::COMMAND, paramsCutBytes, GDB_REFUSED_SHORT},
        {"tech tree of no template", gdb::TECH_TREE, GameDbWriter::payload(badEntry), GDB_REFUSED_BAD_INDEX},
        {"tech tree owner not loaded", gdb::TECH_TREE, GameDbWriter::payload(badOwner), GDB_REFUSED_BAD_INDEX},
        {"tech tree negative count", gdb::TECH_TREE, negativeTreeCount, GDB_REFUSED_BAD_VALUE},
        {"production of no template", gdb::TRAINING_BUILD, GameDbWriter::payload(badProduct), GDB_REFUSED_BAD_INDEX},
        {"production negative slot", gdb::TRAINING_BUILD, GameDbWriter::payload(negativeSlot), GDB_REFUSED_BAD_VALUE},
        {"production short", gdb::TRAINING_BUILD, shortOf(GameDbWriter::payload(gdb::TrainingBuild())),
         GDB_REFUSED_SHORT},
        {"unit effect of no effect", gdb::UNIT_EFFECT, GameDbWriter::payload(noEffects), GDB_REFUSED_BAD_INDEX},
        {"unit effect without a byte per template", gdb::UNIT_EFFECT, GameDbWriter::payload(tooFewBytes),
         GDB_REFUSED_SHORT},
        {"race equivalence with one race", gdb::CHANGE_RACE, changeRace, GDB_REFUSED_NO_RACES},
        {"unknown code", 0x506, {1, 2, 3}, GDB_SKIPPED_UNKNOWN_CODE},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so that a line logged by an earlier case cannot satisfy
        // or spoil this one.
        CGameLogCapture log;
        EXPECT_EQ(c.status, add(c.code, c.payload)) << c.what;
        // A refusal must log its status name as an error, while a record of an unknown code is
        // passed over without a line.
        if (c.status != GDB_SKIPPED_UNKNOWN_CODE)
            EXPECT_TRUE(log.contains(GetGameDbStatusName(c.status), quarn::ELL_ERROR)) << c.what;
        else
            EXPECT_TRUE(log.entries().empty()) << c.what;
    }
    EXPECT_EQ(1, db.GetTemplateCount());
    EXPECT_EQ(1, db.GetBuildStatsCount());
    // Counts are not negative, so a sum of 0 proves that each table is empty.
    EXPECT_EQ(0, db.GetWeaponCount() + db.GetSpecialsCount() + db.GetMovementCount() + db.GetGfxCount());
    EXPECT_EQ(0, db.Tech().GetResearchCount());
    EXPECT_EQ(0, db.Commands().GetCommandCount() + db.Commands().GetEventCount() + db.Commands().GetCategoryCount());
    EXPECT_TRUE(db.Tech().GetTrainingBuildVector(0).empty());
    EXPECT_TRUE(db.Tech().GetTechTree(0, CTechTables::TT_UNITS).empty());
    EXPECT_TRUE(db.FindTemplate(0)->shootEffectIndices.empty());
}

// The file framing: a frame that runs past the end stops the reading and
// the file loads not at all.
TEST_F(GameDbTest, FramingFaultsStopTheReaderAndLeaveTheDatabaseEmpty) {
    // sizeField is what the second frame claims, whatever its payload really holds; 72 is the true
    // size of a weapon. INT32_MIN as countOverride keeps the real record count, as the well formed
    // case shows. A count lower than the number of records is no fault: with 1 the second frame is
    // simply not read.
    const struct {
        const char* what;
        bool truncateLast; // cut the file inside the last payload
        int countOverride;
        int16_t sizeField;
        bool ok;
        int weapons;
    } cases[] = {
        {"well formed", false, INT32_MIN, 72, true, 2},
        {"count beyond the records", false, 5, 72, false, 0},
        {"count below the records", false, 1, 72, true, 1},
        {"negative payload size", false, INT32_MIN, -4, false, 0},
        {"payload past the end", true, INT32_MIN, 72, false, 0},
        {"negative record count", false, -1, 72, false, 0},
    };
    for (const auto& c : cases) {
        // Without this the two weapons of the well formed case would still be counted in the next
        // ones.
        db.Clean();
        GameDbWriter w;
        w.weapon(gdb::Weapon());
        w.rawFrame(gdb::WEAPON, c.sizeField, GameDbWriter::payload(gdb::Weapon()));
        std::vector<uint8_t> file = w.build(c.countOverride);
        // The cut comes after the sizes and the count are written, so the last frame promises one
        // byte more than the file has.
        if (c.truncateLast)
            file.resize(file.size() - 1);
        CGameLogCapture log;
        EXPECT_EQ(c.ok, CGameDbReader::LoadAll(db, file.data(), file.size())) << c.what;
        EXPECT_EQ(c.weapons, db.GetWeaponCount()) << c.what;
        EXPECT_EQ(c.ok, log.entries().empty()) << c.what;
    }
    // A file of four bytes must fail too, and not pass for an empty database.
    const uint8_t tiny[4] = {0, 0, 1, 0};
    EXPECT_FALSE(CGameDbReader::LoadAll(db, tiny, sizeof(tiny)));
}

// One refused record anywhere fails the whole file: a shifted table would
// link every later record to the wrong one. The line names the record's
// index, kind and field.
TEST_F(GameDbTest, ARefusedRecordLeavesTheDatabaseEmpty) {
    const struct {
        const char* what;
        // Lambdas without captures convert to plain function pointers, which lets each row of the
        // table carry its own way to spoil a unit.
        void (*spoil)(gdb::Unit&);
        const char* field;
    } cases[] = {
        {"weapon not loaded", [](gdb::Unit& u) { u.weapon[1] = 1; }, "weapon index 1"},
        {"movement negative", [](gdb::Unit& u) { u.movement = -1; }, "movement index"},
        {"typeId not its position", [](gdb::Unit& u) { u.typeId = 9; }, "typeId"},
    };
    for (const auto& c : cases) {
        db.Clean();
        GameDbWriter w;
        w.weapon(gdb::Weapon());
        gdb::Unit first = unit("First");
        // The fixture's numbering runs on from case to case, so the positions are set by hand: the
        // counter would give 3 to the first unit of the second case.
        first.typeId = 0;
        w.unit(first);
        gdb::Unit bad = unit("Bad");
        bad.typeId = 1;
        // Comes after the valid typeId is set; in the other order the third case would lose its
        // wrong value.
        c.spoil(bad);
        w.unit(bad);
        gdb::Unit after = unit("After");
        // Position 1 again, the place the bad unit leaves free. A reader that merely skipped the
        // bad record would store this one, and the count of 0 below would catch it.
        after.typeId = 1;
        w.unit(after);
        CGameLogCapture log;
        // load reports a refused record as well as a framing fault.
        EXPECT_FALSE(load(w)) << c.what;
        EXPECT_EQ(0, db.GetTemplateCount()) << c.what;
        EXPECT_EQ(0, db.GetWeaponCount()) << c.what;
        // Indices start at 0 and count records of all kinds: the weapon is 0, the first unit 1,
        // the bad unit 2.
        EXPECT_TRUE(log.contains("record 2, unit template", quarn::ELL_ERROR)) << c.what;
        EXPECT_TRUE(log.contains(c.field, quarn::ELL_ERROR)) << c.what;
        EXPECT_TRUE(log.contains("left empty", quarn::ELL_ERROR)) << c.what;
    }
}

// Loading is spread over steps of at most ten records.
TEST_F(GameDbTest, ReaderStepsThroughRecordsInSlices) {
    GameDbWriter w;
    for (int i = 0; i < 25; ++i)
        w.weapon(gdb::Weapon());
    const std::vector<uint8_t> file = w.build();
    CGameDbReader reader;
    ASSERT_TRUE(reader.Open(file.data(), file.size()));
    EXPECT_EQ(10, reader.ReadRecords(db, 10));
    EXPECT_EQ(10, reader.ReadRecords(db, 10));
    // Asks for ten with five left; the result is the number actually read, so 25 splits into 10,
    // 10 and 5.
    EXPECT_EQ(5, reader.ReadRecords(db, 10));
    EXPECT_EQ(0, reader.GetRecordsLeft());
    // The records are already in their table, with no finishing step.
    EXPECT_EQ(25, db.GetWeaponCount());
    // Running out of records is a normal end and not a failure.
    EXPECT_FALSE(reader.HasFailed());
}

// The sample database of realistic shape loads with no refusal at all, so
// that benchmarks and later fixtures measure and use real records.
TEST_F(GameDbTest, SampleDatabaseLoadsWithoutRefusals) {
    const GameDbSample sample = BuildGameDbSample(40);
    // The sample brings its own string ids, so its table is set directly; the fixture's load would
    // install the table built from str().
    GlobalStringTable strings;
    ASSERT_TRUE(strings.Load(sample.strings.data(), unsigned(sample.strings.size())));
    db.SetStringTable(&strings);
    // Starts before the load and stays open through finish(), so a complaint from either of them
    // fails the test.
    CGameLogCapture log;
    ASSERT_TRUE(CGameDbReader::LoadAll(db, sample.database.data(), sample.database.size()));
    finish(true);
    // The message after the macro is evaluated only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(log.entries().empty()) << log.entries().front().text;
    EXPECT_EQ(40, db.GetTemplateCount());
    EXPECT_EQ(40, db.Tech().GetResearchCount());
    // The static name lookup must find the command center at template 0 of the sample.
    EXPECT_EQ(0, CGameDatabase::Unit[UNIT_COMMAND_CENTER]);
    EXPECT_EQ(40u, unitLimits.size());
    // The string table is a local and is gone before TearDown runs, so the database is emptied
    // here while the table still exists.
    db.Clean();
}
