#pragma once

#include "Gameplay/Core/Components/IComponentBase.h"

#include "quarn/core/SColor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMemoryStream;

// A cover point of a cover record: six floats and two flags, carried only.
struct SCoverPoint {
    float values[6];
    bool flags[2];
};

// One component record of any type, its fields in the order of the type's
// layout (ComponentLayouts.h). Numbers, flags and colours are kept as read
// (a colour as 0xAARRGGBB), strings as owned text. Fields the system does
// not interpret are kept too.
class CComponentTemplate : public IComponentBase {
public:
    // A record of the type with every number zero and every string empty.
    explicit CComponentTemplate(int type);

    // Makes the template of the type and reads its record from the stream's
    // position. Null, reading nothing, for an unknown type; null with the
    // stream's error set for a record that runs past the stream's end (a
    // cover count larger than the bytes left counts as that). The stream
    // must be free of errors. Records carry no length, so the caller must
    // know the type.
    static std::unique_ptr<CComponentTemplate> Generate(int type, CMemoryStream& stream);

    int GetType() const override { return m_type; }
    int GetFieldCount() const { return int(m_fields.size()); }

    // Out-of-range fields read as 0 or empty; the field kinds are the
    // layout's (a float read as an int gives its bits).
    int32_t GetInt(int field) const;
    float GetFloat(int field) const;
    bool GetBool(int field) const { return GetInt(field) != 0; }
    uint32_t GetColour(int field) const { return uint32_t(GetInt(field)); }
    // The colour as the engine holds one.
    quarn::video::SColor GetSColor(int field) const {
        const uint32_t argb = GetColour(field);
        return quarn::video::SColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
    }
    const std::string& GetString(int field) const;
    const std::vector<SCoverPoint>& GetCoverPoints() const { return m_cover; }

    // For records the game makes itself (a spawned entity's base); writes
    // to fields outside the layout are ignored.
    void SetInt(int field, int32_t value);
    void SetFloat(int field, float value);
    void SetBool(int field, bool value) { SetInt(field, value ? 1 : 0); }
    void SetString(int field, const std::string& text);

private:
    struct SValue {
        int32_t number = 0;
        std::string text;
    };
    bool Read(CMemoryStream& stream);

    int m_type;
    std::vector<SValue> m_fields;
    std::vector<SCoverPoint> m_cover;
};

// The name the record readers elsewhere use for the reader above.
inline std::unique_ptr<CComponentTemplate> GenerateComponentTemplate(int type, CMemoryStream& stream) {
    return CComponentTemplate::Generate(type, stream);
}
