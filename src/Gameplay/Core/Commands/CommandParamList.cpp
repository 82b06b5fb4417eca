/*
 * Lays out a command's values from its database template, gives checked pointers to them, and
 * packs the parameters into a wire block or reads them back. Init sizes the slots and keeps the
 * template pointer; resets, counting and the wire form read that template later, so it must
 * outlive them. GetStorage maps type codes to storages, and the getters, the size functions,
 * serialize and deserialize all go by it. The block holds no type codes: writer and reader agree
 * only by walking the same template's slots in the same order.
 */
#include "Gameplay/Core/Commands/CommandParamList.h"

#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Commands/WireBytes.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

#include "Application/Log/CGameLog.h"

namespace {

// The fixed sizes must equal what serialize writes for the storage, since the block is measured
// with them first. A list is asked for its own size through a null buffer.
unsigned int StorageSize(const CommandParamList::Data& slot) {
    switch (CommandParamList::GetStorage(slot.type)) {
    case CommandParamList::STORAGE_ENTITY_LIST:
        return slot.list.serialize(nullptr, 0, false);
    case CommandParamList::STORAGE_POSITION:
        return 12;
    case CommandParamList::STORAGE_BOOL:
        return 1;
    default:
        return 4;
    }
}

// The fixed size a slot of the type takes on the wire; an entity list takes
// at least its count.
unsigned int MinimumSize(uint8_t type) {
    // Two bytes for a list only prove that its count can be read; the list's own deserialize gets
    // the remaining length for the rest.
    switch (CommandParamList::GetStorage(type)) {
    case CommandParamList::STORAGE_ENTITY_LIST:
        return 2;
    case CommandParamList::STORAGE_POSITION:
        return 12;
    case CommandParamList::STORAGE_BOOL:
        return 1;
    default:
        return 4;
    }
}

} // namespace

CommandParamList::E_STORAGE CommandParamList::GetStorage(uint8_t type) {
    switch (type) {
    case CommandParamType::ENTITY_LIST:
        return STORAGE_ENTITY_LIST;
    case CommandParamType::POSITION:
        return STORAGE_POSITION;
    case CommandParamType::FLOAT:
        return STORAGE_FLOAT;
    case CommandParamType::BOOLEAN:
        return STORAGE_BOOL;
    default:
        return STORAGE_INT;
    }
}

// Replaces the whole slot, so a list or position left from the last use is emptied too. The type
// is saved first because the fresh slot would set it to 0.
void CommandParamList::SetDefault(Data& slot, const SCommandTemplate& commandTemplate, int index) {
    const uint8_t type = slot.type;
    slot = Data();
    slot.type = type;
    // A template may hold fewer defaults than parameters; the slots past them keep their zero
    // values.
    if ((size_t)index >= commandTemplate.defaults.size())
        return;
    const SCommandParamDefault& value = commandTemplate.defaults[(size_t)index];
    switch (CommandParamType::GetDefaultForm(type)) {
    case CommandParamType::DEFAULT_INT:
        slot.intValue = value.intValue;
        break;
    case CommandParamType::DEFAULT_FLOAT:
        slot.floatValue = value.floatValue;
        break;
    case CommandParamType::DEFAULT_BYTE:
        slot.boolValue = value.byteValue != 0;
        break;
    case CommandParamType::DEFAULT_NONE:
        break;
    }
}

void CommandParamList::Init(const SCommandTemplate* commandTemplate) {
    m_template = commandTemplate;
    // Emptied first so that resize builds every slot anew instead of keeping old values.
    m_data.clear();
    if (!commandTemplate)
        return;
    const SCommandTemplate::ParamTypes& types = commandTemplate->paramTypes;
    // Three parameter types and a result type give four slots: 0 to 2 are the parameters, 3 is the
    // result.
    m_data.resize(types.size() + (commandTemplate->resultType != CommandParamType::NONE ? 1 : 0));
    for (size_t i = 0; i < types.size(); ++i) {
        m_data[i].type = types[i];
        SetDefault(m_data[i], *commandTemplate, (int)i);
    }
    // The result gets its type only; the defaults are indexed by parameter and have no entry for
    // it.
    if (HasResult())
        m_data.back().type = commandTemplate->resultType;
}

void CommandParamList::Reset() {
    if (!m_template)
        return;
    const int count = GetParamCount();
    for (int i = 0; i < count; ++i)
        SetDefault(m_data[(size_t)i], *m_template, i);
}

void CommandParamList::ResetParam(int index) {
    if (m_template && index >= 0 && index < GetParamCount())
        SetDefault(m_data[(size_t)index], *m_template, index);
}

// Without a template there are no slots and no result, so this gives 0.
int CommandParamList::GetParamCount() const { return (int)m_data.size() - (HasResult() ? 1 : 0); }

bool CommandParamList::HasResult() const { return m_template && m_template->resultType != CommandParamType::NONE; }

const CommandParamList::Data* CommandParamList::GetSlot(int index) const {
    // In an empty list this leaves -1, which the range check below turns into null. Without a
    // result slot, -1 names the last parameter.
    if (index == -1)
        index = (int)m_data.size() - 1;
    return index >= 0 && index < (int)m_data.size() ? &m_data[(size_t)index] : nullptr;
}

// Compares storages, not type codes, so an ENTITY or COOLDOWN slot answers to IntValue. The
// pointer leads into m_data: Init and a successful deserialize replace those slots, so it must not
// be kept across either.
const CommandParamList::Data* CommandParamList::slotOf(int index, E_STORAGE storage) const {
    const Data* slot = GetSlot(index);
    return slot && GetStorage(slot->type) == storage ? slot : nullptr;
}

CommandParamList::Data* CommandParamList::slotOf(int index, E_STORAGE storage) {
    return const_cast<Data*>(static_cast<const CommandParamList*>(this)->slotOf(index, storage));
}

namespace {

// A slot's value of the storage a getter asked for; null for no such slot.
template <typename Slot, typename Value>
auto CommandParamListValue(Slot* slot, Value CommandParamList::Data::*member) -> decltype(&(slot->*member)) {
    // A const slot yields a pointer to a const value, which lets one helper serve both overloads
    // of each getter.
    return slot ? &(slot->*member) : nullptr;
}

} // namespace

int32_t* CommandParamList::IntValue(int index) {
    return CommandParamListValue(slotOf(index, STORAGE_INT), &Data::intValue);
}
const int32_t* CommandParamList::IntValue(int index) const {
    return CommandParamListValue(slotOf(index, STORAGE_INT), &Data::intValue);
}
float* CommandParamList::FloatValue(int index) {
    return CommandParamListValue(slotOf(index, STORAGE_FLOAT), &Data::floatValue);
}
const float* CommandParamList::FloatValue(int index) const {
    return CommandParamListValue(slotOf(index, STORAGE_FLOAT), &Data::floatValue);
}
bool* CommandParamList::BooleanValue(int index) {
    return CommandParamListValue(slotOf(index, STORAGE_BOOL), &Data::boolValue);
}
const bool* CommandParamList::BooleanValue(int index) const {
    return CommandParamListValue(slotOf(index, STORAGE_BOOL), &Data::boolValue);
}
EntityList* CommandParamList::EntityListValue(int index) {
    return CommandParamListValue(slotOf(index, STORAGE_ENTITY_LIST), &Data::list);
}
const EntityList* CommandParamList::EntityListValue(int index) const {
    return CommandParamListValue(slotOf(index, STORAGE_ENTITY_LIST), &Data::list);
}
quarn::core::vector3df* CommandParamList::PositionValue(int index) {
    return CommandParamListValue(slotOf(index, STORAGE_POSITION), &Data::position);
}
const quarn::core::vector3df* CommandParamList::PositionValue(int index) const {
    return CommandParamListValue(slotOf(index, STORAGE_POSITION), &Data::position);
}

int CommandParamList::FindParamByType(uint8_t type) const {
    const int count = GetParamCount();
    // The exact code must match here, unlike in the getters: a search for INTEGER passes over an
    // INTEGER_B slot.
    for (int i = 0; i < count; ++i)
        if (m_data[(size_t)i].type == type)
            return i;
    return -1;
}

unsigned int CommandParamList::compute_serialize_size() const {
    if (!m_template)
        return 0;
    // Starts with the count byte. An int, a position and a boolean make 1 + 4 + 12 + 1 = 18 bytes.
    unsigned int size = 1;
    const int count = GetParamCount();
    for (int i = 0; i < count; ++i)
        size += StorageSize(m_data[(size_t)i]);
    return size;
}

unsigned int CommandParamList::serialize(void* buffer, unsigned int length) const {
    const unsigned int size = compute_serialize_size();
    // The size comes back even when nothing was written, so a caller must compare it with its
    // buffer length to tell the two apart.
    if (!buffer || size == 0 || length < size)
        return size;
    unsigned char* const start = static_cast<unsigned char*>(buffer);
    unsigned char* out = start;
    const int count = GetParamCount();
    *out++ = (unsigned char)(count & 0xFF);
    for (int i = 0; i < count; ++i) {
        const Data& slot = m_data[(size_t)i];
        switch (GetStorage(slot.type)) {
        case STORAGE_ENTITY_LIST:
            // The list may use only what is left of the block, and gets the same last argument as
            // in StorageSize so that both calls measure the same form.
            out += slot.list.serialize(out, size - (unsigned int)(out - start), false);
            break;
        case STORAGE_POSITION:
            WireBytes::PutFloat(out, slot.position.X);
            WireBytes::PutFloat(out + 4, slot.position.Y);
            WireBytes::PutFloat(out + 8, slot.position.Z);
            out += 12;
            break;
        case STORAGE_BOOL:
            *out++ = slot.boolValue ? 1 : 0;
            break;
        case STORAGE_FLOAT:
            WireBytes::PutFloat(out, slot.floatValue);
            out += 4;
            break;
        case STORAGE_INT:
            WireBytes::PutU32(out, (uint32_t)slot.intValue);
            out += 4;
            break;
        }
    }
    return size;
}

int CommandParamList::deserialize(const Game& game, int playerId, const void* buffer, unsigned int length) {
    // Not an error: a list without a template writes no block, so there is nothing to take.
    if (!m_template)
        return 0;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    const int count = GetParamCount();
    if (!in || length < 1) {
        CGameLog::error("Command parameters refused: no count byte");
        return -1;
    }
    // Only the low byte of the count is sent, so only that is compared.
    if (in[0] != (unsigned char)(count & 0xFF)) {
        CGameLog::error("Command parameters refused: %u parameters sent, the template has %d", in[0], count);
        return -1;
    }
    // Read into a copy, so that a refused block leaves the list as it was.
    std::vector<Data> read(m_data);
    unsigned int at = 1;
    for (int i = 0; i < count; ++i) {
        Data& slot = read[(size_t)i];
        const unsigned int need = MinimumSize(slot.type);
        // Subtracting avoids the overflow that at + need could have, as long as at stays within
        // length. With 10 bytes given and at at 5, a position is refused because 5 is less than
        // 12.
        if (length - at < need) {
            CGameLog::error("Command parameters refused: parameter %d runs past the %u bytes given", i, length);
            return -1;
        }
        const unsigned char* field = in + at;
        switch (GetStorage(slot.type)) {
        case STORAGE_ENTITY_LIST: {
            const int taken = slot.list.deserialize(game, playerId, field, length - at);
            // Zero is refused as well: a list block takes at least its count, and the next slot
            // would otherwise start on the same bytes.
            if (taken <= 0) {
                CGameLog::error("Command parameters refused: entity list of parameter %d", i);
                return -1;
            }
            // The list moves on by what it really took; continue skips the fixed step below the
            // switch.
            at += (unsigned int)taken;
            continue;
        }
        case STORAGE_POSITION:
            // Coordinates are not tested for being finite here; CommandRules::TakeFinitePoint does
            // that when an effect takes the point.
            slot.position.set(WireBytes::GetFloat(field), WireBytes::GetFloat(field + 4),
                              WireBytes::GetFloat(field + 8));
            break;
        case STORAGE_BOOL:
            slot.boolValue = field[0] != 0;
            break;
        case STORAGE_FLOAT:
            slot.floatValue = WireBytes::GetFloat(field);
            break;
        case STORAGE_INT:
            slot.intValue = (int32_t)WireBytes::GetU32(field);
            break;
        }
        at += need;
    }
    // Reached only once every slot has been read. The result slot keeps its value, since the copy
    // included it, and bytes beyond the last slot are left to the caller.
    m_data.swap(read);
    return (int)at;
}
