/*
 * Implements a fixed-length number list that can be read or written as many compound types. The
 * mode chosen at construction decides whether the integer or the float vector is in use; the other
 * one stays empty. Most getters build their result from floatAt and intAt, which convert to the
 * wanted type and give 0 past the end. Compound setters lay their components out in a local array
 * and pass it to store, which clears the list before copying what fits. Colours also change scale:
 * 0 to 1 in float lists, 0 to 255 in integer lists.
 */
#include "CNumbersAttribute.h"

#include "AttributeColor.h"
#include "AttributeText.h"

#include <cmath>

namespace quarn {
namespace io {

using attributeText::floatToInt;

namespace {

// A float channel as a byte: times 255, truncated, negative to 0, low 8 bits.
u32 channelByte(f32 channel) {
    // A channel of 0.5 becomes 127.5 and then 127; 2.0 becomes 510, whose low 8 bits are 254.
    const f64 scaled = (f64)channel * 255.0;
    // Written as a negated test so that NaN also ends up as 0.
    if (!(scaled > 0.0))
        return 0;
    // The literal rounds to 2^64 as a double. Casting a value that large to 64 bits is undefined,
    // so it has to be caught before the cast below.
    if (scaled >= 18446744073709551615.0)
        return 0xff;
    return (u32)((u64)scaled & 0xff);
}

} // namespace

CNumbersAttribute::CNumbersAttribute(const c8* name, u32 count, bool isFloat, bool isCreated)
    : IAttribute(name, isCreated), m_count(count), m_isFloat(isFloat) {
    // The vector in use has exactly m_count entries from here on, and the code that indexes it
    // directly relies on that.
    if (m_isFloat)
        m_floats.assign(count, 0.f);
    else
        m_ints.assign(count, 0);
}

// The bounds check lets callers ask for any component without knowing the list's length.
f32 CNumbersAttribute::floatAt(u32 i) const {
    if (i >= m_count)
        return 0.f;
    return m_isFloat ? m_floats[i] : (f32)m_ints[i];
}

s32 CNumbersAttribute::intAt(u32 i) const {
    if (i >= m_count)
        return 0;
    return m_isFloat ? floatToInt(m_floats[i]) : m_ints[i];
}

// Keeps the length and touches only the vector in use.
void CNumbersAttribute::clearNumbers() {
    if (m_isFloat)
        m_floats.assign(m_count, 0.f);
    else
        m_ints.assign(m_count, 0);
}

// Clearing comes first so that entries without a new value become 0: two values stored into a list
// of four leave the last two at 0, and six values lose their last two. The source must not point
// into this list, because it would be zeroed before it is read.
void CNumbersAttribute::store(const f32* values, u32 count) {
    clearNumbers();
    for (u32 i = 0; i < count && i < m_count; ++i) {
        if (m_isFloat)
            m_floats[i] = values[i];
        else
            m_ints[i] = floatToInt(values[i]);
    }
}

// Same clearing and clipping as the float overload, with the conversion in the other direction.
void CNumbersAttribute::store(const s32* values, u32 count) {
    clearNumbers();
    for (u32 i = 0; i < count && i < m_count; ++i) {
        if (m_isFloat)
            m_floats[i] = (f32)values[i];
        else
            m_ints[i] = values[i];
    }
}

// Getters

s32 CNumbersAttribute::getInt() const { return intAt(0); }
f32 CNumbersAttribute::getFloat() const { return floatAt(0); }

// True as soon as one number is nonzero, so an empty list is false.
bool CNumbersAttribute::getBool() const {
    for (u32 i = 0; i < m_count; ++i)
        if (m_isFloat ? m_floats[i] != 0.f : m_ints[i] != 0)
            return true;
    return false;
}

// Integer channels are taken as 0 to 255 and divided in double precision before narrowing: 51
// reads as 0.2. A list with fewer than four numbers gets alpha 0.
video::SColorf CNumbersAttribute::getColorf() const {
    if (m_isFloat)
        return attributeColor::makef(floatAt(0), floatAt(1), floatAt(2), floatAt(3));
    return attributeColor::makef((f32)(intAt(0) / 255.0), (f32)(intAt(1) / 255.0), (f32)(intAt(2) / 255.0),
                                 (f32)(intAt(3) / 255.0));
}

// Goes through the float colour, so integer lists are scaled down and back up here.
video::SColor CNumbersAttribute::getColor() const {
    const video::SColorf c = getColorf();
    return attributeColor::make(channelByte(c.r), channelByte(c.g), channelByte(c.b), channelByte(c.a));
}

// The compound getters below name fixed entries and leave short lists to floatAt and intAt: two
// numbers read as a 3D vector have Z 0.
core::vector2df CNumbersAttribute::getVector2d() const { return core::vector2df(floatAt(0), floatAt(1)); }
core::vector3df CNumbersAttribute::getVector3d() const { return core::vector3df(floatAt(0), floatAt(1), floatAt(2)); }
core::vector4df CNumbersAttribute::getVector4d() const {
    return core::vector4df(floatAt(0), floatAt(1), floatAt(2), floatAt(3));
}
core::vector2di CNumbersAttribute::getVector2di() const { return core::vector2di(intAt(0), intAt(1)); }
core::vector3di CNumbersAttribute::getVector3di() const { return core::vector3di(intAt(0), intAt(1), intAt(2)); }
core::vector4di CNumbersAttribute::getVector4di() const {
    return core::vector4di(intAt(0), intAt(1), intAt(2), intAt(3));
}
core::position2di CNumbersAttribute::getPosition() const { return core::position2di(intAt(0), intAt(1)); }
core::dimension2di CNumbersAttribute::getDimension2d() const { return core::dimension2di(intAt(0), intAt(1)); }

// A missing lower-right corner collapses onto the upper-left one.
core::recti CNumbersAttribute::getRect() const {
    // A two-number list {5, 7} gives the empty rectangle (5, 7, 5, 7), while {5, 7, 9} gives (5,
    // 7, 9, 7).
    const s32 x = intAt(0);
    const s32 y = intAt(1);
    return core::recti(x, y, m_count > 2 ? intAt(2) : x, m_count > 3 ? intAt(3) : y);
}

core::quaternion CNumbersAttribute::getQuaternion() const {
    return core::quaternion(floatAt(0), floatAt(1), floatAt(2), floatAt(3));
}

core::matrix4 CNumbersAttribute::getMatrix() const {
    // Starting from identity lets a list shorter than 16 replace only the leading elements.
    core::matrix4 m(core::matrix4::EM4CONST_IDENTITY);
    for (u32 i = 0; i < 16 && i < m_count; ++i)
        m[i] = floatAt(i); // writing clears the identity flag
    return m;
}

core::plane3df CNumbersAttribute::getPlane() const {
    return core::plane3df(core::vector3df(floatAt(0), floatAt(1), floatAt(2)), floatAt(3));
}

core::aabbox3df CNumbersAttribute::getBBox() const {
    return core::aabbox3df(floatAt(0), floatAt(1), floatAt(2), floatAt(3), floatAt(4), floatAt(5));
}

core::triangle3df CNumbersAttribute::getTriangle() const {
    return core::triangle3df(core::vector3df(floatAt(0), floatAt(1), floatAt(2)),
                             core::vector3df(floatAt(3), floatAt(4), floatAt(5)),
                             core::vector3df(floatAt(6), floatAt(7), floatAt(8)));
}

core::line2df CNumbersAttribute::getLine2d() const { return core::line2df(floatAt(0), floatAt(1), floatAt(2), floatAt(3)); }
core::line2di CNumbersAttribute::getLine2di() const { return core::line2di(intAt(0), intAt(1), intAt(2), intAt(3)); }
core::line3df CNumbersAttribute::getLine3d() const {
    return core::line3df(floatAt(0), floatAt(1), floatAt(2), floatAt(3), floatAt(4), floatAt(5));
}
core::line3di CNumbersAttribute::getLine3di() const {
    return core::line3di(intAt(0), intAt(1), intAt(2), intAt(3), intAt(4), intAt(5));
}

// The separator goes before every number but the first, so {1, 2} gives "1, 2" and an empty list
// gives empty text.
core::stringc CNumbersAttribute::getString() const {
    core::stringc text;
    for (u32 i = 0; i < m_count; ++i) {
        if (i > 0)
            text += ", ";
        text += m_isFloat ? attributeText::formatFloat(m_floats[i]) : attributeText::formatInt(m_ints[i]);
    }
    return text;
}

core::stringw CNumbersAttribute::getStringW() const { return attributeText::widen(getString()); }

// Setters

void CNumbersAttribute::setInt(s32 value) {
    if (m_isFloat)
        m_floats.assign(m_count, (f32)value);
    else
        m_ints.assign(m_count, value);
}

void CNumbersAttribute::setFloat(f32 value) {
    if (m_isFloat)
        m_floats.assign(m_count, value);
    else
        m_ints.assign(m_count, floatToInt(value));
}

// The call is virtual: a derived kind with its own setInt, such as the colours with their packed
// form, receives 1 as that form and does not fill the list with ones.
void CNumbersAttribute::setBool(bool value) { setInt(value ? 1 : 0); }

// Integer lists get the channels scaled to 255, float lists get them unchanged.
void CNumbersAttribute::setColor(video::SColorf c) {
    if (m_isFloat) {
        const f32 values[] = {c.r, c.g, c.b, c.a};
        store(values);
    } else {
        const s32 values[] = {floatToInt((f32)(c.r * 255.0)), floatToInt((f32)(c.g * 255.0)),
                              floatToInt((f32)(c.b * 255.0)), floatToInt((f32)(c.a * 255.0))};
        store(values);
    }
}

// The reverse case: bytes are stored unchanged in integer lists and divided by 255 for float
// lists, so 255 becomes 1.
void CNumbersAttribute::setColor(video::SColor c) {
    using namespace attributeColor;
    if (m_isFloat) {
        const f32 values[] = {(f32)(red(c) / 255.0), (f32)(green(c) / 255.0), (f32)(blue(c) / 255.0),
                              (f32)(alpha(c) / 255.0)};
        store(values);
    } else {
        const s32 values[] = {(s32)red(c), (s32)green(c), (s32)blue(c), (s32)alpha(c)};
        store(values);
    }
}

void CNumbersAttribute::setVector2d(const core::vector2df& v) {
    const f32 values[] = {v.X, v.Y};
    store(values);
}

void CNumbersAttribute::setVector3d(const core::vector3df& v) {
    const f32 values[] = {v.X, v.Y, v.Z};
    store(values);
}

void CNumbersAttribute::setVector4d(const core::vector4df& v) {
    const f32 values[] = {v.X, v.Y, v.Z, v.W};
    store(values);
}

void CNumbersAttribute::setVector2di(const core::vector2di& v) {
    const s32 values[] = {v.X, v.Y};
    store(values);
}

void CNumbersAttribute::setVector3di(const core::vector3di& v) {
    const s32 values[] = {v.X, v.Y, v.Z};
    store(values);
}

void CNumbersAttribute::setVector4di(const core::vector4di& v) {
    const s32 values[] = {v.X, v.Y, v.Z, v.W};
    store(values);
}

void CNumbersAttribute::setPosition(const core::position2di& v) { setVector2di(v); }

void CNumbersAttribute::setDimension2d(const core::dimension2di& v) {
    const s32 values[] = {v.Width, v.Height};
    store(values);
}

void CNumbersAttribute::setRect(const core::recti& v) {
    const s32 values[] = {v.UpperLeftCorner.X, v.UpperLeftCorner.Y, v.LowerRightCorner.X, v.LowerRightCorner.Y};
    store(values);
}

void CNumbersAttribute::setQuaternion(const core::quaternion& v) {
    const f32 values[] = {v.X, v.Y, v.Z, v.W};
    store(values);
}

// Passes the length itself, because a pointer carries no array size for the template overloads to
// deduce.
void CNumbersAttribute::setMatrix(const core::matrix4& v) { store(v.pointer(), 16); }

void CNumbersAttribute::setPlane(const core::plane3df& v) {
    const f32 values[] = {v.Normal.X, v.Normal.Y, v.Normal.Z, v.D};
    store(values);
}

void CNumbersAttribute::setBBox(const core::aabbox3df& v) {
    const f32 values[] = {v.MinEdge.X, v.MinEdge.Y, v.MinEdge.Z, v.MaxEdge.X, v.MaxEdge.Y, v.MaxEdge.Z};
    store(values);
}

// The corners follow one another as A, B, C, the same order getTriangle reads.
void CNumbersAttribute::setTriangle(const core::triangle3df& v) {
    const f32 values[] = {v.pointA.X, v.pointA.Y, v.pointA.Z, v.pointB.X, v.pointB.Y,
                          v.pointB.Z, v.pointC.X, v.pointC.Y, v.pointC.Z};
    store(values);
}

void CNumbersAttribute::setLine2d(const core::line2df& v) {
    const f32 values[] = {v.start.X, v.start.Y, v.end.X, v.end.Y};
    store(values);
}

void CNumbersAttribute::setLine2d(const core::line2di& v) {
    const s32 values[] = {v.start.X, v.start.Y, v.end.X, v.end.Y};
    store(values);
}

void CNumbersAttribute::setLine3d(const core::line3df& v) {
    const f32 values[] = {v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z};
    store(values);
}

void CNumbersAttribute::setLine3d(const core::line3di& v) {
    const s32 values[] = {v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z};
    store(values);
}

// Clearing first means that null text, or text with too few numbers, leaves the remaining entries
// at 0.
void CNumbersAttribute::setString(const c8* text) {
    clearNumbers();
    if (!text)
        return;
    const c8* p = text;
    for (u32 i = 0; i < m_count && *p; ++i) {
        // Skips to the next character that can begin a number; commas, spaces and letters are
        // passed over alike.
        while (*p && *p != '-' && (*p < '0' || *p > '9'))
            ++p;
        if (!*p)
            break;
        f32 value = 0.f;
        const c8* next = attributeText::readFloat(p, value);
        // Steps over one character when the reader consumed nothing, so the scan always moves
        // forward.
        p = next > p ? next : p + 1;
        if (m_isFloat)
            m_floats[i] = value;
        else
            m_ints[i] = floatToInt(value);
    }
}

} // namespace io
} // namespace quarn
