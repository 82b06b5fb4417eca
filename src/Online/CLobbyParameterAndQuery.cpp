/*
 * Keeps one ready-packed entry per parameter slot and joins the filled ones on request. The count
 * fixes the number of slots at construction, and both setters go through SetEntry, differing only
 * in the code byte. Setting a slot again replaces its entry.
 */
#include "Online/CLobbyParameterAndQuery.h"

#include "Online/KestrelApi.h"
#include "Online/OnlineConfigLines.h"

#include <algorithm>
#include <cstring>

CLobbyParameterAndQuery::CLobbyParameterAndQuery() {
    if (!OnlineConfigLines::Read([this](const std::string& key, const std::string& value) {
            ReadConfigLine(key, value);
        }))
        KS_DEBUG_OUT("[CLobbyParameterAndQuery] not found \n");
    // Sized after the configuration is read, since the count comes from there.
    m_entries.resize(static_cast<size_t>(m_count));
}

CLobbyParameterAndQuery::CLobbyParameterAndQuery(int count, const std::vector<uint8_t>& types)
    : m_count(std::clamp(count, 0, MAX_PARAMETERS)) {
    for (int i = 0; i < m_count && i < static_cast<int>(types.size()); ++i)
        m_types[i] = types[static_cast<size_t>(i)];
    m_entries.resize(static_cast<size_t>(m_count));
}

void CLobbyParameterAndQuery::ReadConfigLine(const std::string& key, const std::string& value) {
    if (key == "GAME_PARAM_COUNT") {
        // The clamp keeps every index below the size of m_types.
        m_count = std::clamp(KS_API_ATOI(value.c_str()), 0, MAX_PARAMETERS);
    } else if (key == "GAME_PARAM_TYPE") {
        // Codes beyond the count read so far are ignored.
        for (int i = 0; i < m_count; ++i) {
            char field[16] = {};
            KS_API_PARSE_DATA(value.c_str(), field, sizeof field, i, '|');
            m_types[i] = static_cast<uint8_t>(KS_API_ATOI(field));
        }
    }
}

void CLobbyParameterAndQuery::SetEntry(int index, uint8_t code, const char* text) {
    if (index < 0 || index >= m_count || !text)
        return;
    // The length field has 16 bits, so longer text is cut at 65535 bytes.
    const size_t length = std::min<size_t>(std::strlen(text), 0xFFFF);
    std::vector<uint8_t>& entry = m_entries[static_cast<size_t>(index)];
    // Index 2, code 1 and "abc" give 2, 1, 0, 3, then the three letters. A length of 300 is
    // written as 1, 44.
    entry.assign({static_cast<uint8_t>(index), code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    entry.insert(entry.end(), text, text + length);
}

void CLobbyParameterAndQuery::SetParameterValue(int index, const char* text) {
    SetEntry(index, GetType(index), text);
}

void CLobbyParameterAndQuery::AddQueryCondition(int index, uint8_t compareOpt, const char* text) {
    SetEntry(index, compareOpt, text);
}

bool CLobbyParameterAndQuery::PackParameter(std::vector<uint8_t>& packed) const {
    // Byte 0 is the entry count, raised as filled slots are appended. An empty text still counts,
    // because its entry holds the four leading bytes.
    packed.assign(1, 0);
    for (const std::vector<uint8_t>& entry : m_entries) {
        if (entry.empty())
            continue;
        ++packed[0];
        packed.insert(packed.end(), entry.begin(), entry.end());
    }
    if (packed[0] == 0) {
        packed.clear();
        return false;
    }
    return true;
}
