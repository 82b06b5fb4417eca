/*
 * Turns plain game-database records into the bytes of a database file. Each payload() overload is
 * a pure conversion: it places a struct's fields at fixed little-endian offsets in a zeroed
 * Payload and returns the bytes, touching no writer state. The header's per-type methods hand
 * those bytes to record(), which derives the size field and passes on to rawFrame(), where the
 * frame is appended and counted. Frames therefore stand in call order, and build() only puts the
 * header in front of what has gathered so far, so it can be called repeatedly.
 */
#include "writers/GameDbWriter.h"

#include <algorithm>
#include <cstring>

namespace kvwriters {
namespace {

// A zero-filled payload written at explicit offsets, little-endian.
class Payload {
public:
    explicit Payload(size_t size) : m_bytes(size, 0) {}

    // Keeps the low 8 bits of v. An offset past the end grows the buffer with zeros instead of
    // failing, so the size given to the constructor is a minimum. Returning *this is what lets the
    // writes be chained.
    Payload& u8(size_t at, uint32_t v) {
        if (at >= m_bytes.size())
            m_bytes.resize(at + 1, 0);
        m_bytes[at] = uint8_t(v);
        return *this;
    }
    // Relies on u8 dropping the higher bits: 0x1234 at offset 4 puts 0x34 at 4 and 0x12 at 5.
    Payload& u16(size_t at, uint32_t v) { return u8(at, v).u8(at + 1, v >> 8); }
    Payload& u32(size_t at, uint32_t v) { return u16(at, v).u16(at + 2, v >> 16); }
    Payload& f32(size_t at, float f) {
        uint32_t v;
        // Copies the float's bit pattern rather than converting its value: 1.0f becomes
        // 0x3F800000, stored as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        return u32(at, v);
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Fills 16 bytes: the name at 0 and the words at 4, 8 and 12.
void putNamedWords(Payload& p, const gdb::NamedWords& r) {
    p.u32(0, r.name);
    for (int i = 0; i < 3; ++i)
        p.u32(4 + 4 * i, uint32_t(r.words[i]));
}

} // namespace

std::vector<uint8_t> GameDbWriter::payload(const gdb::Weapon& r) {
    Payload p(72);
    p.u32(0, r.reloadTime).u32(4, r.range).u32(8, r.targetLayer).u32(12, r.damage).u32(16, r.windup);
    p.u8(20, r.attackAnim).u8(21, r.attackAnimParam);
    // The gaps at 22-23 and 37-39 stay zero, because the single-byte fields before them are
    // followed by a word on a 4-byte boundary.
    p.u32(24, r.exitCount).u32(28, r.shotMode).u32(32, r.maxTargets).u8(36, r.turret);
    p.u32(40, r.projectileType).u32(44, r.warheadType);
    // The four entries take 48 to 63 and end exactly where weaponId begins.
    for (int i = 0; i < 4; ++i)
        p.u32(48 + 4 * i, r.armorBonus[i]);
    p.u32(64, r.weaponId).u32(68, r.tableIndex);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Specials& r) {
    Payload p(16);
    for (int i = 0; i < 3; ++i)
        p.u32(4 * i, r.values[i]);
    p.u32(12, 0xDEADBEEF); // unused word
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::BuildStats& r) {
    Payload p(24);
    p.u32(0, r.minerals).u32(4, r.energy).u32(8, r.supply).u32(16, r.buildTime);
    p.u32(12, 0xDEADBEEF).u32(20, 0xDEADBEEF); // unread words
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Movement& r) {
    Payload p(24);
    p.f32(0, r.maxSpeed).u32(4, r.layer).f32(8, r.animSpeed).u32(12, r.accelTime).u8(16, r.moveFlag);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Gfx& r) {
    Payload p(16);
    p.f32(0, r.marker).u32(4, r.lifeBarLength).u32(8, r.lifeBarOffset);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Unit& r) {
    Payload p(140);
    // Offsets 4-7 and 12-19 are not written and stay zero.
    p.u32(0, r.name).u32(8, r.typeName).u32(20, r.typeId).u32(24, r.selectionClass).u32(28, r.race);
    p.u32(32, r.sightRange).u32(36, r.hitPoints).u32(40, r.armor).u32(44, r.armorType);
    p.u32(48, r.weapon[0]).u32(52, r.weapon[1]).u32(56, r.special[0]).u32(60, r.special[1]);
    p.u32(64, r.buildStats).u32(68, r.movement).u32(72, r.graphics).u32(76, r.defaultEvent);
    p.f32(80, r.corpseSink).u32(84, r.corpseSinkTime);
    p.u8(88, r.keepCorpse).u8(89, r.researchInQueue).u8(90, r.holdGround).u8(91, r.preloadFlag);
    p.u32(92, r.modelName).u32(96, r.animKey).f32(100, r.modelScale).f32(104, r.footprint);
    p.u32(108, r.uniqueId).u32(112, r.nameText).u32(116, r.categoryMask).u32(120, r.selectionPriority);
    p.u32(124, r.importance).u32(128, r.iconFrame).u32(132, r.limit).u8(136, r.revealMask);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::NamedValue& r) {
    Payload p(16);
    p.u32(0, r.name).u32(8, r.value);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Category& r) {
    // 26 fixed bytes, then two per event: three events make 32 bytes. The count at 24 tells how
    // many follow.
    Payload p(26 + 2 * r.events.size());
    p.u32(0, r.name).u32(8, r.number).u32(16, r.kept16).u32(20, r.kept20).u16(24, uint32_t(r.events.size()));
    for (size_t i = 0; i < r.events.size(); ++i)
        p.u16(26 + 2 * i, r.events[i]);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Command& r) {
    // 24 fixed bytes, then 16 per parameter: with two parameters the payload is 56 bytes and the
    // second one starts at 40.
    Payload p(24 + 16 * r.params.size());
    p.u32(0, r.name).u16(8, uint16_t(r.id)).u8(10, r.global).u8(11, r.secondFlag);
    // The parameter count has a single byte, so 255 is the highest it can express.
    p.u8(16, r.resultType).u8(17, uint32_t(r.params.size()));
    for (size_t k = 0; k < r.params.size(); ++k) {
        const size_t at = 24 + 16 * k;
        const gdb::CommandParam& param = r.params[k];
        p.u32(at, param.name).u8(at + 8, param.type).u8(at + 9, param.hasDefault ? 1 : 0);
        // Written even when hasDefault is false; the flag at +9 alone says whether the value
        // counts.
        p.u32(at + 12, param.defaultBits);
    }
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Event& r) {
    Payload p(32);
    p.u32(0, r.id).u32(8, r.key).u32(12, r.command).u32(16, r.ready1).u32(20, r.ready2);
    p.u32(24, r.waiting).u32(28, r.kept);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::TrainingBuild& r) {
    Payload p(50);
    // Must run before the named fields, which replace parts of it: idWord takes over words[2],
    // producer the low half of words[3], slot and homeSlot the two halves of words[4]. Only
    // product, at 48, lies beyond the words.
    for (int i = 0; i < 12; ++i)
        p.u32(4 * i, r.words[i]);
    p.u32(8, r.idWord).u16(12, uint16_t(r.producer)).u16(16, uint16_t(r.slot)).u16(18, uint16_t(r.homeSlot));
    p.u16(48, uint16_t(r.product));
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::TechTree& r) {
    Payload p(6 + 2 * r.entries.size());
    p.u16(0, uint16_t(r.owner)).u16(2, uint32_t(r.entries.size())).u16(4, uint16_t(r.kind));
    for (size_t i = 0; i < r.entries.size(); ++i)
        p.u16(6 + 2 * i, uint16_t(r.entries[i]));
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::NamedWords& r) {
    Payload p(16);
    putNamedWords(p, r);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Research& r) {
    Payload p(88);
    p.u32(0, r.name).u32(4, r.kept4).u32(8, r.ownIndex).u16(12, uint16_t(r.researcher));
    p.u16(14, uint16_t(r.iconFrame)).u16(16, uint16_t(r.shownSlot)).u16(18, uint16_t(r.homeSlot));
    p.u32(20, r.nameText);
    for (int i = 0; i < 24; ++i)
        p.u8(24 + i, r.kept24[i]);
    // Costs take 48 to 53; bytes 54-55, 58-59 and 62-63 stay zero.
    for (int i = 0; i < 3; ++i)
        p.u16(48 + 2 * i, uint16_t(r.levelCosts[i]));
    p.u8(56, r.levelCount).u8(57, r.purchaseByte).u16(60, uint16_t(r.unlocksCommand));
    p.u32(64, r.purchaseWord).u32(68, r.limit);
    // The full 88-byte layout is written first and then cut or padded on a copy. With payloadBytes
    // 60 everything from unlocksCommand on is dropped, with 100 twelve zeros are added. A negative
    // value counts as 0 and gives an empty payload; cast directly to size_t it would be a huge
    // length.
    std::vector<uint8_t> bytes = p.bytes();
    bytes.resize(size_t(r.payloadBytes < 0 ? 0 : r.payloadBytes), 0);
    return bytes;
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::UnitEffect& r) {
    Payload p(2 + r.effects.size());
    p.u16(0, uint16_t(r.attacker));
    for (size_t i = 0; i < r.effects.size(); ++i)
        p.u8(2 + i, r.effects[i]);
    return p.bytes();
}

std::vector<uint8_t> GameDbWriter::payload(const gdb::Effect& r) {
    Payload p(12);
    p.u32(0, r.kept0).u32(4, r.kept4).u32(8, r.objectId);
    return p.bytes();
}

// Needs no struct, since the payload is just two 16-bit values. Negative ones go out in two's
// complement, so -1 becomes FF FF.
GameDbWriter& GameDbWriter::changeRace(int16_t a, int16_t b) {
    Payload p(4);
    p.u16(0, uint16_t(a)).u16(2, uint16_t(b));
    return record(gdb::CHANGE_RACE, p.bytes());
}

GameDbWriter& GameDbWriter::record(int16_t code, const std::vector<uint8_t>& payload) {
    // The size covers the payload alone, without the four bytes of code and size before it.
    return rawFrame(code, int16_t(payload.size()), payload);
}

// Appends code, size field and bytes without comparing the last two, so a caller can write a frame
// whose stated size differs from its content. It still counts as one record. Code 0x500 is stored
// as 00 05.
GameDbWriter& GameDbWriter::rawFrame(int16_t code, int16_t sizeField, const std::vector<uint8_t>& bytes) {
    m_records.push_back(uint8_t(code));
    m_records.push_back(uint8_t(uint16_t(code) >> 8));
    m_records.push_back(uint8_t(sizeField));
    m_records.push_back(uint8_t(uint16_t(sizeField) >> 8));
    m_records.insert(m_records.end(), bytes.begin(), bytes.end());
    ++m_count;
    return *this;
}

std::vector<uint8_t> GameDbWriter::build(int countOverride) const {
    // INT32_MIN stands for no override, which leaves 0 and negative counts available as real
    // overrides: -1 is stored as FF FF.
    const uint16_t count = uint16_t(countOverride == INT32_MIN ? m_count : countOverride);
    const uint8_t header[] = {0x47, 0x44, uint8_t(count), uint8_t(count >> 8), 0, 0, 0, 0};
    // Sized in full beforehand, because the copies below overwrite existing elements and don't
    // append.
    std::vector<uint8_t> out(sizeof header + m_records.size());
    std::copy(header, header + sizeof header, out.begin());
    std::copy(m_records.begin(), m_records.end(), out.begin() + sizeof header);
    return out;
}

} // namespace kvwriters
