#pragma once

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/core/vector4d.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/core/SColor.h"
#include "quarn/video/shader/SShaderParameterDef.h"
#include "quarn/video/shader/SShaderParameterTypeInspection.h"

#include <boost/intrusive_ptr.hpp>

#include <cstring>

namespace quarn {
namespace io {
class IAttributes;
}

namespace video {
namespace detail {

// The value type that each argument type of the typed accessors stands for.
// Textures answer sampler2D here; the texture's own type picks the slot.
template <class T>
struct SParameterArgument;
#define QUARN_PARAMETER_ARGUMENT(TYPE, VALUE_TYPE)                                                                    \
    template <>                                                                                                       \
    struct SParameterArgument<TYPE> {                                                                                 \
        static constexpr u32 valueType = VALUE_TYPE;                                                                  \
    }
QUARN_PARAMETER_ARGUMENT(s32, ESPVT_INT);
QUARN_PARAMETER_ARGUMENT(core::vector2di, ESPVT_INT2);
QUARN_PARAMETER_ARGUMENT(core::vector3di, ESPVT_INT3);
QUARN_PARAMETER_ARGUMENT(core::vector4di, ESPVT_INT4);
QUARN_PARAMETER_ARGUMENT(f32, ESPVT_FLOAT);
QUARN_PARAMETER_ARGUMENT(core::vector2df, ESPVT_FLOAT2);
QUARN_PARAMETER_ARGUMENT(core::vector3df, ESPVT_FLOAT3);
QUARN_PARAMETER_ARGUMENT(core::vector4df, ESPVT_FLOAT4);
QUARN_PARAMETER_ARGUMENT(core::matrix4, ESPVT_FLOAT4X4);
QUARN_PARAMETER_ARGUMENT(boost::intrusive_ptr<ITexture>, ESPVT_SAMPLER2D);
QUARN_PARAMETER_ARGUMENT(SColor, ESPVT_COLOR);
QUARN_PARAMETER_ARGUMENT(SColorf, ESPVT_COLORF);
QUARN_PARAMETER_ARGUMENT(boost::intrusive_ptr<CLight>, ESPVT_LIGHT);
#undef QUARN_PARAMETER_ARGUMENT

// Float arguments whose slot of the same type holds exactly their bytes: the
// typed accessors serve them inline (per-frame parameter updates).
template <class T>
struct SFloatArgument {
    static constexpr u32 count = 0;
};
template <>
struct SFloatArgument<f32> {
    static constexpr u32 count = 1;
};
template <>
struct SFloatArgument<core::vector2df> {
    static constexpr u32 count = 2;
};
template <>
struct SFloatArgument<core::vector3df> {
    static constexpr u32 count = 3;
};
template <>
struct SFloatArgument<core::vector4df> {
    static constexpr u32 count = 4;
};

// Component-wise ==, without a branch per component.
template <u32 Count>
inline bool floatsEqual(const f32* a, const f32* b) {
    if constexpr (Count == 1)
        return a[0] == b[0];
    else
        return (a[0] == b[0]) & floatsEqual<Count - 1>(a + 1, b + 1);
}

// Copies Count floats one component at a time. A slot written and read in
// components is always served from the store that wrote it, however wide
// the compiler made that store; a single wide load over narrower stores
// waits for them to reach the cache (a get right after a set stalled).
template <u32 Count>
inline void copyFloats(void* to, const void* from) {
    std::memcpy(to, from, 4);
    if constexpr (Count > 1)
        copyFloats<Count - 1>(static_cast<u8*>(to) + 4, static_cast<const u8*>(from) + 4);
}

// Component types of setParameterElement.
template <class T>
struct SParameterComponent;
template <>
struct SParameterComponent<u8> {
    static constexpr u32 baseType = ESPVT_UBYTE;
};
template <>
struct SParameterComponent<s32> {
    static constexpr u32 baseType = ESPVT_INT;
};
template <>
struct SParameterComponent<f32> {
    static constexpr u32 baseType = ESPVT_FLOAT;
};

// The untyped work behind every accessor: one definition, the value block it
// indexes, and data whose value type the caller names. Each returns false
// (writing nothing) on a type mismatch or an element index out of range.
namespace parameterblock {

// The byte size of the caller's element for an argument value type (the
// packed stride).
u32 getArgumentSize(u32 argumentType);

// changed: set when the stored value differs from the old one, by the stored
// type's rule (matrices always count as changed). compare false skips the
// comparison (changed then reports true).
bool setElement(const SShaderParameterDef& def, u8* block, u32 index, u32 argumentType, const void* value,
                bool convert, bool compare, bool& changed);
bool getElement(const SShaderParameterDef& def, const u8* block, u32 index, u32 argumentType, void* out,
                bool convert);
// All array-size elements, stride bytes apart in the caller's memory (0 is
// the packed stride).
bool setArray(const SShaderParameterDef& def, u8* block, u32 argumentType, const void* values, s32 stride,
              bool convert);
bool getArray(const SShaderParameterDef& def, const u8* block, u32 argumentType, void* out, s32 stride,
              bool convert);
bool setComponent(const SShaderParameterDef& def, u8* block, u32 index, u8 component, u32 baseType,
                  const void* value, bool compare, bool& changed);
// Untyped dispatch: only value types that have a typed accessor are served.
bool isDispatchable(u32 valueType);

void grabParameter(const SShaderParameterDef& def, u8* block);
void dropParameter(const SShaderParameterDef& def, u8* block);
void initParameterToIdentity(const SShaderParameterDef& def, u8* block);

void serializeParameter(const SShaderParameterDef& def, const u8* block, io::IAttributes* out);
// Checks that the parameter's group, when there is one, holds what
// deserializeParameter reads (count and kinds of the element attributes);
// logs and answers false if not. A missing group is no error: the
// parameter keeps its value.
bool checkParameterGroup(const SShaderParameterDef& def, io::IAttributes* in);
// Reads a group that checkParameterGroup accepted.
void deserializeParameter(const SShaderParameterDef& def, u8* block, io::IAttributes* in);

// Enters the existing child group of that name (never creating one).
bool enterExistingGroup(io::IAttributes* in, const char* name);

// Pool records held by value blocks, for leak checks.
u32 getHeldMatrixRecordCount();

} // namespace parameterblock

// Stores textures into the sampler slots of def, stride bytes apart in the
// source. A texture that does not fit the slot's sampler type is skipped with
// an error line and the slot keeps its texture; null clears the slot.
void setArrayParameter(const SShaderParameterDef& def, u8* slots, const boost::intrusive_ptr<ITexture>* textures,
                       s32 stride);

// Typed shader-parameter values of one owner, addressed by 16-bit id and
// element index. The owner derives from this instantiation and supplies:
//   const SShaderParameterDef* getParameterDef(u16 id) const  (null: no such id)
//   u8* getParameterBlock() / const u8* getParameterBlock() const
//   void setDirty()                       (called when a value changed)
//   template <class F> void forEachParameterId(F f) const   (visiting order)
//   static constexpr bool TracksChanges   (compare before storing)
// Every accessor returns false, writing nothing and calling no hook, when the
// id has no definition, the type does not match or the index is out of range.
template <class TOwner, class TBase>
class IMaterialParameters : public TBase {
public:
    TOwner* getThis() { return static_cast<TOwner*>(this); }
    const TOwner* getThis() const { return static_cast<const TOwner*>(this); }

    // One element, exact type.
    template <class T>
    bool setParameter(u16 id, u32 index, const T& value) {
        if constexpr (SFloatArgument<T>::count != 0) {
            static_assert(sizeof(T) == 4 * SFloatArgument<T>::count, "float arguments are packed");
            if (u8* slot = floatSlot(id, index, SParameterArgument<T>::valueType, SFloatArgument<T>::count)) {
                storeFloats<SFloatArgument<T>::count>(slot, &value);
                return true;
            }
            // The general path gets a copy, so that the caller's value need
            // not live in memory for the fast one.
            const T copy = value;
            return setOne(id, index, SParameterArgument<T>::valueType, &copy, false);
        }
        return setOne(id, index, SParameterArgument<T>::valueType, &value, false);
    }
    template <class T>
    bool getParameter(u16 id, u32 index, T& out) const {
        if constexpr (SFloatArgument<T>::count != 0) {
            if (const u8* slot = floatSlot(id, index, SParameterArgument<T>::valueType, SFloatArgument<T>::count)) {
                copyFloats<SFloatArgument<T>::count>(&out, slot);
                return true;
            }
        }
        return getOne(id, index, SParameterArgument<T>::valueType, &out, false);
    }
    bool setParameter(u16 id, const core::matrix4& value) { return setParameter(id, 0, value); }
    bool getParameter(u16 id, core::matrix4& out) const { return getParameter(id, 0, out); }

    // One element, converting.
    template <class T>
    bool setParameterCvt(u16 id, u32 index, const T& value) {
        return setOne(id, index, SParameterArgument<T>::valueType, &value, true);
    }
    template <class T>
    bool getParameterCvt(u16 id, u32 index, T& out) const {
        return getOne(id, index, SParameterArgument<T>::valueType, &out, true);
    }
    bool setParameterCvt(u16 id, const core::matrix4& value) { return setParameter(id, 0, value); }
    bool getParameterCvt(u16 id, core::matrix4& out) const { return getParameter(id, 0, out); }

    // The whole array; stride 0 means packed.
    template <class T>
    bool setParameter(u16 id, const T* values, s32 stride) {
        return setAll(id, SParameterArgument<T>::valueType, values, stride, false);
    }
    template <class T>
    bool getParameter(u16 id, T* out, s32 stride) const {
        return getAll(id, SParameterArgument<T>::valueType, out, stride, false);
    }
    template <class T>
    bool setParameterCvt(u16 id, const T* values, s32 stride) {
        return setAll(id, SParameterArgument<T>::valueType, values, stride, true);
    }
    template <class T>
    bool getParameterCvt(u16 id, T* out, s32 stride) const {
        return getAll(id, SParameterArgument<T>::valueType, out, stride, true);
    }

    // Untyped data of the value type named (textures and lights as their
    // intrusive holders); types without a typed accessor answer false.
    bool setParameter(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data) {
        return parameterblock::isDispatchable(type) && setOne(id, index, type, data, false);
    }
    bool setParameterCvt(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data) {
        return parameterblock::isDispatchable(type) && setOne(id, index, type, data, type != ESPVT_FLOAT4X4);
    }
    bool getParameter(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, void* data) const {
        return parameterblock::isDispatchable(type) && getOne(id, index, type, data, false);
    }
    bool getParameterCvt(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, void* data) const {
        return parameterblock::isDispatchable(type) && getOne(id, index, type, data, type != ESPVT_FLOAT4X4);
    }
    bool setParameter(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data, s32 stride) {
        return parameterblock::isDispatchable(type) && setAll(id, type, data, stride, false);
    }
    bool setParameterCvt(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data, s32 stride) {
        return parameterblock::isDispatchable(type) && setAll(id, type, data, stride, type != ESPVT_FLOAT4X4);
    }
    bool getParameter(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, void* data, s32 stride) const {
        return parameterblock::isDispatchable(type) && getAll(id, type, data, stride, false);
    }
    bool getParameterCvt(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, void* data, s32 stride) const {
        return parameterblock::isDispatchable(type) && getAll(id, type, data, stride, type != ESPVT_FLOAT4X4);
    }

    // One component (u8, s32 or f32) of one element.
    template <class T>
    bool setParameterElement(u16 id, u32 index, u8 component, T value) {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        bool changed = false;
        if (!def || !parameterblock::setComponent(*def, getThis()->getParameterBlock(), index, component,
                                                  SParameterComponent<T>::baseType, &value, TOwner::TracksChanges,
                                                  changed))
            return false;
        if (changed)
            getThis()->setDirty();
        return true;
    }

    // After a byte copy of the block: take a reference to every texture and
    // light and a pool record of its own for every matrix.
    void grabParameters() {
        u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId([&](u16 id) { parameterblock::grabParameter(*getThis()->getParameterDef(id), block); });
    }
    // Releases the references and pool records of one parameter (slots null).
    bool dropParameter(u16 id) {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def)
            return false;
        parameterblock::dropParameter(*def, getThis()->getParameterBlock());
        return true;
    }
    void dropParameters() {
        u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId([&](u16 id) { parameterblock::dropParameter(*getThis()->getParameterDef(id), block); });
    }
    // Element 0 of every parameter to its neutral value; the hook is not called.
    void initParametersToIdentity() {
        u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId(
            [&](u16 id) { parameterblock::initParameterToIdentity(*getThis()->getParameterDef(id), block); });
    }

    // One group per parameter, named after it, in the owner's order.
    void serializeAttributes(io::IAttributes* out) const {
        const u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId(
            [&](u16 id) { parameterblock::serializeParameter(*getThis()->getParameterDef(id), block, out); });
    }
    // Reads what serializeAttributes wrote. Every group is checked first: if
    // any is malformed, nothing is read (logged) and false is returned; a
    // parameter without a group keeps its value. The hook is not called.
    bool deserializeAttributes(io::IAttributes* in) {
        bool valid = true;
        getThis()->forEachParameterId([&](u16 id) {
            if (valid && !parameterblock::checkParameterGroup(*getThis()->getParameterDef(id), in))
                valid = false;
        });
        if (!valid)
            return false;
        u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId(
            [&](u16 id) { parameterblock::deserializeParameter(*getThis()->getParameterDef(id), block, in); });
        return true;
    }

protected:
    IMaterialParameters() {}
    ~IMaterialParameters() {}

private:
    // The slot of a float parameter of exactly this type; null sends the
    // call down the general path, which refuses or converts as it must.
    u8* floatSlot(u16 id, u32 index, u32 type, u32 count) const {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || def->valueType != type || index >= def->arraySize)
            return 0;
        return const_cast<u8*>(getThis()->getParameterBlock()) + def->index + index * 4 * count;
    }
    // The float rule of the general path: changed when any component
    // compares unequal (so -0 and 0 are the same value, NaN never is).
    template <u32 Count>
    void storeFloats(u8* slot, const void* value) {
        f32 a[Count], b[Count];
        copyFloats<Count>(a, slot);
        copyFloats<Count>(b, value);
        const bool changed = !TOwner::TracksChanges || !floatsEqual<Count>(a, b);
        copyFloats<Count>(slot, b);
        if (changed)
            getThis()->setDirty();
    }

    bool setOne(u16 id, u32 index, u32 type, const void* value, bool convert) {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        bool changed = false;
        if (!def || !parameterblock::setElement(*def, getThis()->getParameterBlock(), index, type, value, convert,
                                                TOwner::TracksChanges, changed))
            return false;
        if (changed)
            getThis()->setDirty();
        return true;
    }
    bool getOne(u16 id, u32 index, u32 type, void* out, bool convert) const {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        return def && parameterblock::getElement(*def, getThis()->getParameterBlock(), index, type, out, convert);
    }
    bool setAll(u16 id, u32 type, const void* values, s32 stride, bool convert) {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || !parameterblock::setArray(*def, getThis()->getParameterBlock(), type, values, stride, convert))
            return false;
        getThis()->setDirty();
        return true;
    }
    bool getAll(u16 id, u32 type, void* out, s32 stride, bool convert) const {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        return def && parameterblock::getArray(*def, getThis()->getParameterBlock(), type, out, stride, convert);
    }
};

} // namespace detail
} // namespace video
} // namespace quarn
