#pragma once

#include "quarn/io/attributes/IAttribute.h"

#include <vector>

namespace quarn {
namespace io {

// The storage behind the colour, vector, position, rectangle, matrix,
// quaternion, box, plane, triangle and line kinds: a fixed-length list of
// integers or floats. Any compound value can be written into and read from any
// of these kinds component by component in memory order; components beyond
// the list are dropped on writing and read as 0. A bare list reports
// "floatlist" or "intlist".
class CNumbersAttribute : public IAttribute {
public:
    CNumbersAttribute(const c8* name, u32 count, bool isFloat, bool isCreated);

    s32 getInt() const override;
    f32 getFloat() const override;
    bool getBool() const override;
    video::SColorf getColorf() const override;
    video::SColor getColor() const override;
    core::vector2df getVector2d() const override;
    core::vector3df getVector3d() const override;
    core::vector4df getVector4d() const override;
    core::vector2di getVector2di() const override;
    core::vector3di getVector3di() const override;
    core::vector4di getVector4di() const override;
    core::position2di getPosition() const override;
    core::dimension2di getDimension2d() const override;
    core::recti getRect() const override;
    core::quaternion getQuaternion() const override;
    core::matrix4 getMatrix() const override;
    core::plane3df getPlane() const override;
    core::aabbox3df getBBox() const override;
    core::triangle3df getTriangle() const override;
    core::line2df getLine2d() const override;
    core::line2di getLine2di() const override;
    core::line3df getLine3d() const override;
    core::line3di getLine3di() const override;
    // Numbers separated by ", ": integers "%d", floats "%g".
    core::stringc getString() const override;
    core::stringw getStringW() const override;

    // Every number becomes the value.
    void setInt(s32 value) override;
    void setFloat(f32 value) override;
    void setBool(bool value) override;
    void setColor(video::SColorf color) override;
    void setColor(video::SColor color) override;
    void setVector2d(const core::vector2df& v) override;
    void setVector3d(const core::vector3df& v) override;
    void setVector4d(const core::vector4df& v) override;
    void setVector2di(const core::vector2di& v) override;
    void setVector3di(const core::vector3di& v) override;
    void setVector4di(const core::vector4di& v) override;
    void setPosition(const core::position2di& v) override;
    void setDimension2d(const core::dimension2di& v) override;
    void setRect(const core::recti& v) override;
    void setQuaternion(const core::quaternion& v) override;
    void setMatrix(const core::matrix4& v) override;
    void setPlane(const core::plane3df& v) override;
    void setBBox(const core::aabbox3df& v) override;
    void setTriangle(const core::triangle3df& v) override;
    void setLine2d(const core::line2df& v) override;
    void setLine2d(const core::line2di& v) override;
    void setLine3d(const core::line3df& v) override;
    void setLine3d(const core::line3di& v) override;
    // Reads numbers from free-form text: everything but '-' and digits separates
    // them, missing ones stay 0 and surplus ones are ignored.
    void setString(const c8* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_TYPE getType() const override { return m_isFloat ? EAT_FLOATARRAY : EAT_INTARRAY; }
    const wchar_t* getTypeString() const override { return m_isFloat ? L"floatlist" : L"intlist"; }

    u32 getCount() const { return m_count; }

protected:
    // Number i converted to the wanted type; 0 when i is not below the count.
    f32 floatAt(u32 i) const;
    s32 intAt(u32 i) const;
    // Zeroes the list, then writes the values from number 0 on.
    void store(const f32* values, u32 count);
    void store(const s32* values, u32 count);
    template <std::size_t N>
    void store(const f32 (&values)[N]) { store(values, (u32)N); }
    template <std::size_t N>
    void store(const s32 (&values)[N]) { store(values, (u32)N); }

private:
    void clearNumbers();

    std::vector<s32, core::SAllocator<s32> > m_ints;
    std::vector<f32, core::SAllocator<f32> > m_floats;
    u32 m_count;
    bool m_isFloat;
};

} // namespace io
} // namespace quarn
