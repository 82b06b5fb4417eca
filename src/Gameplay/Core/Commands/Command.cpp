/*
 * Holds the state that gameplay commands share and turns it into a byte record and back. Writing
 * checks that every field fits, computes the full size, then emits the header, the entity block
 * and the parameter block in that order. Reading goes the other way: the size field is checked
 * against the buffer first, the blocks are parsed within that size, and the plain fields are
 * assigned last. Both directions depend on the same short or long header choice, because the size
 * field's own width shifts what follows it.
 */
#include "Gameplay/Core/Commands/Command.h"

#include "Gameplay/Core/Commands/WireBytes.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"

#include "Application/Log/CGameLog.h"

#include <utility>

int64_t Command::s_seq = 0;

namespace {

// Indexed by the E_RECORD value, so the rows must keep the enum's order; the assert below catches
// a wrong count but not two swapped rows.
const char* const s_recordNames[] = {
    "read",                   // RECORD_READ
    "too short for a size",   // RECORD_TOO_SHORT
    "truncated",              // RECORD_TRUNCATED
    "bad size",               // RECORD_BAD_SIZE
    "bad entity block",       // RECORD_BAD_ENTITIES
    "bad parameter block",    // RECORD_BAD_PARAMETERS
    "unknown template index", // RECORD_UNKNOWN_TEMPLATE
};
static_assert(sizeof(s_recordNames) / sizeof(s_recordNames[0]) == Command::E_RECORD_COUNT, "one name per result");

// The size counts its own field, so the choice is made on the short total: a body of 116 gives 127
// and stays short, while 117 would give 128 and becomes 12 + 117 = 129.
unsigned int HeaderSize(unsigned int bodySize) {
    return Command::HEADER_SHORT + bodySize <= Command::SHORT_FORM_MAX ? Command::HEADER_SHORT
                                                                       : Command::HEADER_LONG;
}

bool ListFits(const EntityList& list) { return list.Size() <= EntityList::MAX_IDS; }

} // namespace

const char* Command::GetRecordName(E_RECORD result) {
    return result >= 0 && result < E_RECORD_COUNT ? s_recordNames[result] : "unknown";
}

Command::Command() : m_player(0), m_time(0), m_flags(0), m_index(0), m_seq(s_seq++) {}

Command::Command(const Command& other)
    : m_params(other.m_params),
      m_entities(other.m_entities),
      m_player(other.m_player),
      m_time(other.m_time),
      m_flags(other.m_flags),
      m_index(other.m_index),
      m_seq(s_seq++) {}

Command::~Command() {}

void Command::ExecuteAt(quarn::u32 time) {
    m_time = time;
    Execute();
}

Command& Command::Reset() {
    m_entities.Clear();
    m_player = 0;
    m_params.Reset();
    return *this;
}

bool Command::IsEnabled(const Game& game) const {
    const CGameDatabase* database = game.GetDatabase();
    const SCommandTemplate* commandTemplate =
        database ? database->Commands().GetCommandTemplate(m_index) : nullptr;
    if (!commandTemplate)
        return false;
    // A negative enabledIndex answers before the player lookup, so such a command is enabled
    // whatever the player id.
    if (commandTemplate->enabledIndex < 0)
        return true;
    const GamePlayer* player = game.GetPlayerById(m_player, true);
    return player && player->IsCommandEnabled(*commandTemplate);
}

ManagedPtr<Entity> Command::FindEntityById(const Game& game, int id) {
    return game.m_entityManager ? game.m_entityManager->FindEntity(id) : ManagedPtr<Entity>();
}

unsigned int Command::compute_serialize_size() const {
    // The null buffer with length 0 only asks the entity list for its block size.
    const unsigned int body = m_entities.serialize(nullptr, 0, false) + m_params.compute_serialize_size();
    return HeaderSize(body) + body;
}

bool Command::IsRepresentable() const {
    if (m_index < 0 || m_index > MAX_BYTE_FIELD || m_player < 0 || m_player > MAX_BYTE_FIELD)
        return false;
    if (!ListFits(m_entities) || m_params.GetParamCount() > MAX_BYTE_FIELD)
        return false;
    for (int i = 0; i < m_params.GetParamCount(); ++i) {
        const EntityList* list = m_params.EntityListValue(i);
        if (list && !ListFits(*list))
            return false;
    }
    return compute_serialize_size() <= MAX_RECORD;
}

unsigned int Command::serialize(void* buffer, unsigned int length, quarn::u32 extraFlags) const {
    // This must come before the narrowing casts below: a template index of 256 would otherwise be
    // written as byte 0, another template.
    if (!IsRepresentable()) {
        CGameLog::error("Command %s (template %d, player %d) cannot be written: a field is beyond the record's limits",
                        GetName(), m_index, m_player);
        return 0;
    }
    const unsigned int size = compute_serialize_size();
    if (size > length) {
        if (buffer)
            CGameLog::error("Command %s of %u bytes does not fit the %u bytes given", GetName(), size, length);
        // A result above the length tells the caller that nothing was written and how much room is
        // needed.
        return size;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    out[0] = (unsigned char)m_index;
    WireBytes::PutU32(out + 1, m_time);
    unsigned int at = 5;
    if (size <= SHORT_FORM_MAX) {
        out[at++] = (unsigned char)size;
    } else {
        // The top bit marks the long form: a size of 300 (0x12C) is written as 0x81, 0x2C.
        // MAX_RECORD keeps the high part within the seven bits left.
        out[at++] = (unsigned char)(0x80 | (size >> 8));
        out[at++] = (unsigned char)(size & 0xFF);
    }
    // The extra flags go into the record only; m_flags keeps its value.
    WireBytes::PutU32(out + at, m_flags | extraFlags);
    at += 4;
    out[at++] = (unsigned char)m_player;
    at += m_entities.serialize(out + at, size - at, false);
    m_params.serialize(out + at, size - at);
    return size;
}

unsigned int Command::ReadRecordSize(const unsigned char* header) {
    if (header[5] & 0x80)
        return (((unsigned int)header[5] << 8) | header[6]) & 0x7FFF;
    return header[5];
}

Command::E_RECORD Command::deserialize(const Game& game, const void* buffer, unsigned int length,
                                       unsigned int& size) {
    size = 0;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    if (!in || length < SIZE_PEEK)
        return RECORD_TOO_SHORT;
    size = ReadRecordSize(in);
    if (length < size)
        return RECORD_TRUNCATED;
    // The flags and the player are the last five header bytes in both forms, so they are addressed
    // back from the header's end: offsets 6 and 10 when short, 7 and 11 when long.
    const unsigned int header = (in[5] & 0x80) ? HEADER_LONG : HEADER_SHORT;
    // A header and the count of an entity block at least.
    if (size < header + 2)
        return RECORD_BAD_SIZE;
    const quarn::u32 time = WireBytes::GetU32(in + 1);
    const quarn::u32 flags = WireBytes::GetU32(in + header - 5);
    const int player = in[header - 1];

    // The blocks read only inside the record; nothing is kept until both are good.
    EntityList entities;
    const int entityBytes = entities.deserialize(game, player, in + header, size - header);
    if (entityBytes <= 0)
        return RECORD_BAD_ENTITIES;
    const unsigned int paramsAt = header + (unsigned int)entityBytes;
    // With a template, at least one byte must follow the entity block; without one the record may
    // end there.
    if (m_params.GetTemplate() && paramsAt >= size)
        return RECORD_BAD_PARAMETERS;
    if (m_params.deserialize(game, player, in + paramsAt, size - paramsAt) < 0)
        return RECORD_BAD_PARAMETERS;

    m_time = time;
    m_flags = flags;
    m_player = player;
    m_entities = std::move(entities);
    return RECORD_READ;
}
