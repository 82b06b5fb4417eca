#pragma once

#include "Gameplay/Core/Entities/EntityList.h"

#include "quarn/core/vector3d.h"

#include <cstdint>
#include <vector>

class Game;
struct SCommandTemplate;

// The typed parameters of one command, laid out from its template: one slot
// per parameter in the template's order, then the result slot when the
// template declares a result type. Effects read the slots by position; the
// wire form carries the parameter slots, never the result.
//
// The accessors are checked: a position outside the list or a slot of
// another storage gives null. Templates come from the game database, so an
// effect that expects a position where the data declares an int must not
// read the wrong storage.
class CommandParamList {
public:
    // How a slot of a type code is stored (codes not named here are ints).
    enum E_STORAGE { STORAGE_INT, STORAGE_FLOAT, STORAGE_BOOL, STORAGE_ENTITY_LIST, STORAGE_POSITION };

    // One value slot; the member that is live follows the type code.
    struct Data {
        uint8_t type = 0;
        int32_t intValue = 0;
        float floatValue = 0.f;
        bool boolValue = false;
        quarn::core::vector3df position;
        EntityList list;
    };

    static E_STORAGE GetStorage(uint8_t type);

    // Sets the template, one slot per parameter with the template's default
    // and, unless the result type is NONE, an empty result slot.
    void Init(const SCommandTemplate* commandTemplate);
    // Every parameter slot back to the template's default; the result stays.
    void Reset();
    // The parameter at the position back to the template's default; nothing
    // for a position that names no parameter (the result included).
    void ResetParam(int index);

    const SCommandTemplate* GetTemplate() const { return m_template; }
    int GetSlotCount() const { return (int)m_data.size(); }
    // Parameters only, without the result slot.
    int GetParamCount() const;
    bool HasResult() const;

    // Position -1 names the last slot (the result, when there is one).
    int32_t* IntValue(int index);
    const int32_t* IntValue(int index) const;
    float* FloatValue(int index);
    const float* FloatValue(int index) const;
    bool* BooleanValue(int index);
    const bool* BooleanValue(int index) const;
    EntityList* EntityListValue(int index);
    const EntityList* EntityListValue(int index) const;
    quarn::core::vector3df* PositionValue(int index);
    const quarn::core::vector3df* PositionValue(int index) const;
    const Data* GetSlot(int index) const;

    // The first parameter of the code, -1 when none (the result is not searched).
    int FindParamByType(uint8_t type) const;

    // The parameter block of the wire form: the count byte, then each
    // parameter slot by its storage (entity lists as entity blocks, positions
    // as three floats, booleans as one byte, the rest as 4 bytes), all
    // little-endian. A list without a template has no block (size 0).
    unsigned int compute_serialize_size() const;
    // Writes the block and returns its size; nothing is written when the
    // buffer is null or smaller than the block.
    unsigned int serialize(void* buffer, unsigned int length) const;
    // Reads a block written for the same template and returns the bytes it
    // took; -1 (the list unchanged, a log line) when the block is shorter
    // than its slots, its count disagrees with the template or an entity
    // block inside it is refused. The player is the issuing one, for an
    // entity list sent as its current selection.
    int deserialize(const Game& game, int playerId, const void* buffer, unsigned int length);

private:
    Data* slotOf(int index, E_STORAGE storage);
    const Data* slotOf(int index, E_STORAGE storage) const;
    static void SetDefault(Data& slot, const SCommandTemplate& commandTemplate, int index);

    std::vector<Data> m_data;
    const SCommandTemplate* m_template = nullptr;
};
