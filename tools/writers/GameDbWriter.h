#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvwriters {

// Game-database records as plain values, written at the byte offsets of the
// "gamedb.gamedb" format (little-endian). Every field defaults to 0.
namespace gdb {

struct Weapon {
    int32_t reloadTime = 0, range = 0, targetLayer = 0, damage = 0, windup = 0;
    uint8_t attackAnim = 0, attackAnimParam = 0;
    int32_t exitCount = 0, shotMode = 0, maxTargets = 0;
    uint8_t turret = 0;
    int32_t projectileType = 0, warheadType = 0;
    int32_t armorBonus[4] = {0, 0, 0, 0};
    int32_t weaponId = 0, tableIndex = 0;
};

struct Specials {
    int32_t values[3] = {0, 0, 0};
};

struct BuildStats {
    int32_t minerals = 0, energy = 0, supply = 0, buildTime = 0;
};

struct Movement {
    float maxSpeed = 0, animSpeed = 0;
    int32_t layer = 0, accelTime = 0;
    uint8_t moveFlag = 0;
};

struct Gfx {
    float marker = 0;
    int32_t lifeBarLength = 0, lifeBarOffset = 0;
};

struct Unit {
    uint32_t name = 0, typeName = 0;
    int32_t typeId = 0, selectionClass = 0, race = 0, sightRange = 0, hitPoints = 0, armor = 0, armorType = 0;
    int32_t weapon[2] = {0, 0}, special[2] = {0, 0};
    int32_t buildStats = 0, movement = 0, graphics = 0, defaultEvent = 0;
    float corpseSink = 0;
    int32_t corpseSinkTime = 0;
    uint8_t keepCorpse = 0, researchInQueue = 0, holdGround = 0, preloadFlag = 0;
    uint32_t modelName = 0;
    int32_t animKey = 0;
    float modelScale = 0, footprint = 0;
    int32_t uniqueId = 0, nameText = 0;
    uint32_t categoryMask = 0;
    int32_t selectionPriority = 0, importance = 0, iconFrame = 0, limit = 0;
    uint8_t revealMask = 0;
};

// Capabilities and cursors: a name and one value at offset 8.
struct NamedValue {
    uint32_t name = 0;
    int32_t value = 0;
};

struct Category {
    uint32_t name = 0;
    int32_t number = 0, kept16 = 0, kept20 = 0;
    std::vector<uint16_t> events;
};

struct CommandParam {
    uint32_t name = 0;
    uint8_t type = 0;
    bool hasDefault = false;
    uint32_t defaultBits = 0; // the four bytes at +12: an int, a float's bits or a byte
};

struct Command {
    uint32_t name = 0;
    int16_t id = 0;
    uint8_t global = 0, secondFlag = 0, resultType = 0;
    std::vector<CommandParam> params;
};

struct Event {
    uint32_t id = 0, key = 0;
    int32_t command = 0, ready1 = 0, ready2 = 0, waiting = 0, kept = 0;
};

struct TrainingBuild {
    int32_t words[12] = {}; // written first; the named fields overwrite their bytes
    int32_t idWord = 0;
    int16_t producer = 0, slot = 0, homeSlot = 0, product = 0;
};

struct TechTree {
    int16_t owner = 0, kind = 0;
    std::vector<int16_t> entries;
};

// Races and buffs: a name and three kept words.
struct NamedWords {
    uint32_t name = 0;
    int32_t words[3] = {0, 0, 0};
};

struct Research {
    uint32_t name = 0, kept4 = 0;
    int32_t ownIndex = 0;
    int16_t researcher = 0, iconFrame = 0, shownSlot = 0, homeSlot = 0;
    int32_t nameText = 0;
    uint8_t kept24[24] = {};
    int16_t levelCosts[3] = {0, 0, 0};
    uint8_t levelCount = 0, purchaseByte = 0;
    int16_t unlocksCommand = 0;
    int32_t purchaseWord = 0, limit = 0;
    int payloadBytes = 88; // fewer cut the record short, more pad it with zeros
};

struct UnitEffect {
    int16_t attacker = 0;
    std::vector<uint8_t> effects; // one per template loaded before it
};

struct Effect {
    int32_t kept0 = 0, kept4 = 0, objectId = 0;
};

// Data codes.
enum : int16_t {
    WEAPON = 0x400, SPECIALS = 0x401, BUILD_STATS = 0x402, MOVEMENT = 0x403, GFX = 0x404,
    UNIT = 0x500, SELECTION_CAPABILITY = 0x501, CATEGORY = 0x502, COMMAND = 0x503, EVENT = 0x504,
    CURSOR = 0x505, TRAINING_BUILD = 0x508, TECH_TREE = 0x509, RACE = 0x50A, CHANGE_RACE = 0x50B,
    BUFF = 0x50C, RESEARCH = 0x50D, UNIT_EFFECT = 0x50E, EFFECT = 0x50F
};

} // namespace gdb

// Builds a game-database file: an 8-byte header with the record count at
// bytes 2-3, then the records, each a code, a payload size and the payload.
class GameDbWriter {
public:
    static std::vector<uint8_t> payload(const gdb::Weapon& r);
    static std::vector<uint8_t> payload(const gdb::Specials& r);
    static std::vector<uint8_t> payload(const gdb::BuildStats& r);
    static std::vector<uint8_t> payload(const gdb::Movement& r);
    static std::vector<uint8_t> payload(const gdb::Gfx& r);
    static std::vector<uint8_t> payload(const gdb::Unit& r);
    static std::vector<uint8_t> payload(const gdb::NamedValue& r);
    static std::vector<uint8_t> payload(const gdb::Category& r);
    static std::vector<uint8_t> payload(const gdb::Command& r);
    static std::vector<uint8_t> payload(const gdb::Event& r);
    static std::vector<uint8_t> payload(const gdb::TrainingBuild& r);
    static std::vector<uint8_t> payload(const gdb::TechTree& r);
    static std::vector<uint8_t> payload(const gdb::NamedWords& r);
    static std::vector<uint8_t> payload(const gdb::Research& r);
    static std::vector<uint8_t> payload(const gdb::UnitEffect& r);
    static std::vector<uint8_t> payload(const gdb::Effect& r);

    GameDbWriter& weapon(const gdb::Weapon& r) { return record(gdb::WEAPON, payload(r)); }
    GameDbWriter& specials(const gdb::Specials& r) { return record(gdb::SPECIALS, payload(r)); }
    GameDbWriter& buildStats(const gdb::BuildStats& r) { return record(gdb::BUILD_STATS, payload(r)); }
    GameDbWriter& movement(const gdb::Movement& r) { return record(gdb::MOVEMENT, payload(r)); }
    GameDbWriter& gfx(const gdb::Gfx& r) { return record(gdb::GFX, payload(r)); }
    GameDbWriter& unit(const gdb::Unit& r) { return record(gdb::UNIT, payload(r)); }
    GameDbWriter& selectionCapability(const gdb::NamedValue& r) { return record(gdb::SELECTION_CAPABILITY, payload(r)); }
    GameDbWriter& category(const gdb::Category& r) { return record(gdb::CATEGORY, payload(r)); }
    GameDbWriter& command(const gdb::Command& r) { return record(gdb::COMMAND, payload(r)); }
    GameDbWriter& event(const gdb::Event& r) { return record(gdb::EVENT, payload(r)); }
    GameDbWriter& cursor(const gdb::NamedValue& r) { return record(gdb::CURSOR, payload(r)); }
    GameDbWriter& trainingBuild(const gdb::TrainingBuild& r) { return record(gdb::TRAINING_BUILD, payload(r)); }
    GameDbWriter& techTree(const gdb::TechTree& r) { return record(gdb::TECH_TREE, payload(r)); }
    GameDbWriter& race(const gdb::NamedWords& r) { return record(gdb::RACE, payload(r)); }
    GameDbWriter& changeRace(int16_t a, int16_t b);
    GameDbWriter& buff(const gdb::NamedWords& r) { return record(gdb::BUFF, payload(r)); }
    GameDbWriter& research(const gdb::Research& r) { return record(gdb::RESEARCH, payload(r)); }
    GameDbWriter& unitEffect(const gdb::UnitEffect& r) { return record(gdb::UNIT_EFFECT, payload(r)); }
    GameDbWriter& effect(const gdb::Effect& r) { return record(gdb::EFFECT, payload(r)); }

    // Any code with any payload; the size field is the payload's length.
    GameDbWriter& record(int16_t code, const std::vector<uint8_t>& payload);
    // A frame whose size field says what the caller wants, followed by the given bytes.
    GameDbWriter& rawFrame(int16_t code, int16_t sizeField, const std::vector<uint8_t>& bytes);

    int count() const { return m_count; }
    // countOverride >= -32768 writes that count instead of the real one.
    std::vector<uint8_t> build(int countOverride = INT32_MIN) const;

private:
    std::vector<uint8_t> m_records;
    int m_count = 0;
};

} // namespace kvwriters
