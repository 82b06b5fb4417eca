#pragma once

#include "quarn/io/attributes/EAttributes.h"
#include "quarn/io/attributes/IAttributeObjects.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/core/SColor.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/line2d.h"
#include "quarn/core/line3d.h"
#include "quarn/core/plane3d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/quaternion.h"
#include "quarn/core/rect.h"
#include "quarn/core/triangle3d.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/core/vector4d.h"

#include <vector>

namespace quarn {
namespace io {

typedef std::vector<core::stringw, core::SAllocator<core::stringw> > stringw_array;
typedef std::vector<core::stringc, core::SAllocator<core::stringc> > stringc_array;

// One named, typed value of an attribute collection. Every kind answers every
// getter and setter: it converts where its value allows and otherwise answers
// the defaults written beside each operation (setters then do nothing). The
// collection never checks a kind before calling, so these answers are the
// contract. Count starts at 1; the owning group holds that reference.
class IAttribute : public IReferenceCounted {
public:
    IAttribute(const c8* name, bool isCreated);

    virtual s32 getInt() const;                                  // 0
    virtual f32 getFloat() const;                                // 0
    virtual video::SColorf getColorf() const;                    // (1, 1, 1, 1)
    virtual video::SColor getColor() const;                      // opaque white
    virtual core::stringc getString() const;                     // getStringW narrowed
    virtual core::stringw getStringW() const;                    // empty
    virtual stringw_array getArray() const;                      // empty
    virtual bool getBool() const;                                // false
    // Writes at most maxLength bytes into outData; the default leaves it untouched.
    virtual void getBinary(void* outData, s32 maxLength) const;
    virtual core::vector3df getVector3d() const;                 // zero
    virtual core::vector4df getVector4d() const;                 // zero
    virtual core::position2di getPosition() const;               // zero
    virtual core::recti getRect() const;                         // zero
    virtual core::quaternion getQuaternion() const;              // (0, 0, 0, 1)
    virtual core::matrix4 getMatrix() const;                     // identity, flag set
    virtual core::triangle3df getTriangle() const;               // zero
    virtual core::vector2df getVector2d() const;                 // zero
    virtual core::vector2di getVector2di() const;                // zero
    virtual core::vector3di getVector3di() const;                // zero
    virtual core::vector4di getVector4di() const;                // zero
    virtual core::line2df getLine2d() const;                     // (0, 0) to (1, 1)
    virtual core::line2di getLine2di() const;                    // (0, 0) to (1, 1)
    virtual core::line3df getLine3d() const;                     // (0, 0, 0) to (1, 1, 1)
    virtual core::line3di getLine3di() const;                    // (0, 0, 0) to (1, 1, 1)
    virtual core::dimension2di getDimension2d() const;           // zero
    virtual core::aabbox3df getBBox() const;                     // (-1, -1, -1) to (1, 1, 1)
    virtual core::plane3df getPlane() const;                     // normal (0, 1, 0), D -0.0
    virtual boost::intrusive_ptr<video::ITexture> getTexture() const; // empty
    virtual boost::intrusive_ptr<video::CLight> getLight() const;     // empty
    // The enumeration's value text, valid until its next change; null for other kinds.
    virtual const c8* getEnum() const;
    virtual void* getUserPointer() const;                        // null

    virtual void setInt(s32 intValue);
    virtual void setFloat(f32 floatValue);
    virtual void setString(const c8* text);
    // Narrows the text and hands it to the narrow setString; the text kinds take it as it is.
    virtual void setString(const wchar_t* text);
    virtual void setArray(const stringw_array& array);
    virtual void setColor(video::SColorf color);
    virtual void setColor(video::SColor color);
    virtual void setBool(bool boolValue);
    virtual void setBinary(const void* data, s32 maxLength);
    virtual void setVector2d(const core::vector2df& v);
    virtual void setVector3d(const core::vector3df& v);
    virtual void setVector4d(const core::vector4df& v);
    virtual void setPosition(const core::position2di& v);
    virtual void setRect(const core::recti& v);
    virtual void setQuaternion(const core::quaternion& v);
    virtual void setMatrix(const core::matrix4& v);
    virtual void setTriangle(const core::triangle3df& v);
    virtual void setVector2di(const core::vector2di& v);
    virtual void setVector3di(const core::vector3di& v);
    virtual void setVector4di(const core::vector4di& v);
    virtual void setLine2d(const core::line2df& v);
    virtual void setLine2d(const core::line2di& v);
    virtual void setLine3d(const core::line3df& v);
    virtual void setLine3d(const core::line3di& v);
    virtual void setDimension2d(const core::dimension2di& v);
    virtual void setBBox(const core::aabbox3df& v);
    virtual void setPlane(const core::plane3df& v);
    virtual void setUserPointer(void* v);
    // enumerationLiterals: null-terminated list of texts, or null.
    virtual void setEnum(const c8* enumValue, const c8* const* enumerationLiterals);
    virtual void setTexture(const boost::intrusive_ptr<video::ITexture>& texture);
    virtual void setLight(const boost::intrusive_ptr<video::CLight>& light);

    virtual E_ATTRIBUTE_TYPE getType() const = 0;
    virtual const wchar_t* getTypeString() const = 0;

    const core::stringc& getName() const { return m_name; }
    bool isCreated() const { return m_isCreated; }

protected:
    core::stringc m_name;
    // The add operations' last argument; kept for callers, never read here.
    bool m_isCreated;
};

} // namespace io
} // namespace quarn
