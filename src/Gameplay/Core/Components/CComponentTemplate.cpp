/*
 * Reads a component record field by field, in the order its type's layout gives, and keeps the
 * values for access by field index. Generate is the way in from a stream: it refuses a type
 * without a layout and drops a record that Read could not complete. Numbers share one 32-bit slot
 * per field, so the accessor used must match the field's type in the layout.
 */
#include "Gameplay/Core/Components/CComponentTemplate.h"

#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Quarn/Io/CMemoryStream.h"

#include <cstring>

namespace {

// Six four-byte floats and two one-byte flags: 26 bytes.
const int COVER_POINT_BYTES = 6 * 4 + 2;

uint32_t readColour(CMemoryStream& stream) {
    // Stored red, green, blue, alpha; held as the engine's colours are.
    const uint32_t r = uint8_t(stream.ReadChar());
    const uint32_t g = uint8_t(stream.ReadChar());
    const uint32_t b = uint8_t(stream.ReadChar());
    const uint32_t a = uint8_t(stream.ReadChar());
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace

CComponentTemplate::CComponentTemplate(int type) : m_type(type) {
    const SComponentLayout* layout = GetComponentLayout(type);
    // An unknown type gets no fields, so its getters give zero or empty text.
    m_fields.resize(layout ? size_t(layout->fieldCount) : 0);
}

std::unique_ptr<CComponentTemplate> CComponentTemplate::Generate(int type, CMemoryStream& stream) {
    if (!GetComponentLayout(type))
        return nullptr;
    std::unique_ptr<CComponentTemplate> created(new CComponentTemplate(type));
    if (!created->Read(stream))
        return nullptr;
    return created;
}

bool CComponentTemplate::Read(CMemoryStream& stream) {
    const SComponentLayout& layout = *GetComponentLayout(m_type);
    for (int i = 0; i < layout.fieldCount; ++i) {
        SValue& value = m_fields[size_t(i)];
        switch (layout.fields[i]) {
        case ECF_I32:
        case ECF_F32:
            // A float is kept as its raw bits, which GetFloat turns back: 1.0 is held as
            // 0x3F800000.
            value.number = stream.ReadInt();
            break;
        case ECF_BOOL:
            value.number = stream.ReadChar() != 0;
            break;
        case ECF_COLOUR:
            value.number = int32_t(readColour(stream));
            break;
        case ECF_STRING: {
            quarn::core::stringc text;
            stream.ReadString(text);
            value.text.assign(text.c_str(), text.size());
            break;
        }
        case ECF_COVER_LIST: {
            const int32_t count = stream.ReadInt();
            value.number = count;
            if (count <= 0)
                break;
            // The count comes from the file: it may claim no more points
            // than the bytes left can hold.
            if (count > stream.GetRemaining() / COVER_POINT_BYTES) {
                // With 100 bytes left at most 3 points fit, so a count of 4 ends up here, before
                // any memory is reserved. Reading at the very end makes the stream itself report
                // the failure too.
                stream.SetPosition(stream.GetSize());
                stream.ReadChar();
                return false;
            }
            m_cover.resize(size_t(count));
            for (SCoverPoint& point : m_cover) {
                for (float& f : point.values)
                    f = stream.ReadFloat();
                for (bool& flag : point.flags)
                    flag = stream.ReadChar() != 0;
            }
            break;
        }
        case E_COMPONENT_FIELD_COUNT:
            break;
        }
    }
    // Errors are checked once, after all fields, so a short stream is only noticed here.
    return !stream.HasError();
}

int32_t CComponentTemplate::GetInt(int field) const {
    if (field < 0 || field >= int(m_fields.size()))
        return 0;
    return m_fields[size_t(field)].number;
}

float CComponentTemplate::GetFloat(int field) const {
    // An index out of range gives zero bits, hence 0.0.
    const int32_t bits = GetInt(field);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

const std::string& CComponentTemplate::GetString(int field) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string s_empty;
    if (field < 0 || field >= int(m_fields.size()))
        return s_empty;
    return m_fields[size_t(field)].text;
}

// An index outside the layout is ignored; setters never add fields.
void CComponentTemplate::SetInt(int field, int32_t value) {
    if (field >= 0 && field < int(m_fields.size()))
        m_fields[size_t(field)].number = value;
}

void CComponentTemplate::SetFloat(int field, float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    SetInt(field, bits);
}

void CComponentTemplate::SetString(int field, const std::string& text) {
    if (field >= 0 && field < int(m_fields.size()))
        m_fields[size_t(field)].text = text;
}
