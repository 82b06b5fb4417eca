/*
 * Turns the raw payload of one record into the matching property struct, reading each field at a
 * fixed byte offset. Payloads too small for their layout are refused, except research records,
 * which are padded with zeros. Records ending in a list have their fixed head checked first, then
 * the count it holds, then the full length. Name ids become strings through the shared string
 * table, while indices into other tables are passed on unchecked, for the database to verify. The
 * methods keep no state between calls, so their order does not matter here.
 */
#include "Gameplay/Core/Database/CGameDbRecordDecoder.h"

#include "Application/Data/GlobalStringTable.h"
#include "Gameplay/Core/Database/CRecordBytes.h"
#include "Gameplay/Core/Database/NamedProps.h"
#include "Gameplay/Core/Database/PlainProps.h"
#include "Gameplay/Core/Database/ResearchProps.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Database/UnitProps.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Sizes are minimums, apart from the research maximum: fits lets a longer payload through and its
// extra bytes go unread. A size can also exceed the last field used, as with gfx, where 16 bytes
// are required but only the first 12 are read.
const int WEAPON_BYTES = 72;
const int SPECIALS_BYTES = 16;
const int BUILD_STATS_BYTES = 24;
const int MOVEMENT_BYTES = 24;
const int GFX_BYTES = 16;
const int UNIT_BYTES = 140;
const int NAMED_BYTES = 16; // capabilities, cursors, races and buffs
const int CATEGORY_HEAD_BYTES = 26;
const int COMMAND_HEAD_BYTES = 24;
const int COMMAND_PARAM_BYTES = 16;
const int EVENT_BYTES = 32;
const int TRAINING_BUILD_BYTES = 50;
const int TECH_TREE_HEAD_BYTES = 6;
const int CHANGE_RACE_BYTES = 4;
const int RESEARCH_MAX_BYTES = 88;
const int RESEARCH_RECORD_BYTES = 72; // the rest is filled on loading
// The partner research of a local upgrade: an i16 among the kept bytes
// after the button head.
const int RESEARCH_PARTNER_OFFSET = 40;
const int UNIT_EFFECT_HEAD_BYTES = 2;
const int EFFECT_BYTES = 12;

bool fits(CRecordBytes r, int bytes) { return r.Size() >= bytes; }

} // namespace

const char* CGameDbRecordDecoder::GetString(uint32_t id) const {
    // Without a string table, names come out null, so code that uses a name must allow for that.
    return m_strings ? m_strings->GetString(id) : nullptr;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Weapon(CRecordBytes r, WeaponProps& out) const {
    if (!fits(r, WEAPON_BYTES))
        return GDB_REFUSED_SHORT;
    out.reloadTime = r.I32(0);
    out.range = r.I32(4);
    out.targetLayer = r.I32(8);
    out.damage = r.I32(12);
    out.windup = r.I32(16);
    out.attackAnim = r.U8(20);
    out.attackAnimParam = r.U8(21);
    out.exitCount = r.I32(24);
    out.shotMode = r.I32(28);
    out.maxTargets = r.I32(32);
    out.turret = r.U8(36);
    out.projectileType = r.I32(40);
    out.warheadType = r.I32(44);
    // Four 32-bit values fill bytes 48 to 63, so weaponId follows at 64.
    r.I32s(48, out.armorBonus, 4);
    out.weaponId = r.I32(64);
    out.tableIndex = r.I32(68);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Specials(CRecordBytes r, SpecialsProps& out) const {
    if (!fits(r, SPECIALS_BYTES))
        return GDB_REFUSED_SHORT;
    r.I32s(0, out.values, 3);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::BuildStats(CRecordBytes r, BuildStatsProps& out) const {
    if (!fits(r, BUILD_STATS_BYTES))
        return GDB_REFUSED_SHORT;
    // The fields are not contiguous: bytes 12 to 15 and 20 to 23 are required but not read.
    out.minerals = r.I32(0);
    out.energy = r.I32(4);
    out.supply = r.I32(8);
    out.buildTime = r.I32(16);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Movement(CRecordBytes r, MovementProps& out) const {
    if (!fits(r, MOVEMENT_BYTES))
        return GDB_REFUSED_SHORT;
    out.maxSpeed = r.F32(0);
    out.layer = r.I32(4);
    out.animSpeed = r.F32(8);
    out.accelTime = r.I32(12);
    out.moveFlag = r.U8(16);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Gfx(CRecordBytes r, GfxProps& out) const {
    if (!fits(r, GFX_BYTES))
        return GDB_REFUSED_SHORT;
    out.markerValue = r.F32(0);
    out.lifeBarLength = r.I32(4);
    out.lifeBarOffset = r.I32(8);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Unit(CRecordBytes r, UnitProps& out) const {
    if (!fits(r, UNIT_BYTES))
        return GDB_REFUSED_SHORT;
    // Both names are looked up now, whereas modelName and nameText below keep their raw numbers.
    out.name = GetString(r.U32(0));
    out.typeName = GetString(r.U32(8));
    out.typeId = r.I32(20);
    out.selectionClass = r.I32(24);
    out.race = r.I32(28);
    out.sightRange = r.I32(32);
    out.hitPoints = r.I32(36);
    out.armor = r.I32(40);
    out.armorType = r.I32(44);
    // The indices from here to gfxIndex are only copied; the database checks them against the
    // loaded records afterwards.
    out.weaponIndex[0] = r.I32(48);
    out.weaponIndex[1] = r.I32(52);
    out.specialIndex[0] = r.I32(56);
    out.specialIndex[1] = r.I32(60);
    out.buildStatsIndex = r.I32(64);
    out.movementIndex = r.I32(68);
    out.gfxIndex = r.I32(72);
    out.defaultEvent = r.I32(76);
    out.corpseSink = r.F32(80);
    out.corpseSinkTime = r.I32(84);
    out.keepCorpse = r.U8(88);
    out.researchInQueue = r.U8(89);
    out.holdGround = r.U8(90);
    out.preloadFlag = r.U8(91);
    out.modelName = r.U32(92);
    out.animKey = r.I32(96);
    out.modelScale = r.F32(100);
    out.footprint = r.F32(104);
    out.uniqueId = r.I32(108);
    out.nameText = r.I32(112);
    out.categoryMask = r.U32(116);
    out.selectionPriority = r.I32(120);
    out.importance = r.I32(124);
    out.iconFrame = r.I32(128);
    out.limit = r.I32(132);
    out.revealMask = r.U8(136);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::SelectionCapability(CRecordBytes r, SelectionCapabilityProps& out) const {
    if (!fits(r, NAMED_BYTES))
        return GDB_REFUSED_SHORT;
    out.name = GetString(r.U32(0));
    out.bitNumber = r.I32(8);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Category(CRecordBytes r, SCategoryTemplate& out,
                                               SCategoryEventIndices& events) const {
    if (!fits(r, CATEGORY_HEAD_BYTES))
        return GDB_REFUSED_SHORT;
    // The count is signed, and a negative one must be refused before it enters the length check:
    // -1 would ask for only 24 bytes and pass.
    const int count = r.I16(24);
    if (count < 0)
        return GDB_REFUSED_BAD_VALUE;
    // Three events need 26 + 2 * 3 = 32 bytes. Even the largest count, 32767, gives 65560, well
    // within an int.
    if (!fits(r, CATEGORY_HEAD_BYTES + 2 * count))
        return GDB_REFUSED_SHORT;
    out.name = GetString(r.U32(0));
    out.number = r.I32(8);
    out.kept[0] = r.I32(16);
    out.kept[1] = r.I32(20);
    // The indices go out as raw 16-bit entries with their count, leaving the caller to decode
    // them.
    events.bytes = r.Bytes(CATEGORY_HEAD_BYTES, 2 * count);
    events.count = count;
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Command(CRecordBytes r, SCommandTemplate& out) const {
    if (!fits(r, COMMAND_HEAD_BYTES))
        return GDB_REFUSED_SHORT;
    // An unsigned byte needs no negative check and limits a command to 255 parameters, or 24 + 16
    // * 255 = 4104 bytes.
    const int count = r.U8(17);
    if (!fits(r, COMMAND_HEAD_BYTES + COMMAND_PARAM_BYTES * count))
        return GDB_REFUSED_SHORT;
    // Stored before it is tested, so a refusal for a negative id leaves out changed and the caller
    // must discard it.
    out.id = r.I16(8);
    // The id is a position in the commander's table and a one-byte wire index.
    if (out.id < 0)
        return GDB_REFUSED_BAD_VALUE;
    out.name = GetString(r.U32(0));
    out.global = r.U8(10);
    out.secondFlag = r.U8(11);
    out.resultType = r.U8(16);
    // Set here rather than read from the payload, so each decoded command starts from the same
    // value.
    out.enabledIndex = -1;
    // The count was checked against the payload above.
    out.paramTypes.reserve(size_t(count));
    out.defaults.reserve(size_t(count));
    CParamNames::Entries names = out.paramNames.NewEntries();
    names.reserve(size_t(count));
    // The lists are appended to and not cleared here, so out must arrive empty. Position k ties
    // together a parameter's type, default and name.
    for (int k = 0; k < count; ++k) {
        // For k = 1 the entry starts at 24 + 16 = 40, with the name id at 40, the type at 48, the
        // default flag at 49 and the default value at 52.
        const int at = COMMAND_HEAD_BYTES + COMMAND_PARAM_BYTES * k;
        const uint8_t type = r.U8(at + 8);
        out.paramTypes.push_back(type);
        names.emplace_back(GetString(r.U32(at)), k);
        SCommandParamDefault value;
        // The flag tells whether a default was given, and the type then decides how the bytes at
        // offset 12 are read. With the flag clear, or a type without a default form, value keeps
        // its initial state.
        if (r.U8(at + 9) != 0) {
            switch (CommandParamType::GetDefaultForm(type)) {
            case CommandParamType::DEFAULT_INT:
                value.intValue = r.I32(at + 12);
                break;
            case CommandParamType::DEFAULT_FLOAT:
                value.floatValue = r.F32(at + 12);
                break;
            case CommandParamType::DEFAULT_BYTE:
                value.byteValue = r.U8(at + 12);
                break;
            case CommandParamType::DEFAULT_NONE:
                break;
            }
        }
        // Pushed even when no default was given, since a skipped entry would shift the defaults of
        // the later parameters.
        out.defaults.push_back(value);
    }
    // Handed over once all names are collected; names is moved from here and must not be used
    // afterwards.
    out.paramNames.Assign(std::move(names));
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::InterfaceEvent(CRecordBytes r, SCommandEventTemplate& out) const {
    if (!fits(r, EVENT_BYTES))
        return GDB_REFUSED_SHORT;
    out.eventId = r.I32(0);
    out.key = r.U32(8);
    out.commandIndex = r.I32(12);
    out.readyFrames[0] = r.I32(16);
    out.readyFrames[1] = r.I32(20);
    out.waitingFrame = r.I32(24);
    out.kept = r.I32(28);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Cursor(CRecordBytes r, CursorProps& out) const {
    if (!fits(r, NAMED_BYTES))
        return GDB_REFUSED_SHORT;
    out.name = GetString(r.U32(0));
    out.value = r.I32(8);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::TrainingBuild(CRecordBytes r, TrainingBuildProps& out) const {
    if (!fits(r, TRAINING_BUILD_BYTES))
        return GDB_REFUSED_SHORT;
    // Keeps bytes 0 to 47 as twelve words. Several fields below are read again from the same
    // bytes: idWord equals words[2], and slot and homeSlot are the two halves of words[4]. The
    // product at 48 lies past the words, which is why the record needs 50 bytes.
    r.I32s(0, out.words, 12);
    out.idWord = r.I32(8);
    out.producer = r.I16(12);
    out.slot = r.I16(16);
    // The button starts at the slot the record gives; CGameDatabase::RefreshDisabledButtons
    // recomputes this value later, while slot keeps the loaded one.
    out.shownSlot = out.slot;
    out.homeSlot = r.I16(18);
    out.product = r.I16(48);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::TechTree(CRecordBytes r, STechTreeRecord& out) const {
    if (!fits(r, TECH_TREE_HEAD_BYTES))
        return GDB_REFUSED_SHORT;
    // The sign is checked before the count is used in the length, as for categories: five entries
    // need 6 + 2 * 5 = 16 bytes.
    const int count = r.I16(2);
    if (count < 0)
        return GDB_REFUSED_BAD_VALUE;
    if (!fits(r, TECH_TREE_HEAD_BYTES + 2 * count))
        return GDB_REFUSED_SHORT;
    out.owner = r.I16(0);
    out.kind = r.I16(4);
    // The entries begin right after the kind, at byte 6, and go out undecoded.
    out.entries = r.Bytes(TECH_TREE_HEAD_BYTES, 2 * count);
    out.count = count;
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Race(CRecordBytes r, RaceProps& out) const {
    if (!fits(r, NAMED_BYTES))
        return GDB_REFUSED_SHORT;
    out.name = GetString(r.U32(0));
    // Reads offsets 4, 8 and 12, which together with the name id fill the 16 bytes.
    for (int i = 0; i < 3; ++i)
        out.kept[i] = r.I32(4 + 4 * i);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::ChangeRace(CRecordBytes r, SChangeRaceRecord& out) const {
    if (!fits(r, CHANGE_RACE_BYTES))
        return GDB_REFUSED_SHORT;
    out.templateA = r.I16(0);
    out.templateB = r.I16(2);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Buff(CRecordBytes r, BuffProps& out) const {
    if (!fits(r, NAMED_BYTES))
        return GDB_REFUSED_SHORT;
    out.name = GetString(r.U32(0));
    for (int i = 0; i < 3; ++i)
        out.kept[i] = r.I32(4 + 4 * i);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Effect(CRecordBytes r, EffectProps& out) const {
    if (!fits(r, EFFECT_BYTES))
        return GDB_REFUSED_SHORT;
    out.kept[0] = r.I32(0);
    out.kept[1] = r.I32(4);
    // Kept at full width here; the database reduces it to its low byte for the entries of unit
    // effects.
    out.poolIndex = r.I32(8);
    return GDB_STORED;
}

// Every field lies in the record's first RESEARCH_RECORD_BYTES, which r holds.
// Inlined where r's size is a constant, so that no field is bounds-checked.
__attribute__((always_inline)) inline void CGameDbRecordDecoder::ReadResearchFields(CRecordBytes r, ResearchProps& out) const {
    out.name = GetString(r.U32(0));
    // Offsets 8, 12, 16 and 18 match the head that TrainingBuild reads as idWord, producer, slot
    // and homeSlot, so a change to that layout concerns both methods.
    out.ownIndex = r.I32(8);
    out.researcher = r.I16(12);
    out.iconFrame = r.I16(14);
    out.shownSlot = r.I16(16);
    out.homeSlot = r.I16(18);
    out.nameText = r.I32(20);
    out.partner = r.I16(RESEARCH_PARTNER_OFFSET);
    // Reads offsets 48, 50 and 52; all three are filled whatever levelCount holds.
    for (int i = 0; i < 3; ++i)
        out.levelCostIndex[i] = r.I16(48 + 2 * i);
    out.levelCount = r.U8(56);
    out.purchaseByte = r.U8(57);
    out.unlocksCommand = r.I16(60);
    out.purchaseWord = r.I32(64);
    out.limit = r.I32(68);
}

E_GAMEDB_STATUS CGameDbRecordDecoder::Research(CRecordBytes payload, ResearchProps& out) const {
    // The one upper bound in this decoder: payloads of 73 to 88 bytes are accepted with the bytes
    // past 72 ignored, and 89 bytes are refused.
    if (payload.Size() > RESEARCH_MAX_BYTES)
        return GDB_REFUSED_TOO_LONG;
    static_assert(sizeof(out.record) == RESEARCH_RECORD_BYTES, "the kept bytes are the record's");
    if (payload.Size() >= RESEARCH_RECORD_BYTES) {
        // The raw copy also preserves bytes that no decoded field covers, such as 24 to 39.
        std::memcpy(out.record, payload.Bytes(0, RESEARCH_RECORD_BYTES), RESEARCH_RECORD_BYTES);
        // The fields from the copy just written, a view whose size the compiler knows.
        ReadResearchFields(CRecordBytes(out.record, RESEARCH_RECORD_BYTES), out);
        return GDB_STORED;
    }
    // Shorter payloads are allowed: the missing fields stay zero. Read from
    // a zero-filled copy of the record, so no field needs the slow path of
    // a read past the end.
    uint8_t bytes[RESEARCH_RECORD_BYTES] = {};
    // The copy is skipped for an empty payload, as memcpy from a null pointer is undefined even
    // for zero bytes. With a 60-byte payload, levelCount at 56 still comes from the file, while
    // unlocksCommand at 60, purchaseWord and limit come out 0.
    if (payload.Size() > 0)
        std::memcpy(bytes, payload.Bytes(0, payload.Size()), size_t(payload.Size()));
    std::memcpy(out.record, bytes, sizeof(out.record));
    ReadResearchFields(CRecordBytes(bytes, RESEARCH_RECORD_BYTES), out);
    return GDB_STORED;
}

E_GAMEDB_STATUS CGameDbRecordDecoder::UnitEffect(CRecordBytes r, int templateCount,
                                                 SUnitEffectRecord& out) const {
    // The record does not state its row length; it holds one byte per template, as counted by the
    // caller. With 40 templates the payload must have at least 42 bytes.
    if (!fits(r, UNIT_EFFECT_HEAD_BYTES + templateCount))
        return GDB_REFUSED_SHORT;
    out.attacker = r.I16(0);
    // A longer row is cut to templateCount entries, so count below always matches what was
    // checked.
    out.effectIndices = r.Bytes(UNIT_EFFECT_HEAD_BYTES, templateCount);
    out.count = templateCount;
    return GDB_STORED;
}
