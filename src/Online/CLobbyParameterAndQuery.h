#pragma once

// Up to ten typed lobby parameters, used as the values that describe a room
// or as the conditions of a room search, packed into the raw bytes that the
// lobby requests carry: a count byte, then per filled slot in index order
// [index, type or compare code, 16-bit big-endian length, the text]. How
// many parameters exist and each one's type code come from "oconf.bar"
// ("GAME_PARAM_COUNT", then "GAME_PARAM_TYPE" as "1|2|...").

#include <cstdint>
#include <string>
#include <vector>

class CLobbyParameterAndQuery {
public:
    static constexpr int MAX_PARAMETERS = 10;

    // Reads the configuration file; a missing file gives no parameters.
    CLobbyParameterAndQuery();
    // The count and type codes as given (tests and callers that know them).
    CLobbyParameterAndQuery(int count, const std::vector<uint8_t>& types);
    virtual ~CLobbyParameterAndQuery() = default;

    // Ignored for an index outside 0..count-1 or a null text.
    virtual void SetParameterValue(int index, const char* text);
    virtual void AddQueryCondition(int index, uint8_t compareOpt, const char* text);
    // The packed set; false (and nothing) when no slot holds an entry.
    virtual bool PackParameter(std::vector<uint8_t>& packed) const;

    int GetCount() const { return m_count; }
    uint8_t GetType(int index) const { return index >= 0 && index < MAX_PARAMETERS ? m_types[index] : 0; }

private:
    void SetEntry(int index, uint8_t code, const char* text);
    void ReadConfigLine(const std::string& key, const std::string& value);

    int m_count = 0;
    uint8_t m_types[MAX_PARAMETERS] = {};
    std::vector<std::vector<uint8_t>> m_entries;
};
