// The untyped core of the parameter blocks of materials, renderers and the
// global parameters. Every typed accessor ends here with a value type for
// its argument, so type tests, conversions and ownership rules live once.
//
// Ownership in a block: a float4x4 slot holds null (the identity) or a pool
// record of its own; sampler and light slots hold one counted reference or
// null. Slots are read and written with memcpy because a block is raw bytes.

#include "quarn/video/driver/material/IMaterialParameters.h"

#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/shader/enumName.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quarn {
namespace video {
namespace detail {
namespace parameterblock {

namespace {

typedef SShaderParameterTypeInspection Inspection;

// Number of matrix records now alive. It stays right only while records are made by takeRecord()
// and freed by giveRecord().
u32 HeldMatrixRecords = 0;

// The pointer returned is borrowed: no reference is taken, and the slot remains the owner.
template <class T>
T* loadPointer(const u8* slot) {
    T* pointer;
    std::memcpy(&pointer, slot, sizeof(pointer));
    return pointer;
}

template <class T>
void storePointer(u8* slot, T* pointer) {
    std::memcpy(slot, &pointer, sizeof(pointer));
}

// The caller owns the new record and has to store it in a slot or hand it to giveRecord().
core::matrix4* takeRecord(const core::matrix4& value) {
    ++HeldMatrixRecords;
    return new core::matrix4(value);
}

void giveRecord(core::matrix4* record) {
    if (!record)
        return;
    --HeldMatrixRecords;
    delete record;
}

// def.index is the byte offset of the first element, and elements lie ValueTypeSize apart. With an
// offset of 32 and a 12-byte type, element 2 starts at 32 + 2 * 12 = 56. The index is not tested
// here; that is up to the callers.
u8* elementAt(const SShaderParameterDef& def, u8* block, u32 index) {
    return block + def.index + index * Inspection::ValueTypeSize[def.valueType];
}
const u8* elementAt(const SShaderParameterDef& def, const u8* block, u32 index) {
    return block + def.index + index * Inspection::ValueTypeSize[def.valueType];
}

bool isTextureArgument(u32 argumentType) { return Inspection::isSampler(argumentType); }

// The type test of the element and array forms. Textures are tested against
// the texture itself by the element setter.
bool acceptsArgument(u32 slotType, u32 argumentType, bool convert) {
    // Has to come first, since the slot type is used as a table index further on.
    if (!Inspection::isValid(slotType))
        return false;
    if (isTextureArgument(argumentType))
        return Inspection::isSampler(slotType);
    // Matrices and lights need the exact type even when convert is set, because their slots hold
    // pointers and not numbers.
    if (argumentType == ESPVT_FLOAT4X4 || argumentType == ESPVT_LIGHT)
        return slotType == argumentType;
    return convert ? Inspection::converts(slotType, argumentType) : slotType == argumentType;
}

// Numbers between compatible types (the table of Convertions); same types copy.
void convertNumbers(u32 fromType, const void* from, u32 toType, void* to) {
    if (fromType == toType) {
        std::memcpy(to, from, Inspection::ValueTypeSize[fromType]);
        return;
    }
    if (fromType == ESPVT_INT && toType == ESPVT_FLOAT) {
        s32 value;
        std::memcpy(&value, from, sizeof(value));
        const f32 converted = (f32)value;
        std::memcpy(to, &converted, sizeof(converted));
        return;
    }
    // A plain cast of a float outside the s32 range is undefined in C++, so the value goes through
    // the helper.
    if (fromType == ESPVT_FLOAT && toType == ESPVT_INT) {
        f32 value;
        std::memcpy(&value, from, sizeof(value));
        const s32 converted = core::truncateSaturated32(value);
        std::memcpy(to, &converted, sizeof(converted));
        return;
    }
    // float4, colorf and color: four channels in storage order.
    f32 channels[4];
    // Each byte is scaled to the range 0 to 1, so 51 becomes about 0.2 and 255 becomes about 1.
    if (fromType == ESPVT_COLOR) {
        const f32 scale = 1.0f / 255.0f;
        const u8* bytes = static_cast<const u8*>(from);
        for (u32 i = 0; i < 4; ++i)
            channels[i] = (f32)bytes[i] * scale;
    } else {
        // Pairs not handled above end up here and are read as sixteen bytes. A new pair allowed by
        // Inspection::converts() that is not made of four channels needs its own branch before
        // this point.
        std::memcpy(channels, from, sizeof(channels));
    }
    if (toType == ESPVT_COLOR) {
        u8* bytes = static_cast<u8*>(to);
        for (u32 i = 0; i < 4; ++i) {
            // There is no rounding and no clamp to 255: 0.5 gives 127.5 and is stored as 127,
            // while 1.5 gives 382.5, then 382, whose low byte is 126.
            const f32 scaled = channels[i] * 255.0f;
            // Truncated to 32 bits unsigned (negative and NaN give 0, too large
            // saturates) and the low byte kept.
            u32 whole = 0;
            if (scaled >= 4294967295.0f)
                whole = 0xFFFFFFFFu;
            else if (scaled > 0.0f)
                whole = (u32)scaled;
            bytes[i] = (u8)(whole & 0xFFu);
        }
    } else {
        std::memcpy(to, channels, sizeof(channels));
    }
}

// The change test of the stored type.
bool differs(u32 storedType, const u8* oldValue, const u8* newValue) {
    // Plain floats are compared by value and not by bytes, so 0.0 and -0.0 count as equal, and a
    // NaN counts as a change each time.
    switch (storedType) {
    case ESPVT_FLOAT:
    case ESPVT_FLOAT2:
    case ESPVT_FLOAT3:
    case ESPVT_FLOAT4: {
        const u32 count = Inspection::ValueTypeArraySize[storedType];
        for (u32 i = 0; i < count; ++i) {
            f32 a, b;
            std::memcpy(&a, oldValue + 4 * i, 4);
            std::memcpy(&b, newValue + 4 * i, 4);
            if (!(a == b))
                return true;
        }
        return false;
    }
    // Colour channels have a tolerance of 1e-6. A smaller step is reported as no change, though
    // storeElement() still writes the new value.
    case ESPVT_COLORF: {
        for (u32 i = 0; i < 4; ++i) {
            f32 a, b;
            std::memcpy(&a, oldValue + 4 * i, 4);
            std::memcpy(&b, newValue + 4 * i, 4);
            if (b > a + 1e-6f || b < a - 1e-6f)
                return true;
        }
        return false;
    }
    default:
        return std::memcmp(oldValue, newValue, Inspection::ValueTypeSize[storedType]) != 0;
    }
}

void setMatrixSlot(u8* slot, const core::matrix4& value) {
    core::matrix4* record = loadPointer<core::matrix4>(slot);
    // The flag decides here, not the sixteen numbers: a matrix that equals the identity but does
    // not carry the flag still gets a record. An existing record is overwritten in place, which
    // spares an allocation and leaves the pointer in the slot as it was.
    if (value.getDefinitelyIdentityMatrix()) {
        giveRecord(record);
        storePointer<core::matrix4>(slot, 0);
    } else if (record) {
        *record = value;
    } else {
        storePointer(slot, takeRecord(value));
    }
}

// A null slot is read as the identity, so callers get a full copy in both cases and never see the
// record itself.
void getMatrixSlot(const u8* slot, core::matrix4& out) {
    const core::matrix4* record = loadPointer<core::matrix4>(slot);
    out = record ? *record : core::IdentityMatrix;
}

// Slots of counted objects: the new reference is taken before the old one is
// released, so storing the same object is no net change.
template <class T>
void setReferenceSlot(u8* slot, T* object) {
    T* previous = loadPointer<T>(slot);
    if (object)
        intrusive_ptr_add_ref(object);
    // The slot is overwritten before the release, so if the release destroys the old object, any
    // code this runs already finds the new value in the slot.
    storePointer(slot, object);
    if (previous)
        intrusive_ptr_release(previous);
}

template <class T>
void getReferenceSlot(const u8* slot, boost::intrusive_ptr<T>& out) {
    // Assigning a raw pointer to the intrusive_ptr takes a reference for the caller; the one held
    // by the slot is untouched.
    out = loadPointer<T>(slot);
}

// The sampler value types have to follow ESPVT_SAMPLER2D in the same order as the values of
// getType(): a texture whose type is 2 fits only ESPVT_SAMPLER2D + 2. Reordering one enum without
// the other breaks this test. A null texture fits, since it only clears the slot.
bool textureFits(u32 slotType, const ITexture* texture) {
    return !texture || slotType == (u32)ESPVT_SAMPLER2D + (u32)texture->getType();
}

const char* valueTypeName(u32 valueType) { return getEnumName((E_SHADER_PARAMETER_VALUE_TYPE)valueType); }

// Stores one caller value into one slot, the type test already made.
void storeElement(u32 slotType, u8* slot, u32 argumentType, const void* value, bool compare, bool& changed) {
    if (slotType == ESPVT_FLOAT4X4) {
        // Matrices are not compared: a store reports a change even when compare is set and the
        // value is the same.
        changed = true;
        setMatrixSlot(slot, *static_cast<const core::matrix4*>(value));
        return;
    }
    if (Inspection::isSampler(slotType)) {
        ITexture* texture = static_cast<const boost::intrusive_ptr<ITexture>*>(value)->get();
        // The test has to run before the slot is written, because afterwards the old pointer is
        // gone. Identity of the object is what counts, not its content.
        changed = !compare || loadPointer<ITexture>(slot) != texture;
        setReferenceSlot(slot, texture);
        return;
    }
    if (slotType == ESPVT_LIGHT) {
        CLight* light = static_cast<const boost::intrusive_ptr<CLight>*>(value)->get();
        changed = !compare || loadPointer<CLight>(slot) != light;
        setReferenceSlot(slot, light);
        return;
    }
    u8 converted[16];
    // Converting first means the comparison is made in the type of the slot: the int 3 written to
    // a float slot that holds 3.0 is no change.
    convertNumbers(argumentType, value, slotType, converted);
    const u32 size = Inspection::ValueTypeSize[slotType];
    changed = !compare || differs(slotType, slot, converted);
    std::memcpy(slot, converted, size);
}

// The reverse of storeElement(): numbers go from the slot type to the argument type. For matrices,
// textures and lights, out has to point to a constructed object, since it is assigned to and not
// built.
void loadElement(u32 slotType, const u8* slot, u32 argumentType, void* out) {
    if (slotType == ESPVT_FLOAT4X4)
        getMatrixSlot(slot, *static_cast<core::matrix4*>(out));
    else if (Inspection::isSampler(slotType))
        getReferenceSlot(slot, *static_cast<boost::intrusive_ptr<ITexture>*>(out));
    else if (slotType == ESPVT_LIGHT)
        getReferenceSlot(slot, *static_cast<boost::intrusive_ptr<CLight>*>(out));
    else
        convertNumbers(slotType, slot, argumentType, out);
}

} // namespace

// Size of the object on the caller's side, which is the default step through an array. It can
// differ from the slot size: a matrix argument is a whole core::matrix4, while its slot holds just
// a pointer. An invalid type gives 0.
u32 getArgumentSize(u32 argumentType) {
    switch (argumentType) {
    case ESPVT_FLOAT4X4:
        return sizeof(core::matrix4);
    case ESPVT_SAMPLER2D:
    case ESPVT_SAMPLER3D:
    case ESPVT_SAMPLERCUBE:
    case ESPVT_SAMPLERRECT:
        return sizeof(boost::intrusive_ptr<ITexture>);
    case ESPVT_LIGHT:
        return sizeof(boost::intrusive_ptr<CLight>);
    default:
        return Inspection::isValid(argumentType) ? Inspection::ValueTypeSize[argumentType] : 0;
    }
}

bool isDispatchable(u32 valueType) {
    // The range test needs the int and float vector types to be contiguous in the enum; a type
    // inserted between ESPVT_INT and ESPVT_FLOAT4 would become dispatchable too.
    return (valueType >= ESPVT_INT && valueType <= ESPVT_FLOAT4) || valueType == ESPVT_FLOAT4X4 ||
           Inspection::isSampler(valueType) || valueType == ESPVT_COLOR || valueType == ESPVT_COLORF ||
           valueType == ESPVT_LIGHT;
}

// Returns false for a type that does not fit or an index past the array, and then leaves both the
// block and changed as they were. On success the value is stored whether or not it differs;
// changed tells the caller if it did. With compare off, changed is set to true.
bool setElement(const SShaderParameterDef& def, u8* block, u32 index, u32 argumentType, const void* value,
                bool convert, bool compare, bool& changed) {
    const u32 slotType = def.valueType;
    if (!acceptsArgument(slotType, argumentType, convert) || index >= def.arraySize)
        return false;
    // The value may be read as a texture reference only once the argument type is known to be a
    // sampler. The kind of sampler in the argument type is ignored; the texture itself has to fit
    // the slot.
    if (isTextureArgument(argumentType) &&
        !textureFits(slotType, static_cast<const boost::intrusive_ptr<ITexture>*>(value)->get()))
        return false;
    storeElement(slotType, elementAt(def, block, index), argumentType, value, compare, changed);
    return true;
}

// Makes the same type and index tests as setElement(), and leaves out untouched when it returns
// false.
bool getElement(const SShaderParameterDef& def, const u8* block, u32 index, u32 argumentType, void* out,
                bool convert) {
    const u32 slotType = def.valueType;
    if (!acceptsArgument(slotType, argumentType, convert) || index >= def.arraySize)
        return false;
    loadElement(slotType, elementAt(def, block, index), argumentType, out);
    return true;
}

bool setArray(const SShaderParameterDef& def, u8* block, u32 argumentType, const void* values, s32 stride,
              bool convert) {
    const u32 slotType = def.valueType;
    if (!acceptsArgument(slotType, argumentType, convert))
        return false;
    const u32 argumentSize = getArgumentSize(argumentType);
    // The stride is in bytes, and 0 means tightly packed. With a stride of 16 and 12-byte values,
    // element 2 is read at byte 32. The step has 64 bits so that its product with the index does
    // not overflow, and a negative stride walks backwards.
    const s64 step = stride == 0 ? (s64)argumentSize : (s64)stride;
    const u8* source = static_cast<const u8*>(values);
    // Each texture is tested on its own in setArrayParameter(), which skips those that do not fit.
    // The result is therefore true even when some slots keep their old texture.
    if (Inspection::isSampler(slotType)) {
        setArrayParameter(def, elementAt(def, block, 0), static_cast<const boost::intrusive_ptr<ITexture>*>(values),
                          (s32)step);
        return true;
    }
    // One copy is enough only when types match, values are packed and slots hold plain numbers.
    // Slots with references need the loop below, which keeps counts and matrix records in order.
    if (slotType == argumentType && step == (s64)argumentSize && !Inspection::holdsReference(slotType)) {
        std::memcpy(elementAt(def, block, 0), source, (std::size_t)def.arraySize * argumentSize);
        return true;
    }
    bool changed = false;
    // No comparison is made, and the change result is dropped: callers have to treat a stored
    // array as changed.
    for (u32 k = 0; k < def.arraySize; ++k)
        storeElement(slotType, elementAt(def, block, k), argumentType, source + step * k, false, changed);
    return true;
}

bool getArray(const SShaderParameterDef& def, const u8* block, u32 argumentType, void* out, s32 stride,
              bool convert) {
    const u32 slotType = def.valueType;
    if (!acceptsArgument(slotType, argumentType, convert))
        return false;
    const u32 argumentSize = getArgumentSize(argumentType);
    const s64 step = stride == 0 ? (s64)argumentSize : (s64)stride;
    u8* target = static_cast<u8*>(out);
    // Same shortcut as in setArray(). Matrices, textures and lights have to go through the loop,
    // as their slots hold raw pointers and not the objects the caller expects.
    if (slotType == argumentType && step == (s64)argumentSize && !Inspection::holdsReference(slotType)) {
        std::memcpy(target, elementAt(def, block, 0), (std::size_t)def.arraySize * argumentSize);
        return true;
    }
    for (u32 k = 0; k < def.arraySize; ++k)
        loadElement(slotType, elementAt(def, block, k), argumentType, target + step * k);
    return true;
}

// Writes a single number inside an element, such as the y of a vector. The base type has to match
// exactly, as nothing is converted here, and the component is limited by the number of components
// of the slot type.
bool setComponent(const SShaderParameterDef& def, u8* block, u32 index, u8 component, u32 baseType,
                  const void* value, bool compare, bool& changed) {
    const u32 slotType = def.valueType;
    if (!Inspection::isValid(slotType) || Inspection::ValueTypeBaseType[slotType] != baseType ||
        component >= Inspection::ValueTypeArraySize[slotType] || index >= def.arraySize)
        return false;
    u8* slot = elementAt(def, block, index);
    const u32 componentSize = baseType == ESPVT_UBYTE ? 1u : 4u;
    u8* target;
    if (slotType == ESPVT_FLOAT4X4) {
        core::matrix4* record = loadPointer<core::matrix4>(slot);
        // A null slot stands for the identity and has no memory to write to, so it first gets a
        // record with identity values, in which one number is then replaced.
        if (!record) {
            record = takeRecord(core::IdentityMatrix);
            storePointer(slot, record);
        }
        // Has to be cleared before the write: setMatrixSlot() and isNearIdentity() trust this flag
        // without looking at the numbers, so a copy of the edited matrix would otherwise be stored
        // as the identity.
        record->setDefinitelyIdentityMatrix(false);
        // Components of a matrix are counted in storage order: float component 5 lies at byte 20
        // of the record.
        target = reinterpret_cast<u8*>(record->pointer()) + component * componentSize;
    } else {
        target = slot + component * componentSize;
    }
    if (baseType == ESPVT_FLOAT) {
        f32 a, b;
        std::memcpy(&a, target, 4);
        std::memcpy(&b, value, 4);
        changed = !compare || !(a == b);
    } else {
        changed = !compare || std::memcmp(target, value, componentSize) != 0;
    }
    std::memcpy(target, value, componentSize);
    return true;
}

// Turns slots that were copied as raw bytes from another block into slots that own what they point
// to. Run it once per copy: a second run would add references and records that nothing gives back.
void grabParameter(const SShaderParameterDef& def, u8* block) {
    const u32 slotType = def.valueType;
    if (!Inspection::holdsReference(slotType))
        return;
    for (u32 k = 0; k < def.arraySize; ++k) {
        u8* slot = elementAt(def, block, k);
        if (slotType == ESPVT_FLOAT4X4) {
            // A record cannot be shared by two blocks, because setMatrixSlot() and setComponent()
            // write into it in place and dropParameter() deletes it. The copy therefore gets a
            // record of its own, and the old pointer still belongs to the source block.
            const core::matrix4* shared = loadPointer<core::matrix4>(slot);
            if (shared)
                storePointer(slot, takeRecord(*shared));
        } else if (slotType == ESPVT_LIGHT) {
            if (CLight* light = loadPointer<CLight>(slot))
                intrusive_ptr_add_ref(light);
        } else if (ITexture* texture = loadPointer<ITexture>(slot)) {
            intrusive_ptr_add_ref(texture);
        }
    }
}

// Gives back what the slots own and leaves them null, so a repeated call finds nothing more to
// release.
void dropParameter(const SShaderParameterDef& def, u8* block) {
    const u32 slotType = def.valueType;
    if (!Inspection::holdsReference(slotType))
        return;
    for (u32 k = 0; k < def.arraySize; ++k) {
        u8* slot = elementAt(def, block, k);
        if (slotType == ESPVT_FLOAT4X4) {
            giveRecord(loadPointer<core::matrix4>(slot));
            storePointer<core::matrix4>(slot, 0);
        } else if (slotType == ESPVT_LIGHT) {
            setReferenceSlot<CLight>(slot, 0);
        } else {
            setReferenceSlot<ITexture>(slot, 0);
        }
    }
}

// Works on the first element of the parameter. Slots of matrices, lights and samplers must already
// hold null or an owned pointer, because the old value is released; a fresh block has to be zeroed
// before this call.
void initParameterToIdentity(const SShaderParameterDef& def, u8* block) {
    const u32 slotType = def.valueType;
    if (!Inspection::isValid(slotType) || def.arraySize == 0)
        return;
    u8* slot = elementAt(def, block, 0);
    switch (slotType) {
    // The small matrix types keep whatever bytes they have.
    case ESPVT_FLOAT2X2:
    case ESPVT_FLOAT3X3:
        return;
    case ESPVT_FLOAT4:
    case ESPVT_COLORF: {
        const f32 ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        std::memcpy(slot, ones, sizeof(ones));
        return;
    }
    // All four bytes at 255 match the four ones written for a float colour.
    case ESPVT_COLOR:
        std::memset(slot, 0xFF, 4);
        return;
    case ESPVT_FLOAT4X4:
        giveRecord(loadPointer<core::matrix4>(slot));
        storePointer<core::matrix4>(slot, 0);
        return;
    case ESPVT_LIGHT:
        setReferenceSlot<CLight>(slot, 0);
        return;
    // Samplers become null, and the remaining number types are filled with zero bytes.
    default:
        if (Inspection::isSampler(slotType))
            setReferenceSlot<ITexture>(slot, 0);
        else
            std::memset(slot, 0, Inspection::ValueTypeSize[slotType]);
        return;
    }
}

u32 getHeldMatrixRecordCount() { return HeldMatrixRecords; }

// Attribute form ---------------------------------------------------------

namespace {

// The attribute kind of an element of each value type; EAT_UNKNOWN for the
// types whose elements are not written.
io::E_ATTRIBUTE_TYPE elementKind(u32 valueType) {
    // Writing, checking and reading all use this mapping to decide whether a type has element
    // attributes. A type added here also needs a case in writeElement() and readElement(), whose
    // default branches treat the slot as a texture.
    switch (valueType) {
    case ESPVT_INT:
        return io::EAT_INT;
    case ESPVT_INT2:
        return io::EAT_VECTOR2DI;
    case ESPVT_INT3:
        return io::EAT_VECTOR3DI;
    case ESPVT_INT4:
        return io::EAT_VECTOR4DI;
    case ESPVT_FLOAT:
        return io::EAT_FLOAT;
    case ESPVT_FLOAT2:
        return io::EAT_VECTOR2D;
    case ESPVT_FLOAT3:
        return io::EAT_VECTOR3D;
    case ESPVT_FLOAT4:
        return io::EAT_VECTOR4D;
    case ESPVT_FLOAT4X4:
        return io::EAT_MATRIX;
    case ESPVT_COLOR:
        return io::EAT_COLOR;
    case ESPVT_COLORF:
        return io::EAT_COLORF;
    case ESPVT_LIGHT:
        return io::EAT_LIGHT;
    default:
        return Inspection::isSampler(valueType) ? io::EAT_TEXTURE : io::EAT_UNKNOWN;
    }
}

void writeElement(io::IAttributes* out, const char* key, u32 valueType, const u8* slot) {
    switch (valueType) {
    case ESPVT_INT: {
        s32 v;
        std::memcpy(&v, slot, sizeof(v));
        out->addInt(key, v, false);
        return;
    }
    case ESPVT_INT2: {
        core::vector2di v;
        std::memcpy(&v, slot, sizeof(v));
        out->addVector2di(key, v, false);
        return;
    }
    case ESPVT_INT3: {
        core::vector3di v;
        std::memcpy(&v, slot, sizeof(v));
        out->addVector3di(key, v, false);
        return;
    }
    case ESPVT_INT4: {
        core::vector4di v;
        std::memcpy(&v, slot, sizeof(v));
        out->addVector4di(key, v, false);
        return;
    }
    case ESPVT_FLOAT: {
        f32 v;
        std::memcpy(&v, slot, sizeof(v));
        out->addFloat(key, v, false);
        return;
    }
    case ESPVT_FLOAT2: {
        core::vector2df v;
        std::memcpy(&v, slot, sizeof(v));
        out->addVector2d(key, v, false);
        return;
    }
    case ESPVT_FLOAT3: {
        core::vector3df v;
        std::memcpy(&v, slot, sizeof(v));
        out->addVector3d(key, v, false);
        return;
    }
    case ESPVT_FLOAT4: {
        core::vector4df v;
        std::memcpy(&v, slot, sizeof(v));
        out->addVector4d(key, v, false);
        return;
    }
    // An identity held as null is written out as a full matrix, so the document does not show the
    // difference.
    case ESPVT_FLOAT4X4: {
        core::matrix4 m;
        getMatrixSlot(slot, m);
        out->addMatrix(key, m, false);
        return;
    }
    case ESPVT_COLOR: {
        SColor v;
        std::memcpy(&v.color, slot, sizeof(v.color));
        out->addColor(key, v, false);
        return;
    }
    case ESPVT_COLORF: {
        SColorf v;
        std::memcpy(&v, slot, sizeof(v));
        out->addColorf(key, v, false);
        return;
    }
    case ESPVT_LIGHT:
        out->addLight(key, boost::intrusive_ptr<CLight>(loadPointer<CLight>(slot)), false);
        return;
    // Only samplers get here, since serializeParameter() leaves out types without an attribute
    // kind.
    default:
        out->addTexture(key, boost::intrusive_ptr<ITexture>(loadPointer<ITexture>(slot)), false);
        return;
    }
}

// A matrix read back that is the identity within 1e-6 needs no record.
bool isNearIdentity(const core::matrix4& m) {
    if (m.getDefinitelyIdentityMatrix())
        return true;
    for (u32 i = 0; i < 16; ++i) {
        // In a flat 4x4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
        const f32 expected = (i % 5 == 0) ? 1.0f : 0.0f;
        // Written as a negated test so that a NaN fails it and the matrix keeps its record.
        if (!(std::fabs(m[i] - expected) <= 1e-6f))
            return false;
    }
    return true;
}

// The position is the index of the attribute within the group that is currently open. Its kind is
// not tested here; checkParameterGroup() does that.
void readElement(io::IAttributes* in, s32 position, const SShaderParameterDef& def, u8* slot) {
    const u32 valueType = def.valueType;
    switch (valueType) {
    case ESPVT_INT: {
        const s32 v = in->getInt(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_INT2: {
        const core::vector2di v = in->getVector2di(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_INT3: {
        const core::vector3di v = in->getVector3di(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_INT4: {
        const core::vector4di v = in->getVector4di(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_FLOAT: {
        const f32 v = in->getFloat(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_FLOAT2: {
        const core::vector2df v = in->getVector2d(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_FLOAT3: {
        const core::vector3df v = in->getVector3d(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_FLOAT4: {
        const core::vector4df v = in->getVector4d(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_FLOAT4X4: {
        const core::matrix4 m = in->getMatrix(position);
        core::matrix4* record = loadPointer<core::matrix4>(slot);
        // The old record goes back even if a new one follows, which keeps HeldMatrixRecords
        // balanced. The matrix read is a local copy and does not depend on that record.
        giveRecord(record);
        storePointer(slot, isNearIdentity(m) ? (core::matrix4*)0 : takeRecord(m));
        return;
    }
    case ESPVT_COLOR: {
        const SColor v = in->getColor(position);
        std::memcpy(slot, &v.color, sizeof(v.color));
        return;
    }
    case ESPVT_COLORF: {
        const SColorf v = in->getColorf(position);
        std::memcpy(slot, &v, sizeof(v));
        return;
    }
    case ESPVT_LIGHT:
        // The temporary returned by getLight() lives until the end of this statement, long enough
        // for the slot to take its own reference.
        setReferenceSlot(slot, in->getLight(position).get());
        return;
    default: {
        // A texture that does not fit the slot would be bound to a sampler
        // of another kind: skipped, the slot keeps its texture.
        const boost::intrusive_ptr<ITexture> texture = in->getTexture(position);
        // Only a non-null texture can fail this test, so getType() in the message has an object to
        // work on.
        if (!textureFits(valueType, texture.get())) {
            os::Printer::logf(ELL_ERROR, "Material Parameter Error: trying to set parameter %s of type %s from type %s",
                              def.name.c_str(), valueTypeName(valueType),
                              valueTypeName(ESPVT_SAMPLER2D + texture->getType()));
            return;
        }
        setReferenceSlot(slot, texture.get());
        return;
    }
    }
}

// A single value is called "value", and element 3 of an array "[3]". The longest key,
// "[4294967295]", takes 13 bytes with its terminator and fits the buffer of 16. Reading goes by
// position and does not use these keys.
void elementKey(const SShaderParameterDef& def, u32 k, char* key, std::size_t size) {
    if (def.arraySize == 1)
        std::snprintf(key, size, "value");
    else
        std::snprintf(key, size, "[%u]", k);
}

} // namespace

// Leaves the attributes inside the group when it returns true, so the caller has to pop() it; on
// false they are back at the level where they started. If a name occurs twice, the first group is
// taken.
bool enterExistingGroup(io::IAttributes* in, const char* name) {
    const s32 count = in->getGroupsCount();
    for (s32 i = 0; i < count; ++i) {
        in->setGroup((u32)i);
        if (in->getGroupName() == name)
            return true;
        in->pop();
    }
    return false;
}

void serializeParameter(const SShaderParameterDef& def, const u8* block, io::IAttributes* out) {
    // A group needs a name: a parameter without one has no attribute form.
    if (def.name.empty() || !Inspection::isValid(def.valueType))
        return;
    out->push(def.name.c_str());
    // These three attributes have to stay first and in this number: checking and reading expect
    // element k at position 3 + k.
    out->addEnum("Type", (s32)def.type, getStringsInternal((const E_SHADER_PARAMETER_TYPE*)0), true);
    out->addEnum("Value Type", (s32)def.valueType, getStringsInternal((const E_SHADER_PARAMETER_VALUE_TYPE*)0),
                 true);
    out->addInt("Array Size", (s32)def.arraySize, true);
    if (elementKind(def.valueType) != io::EAT_UNKNOWN) {
        char key[16];
        for (u32 k = 0; k < def.arraySize; ++k) {
            elementKey(def, k, key, sizeof(key));
            writeElement(out, key, def.valueType, elementAt(def, block, k));
        }
    }
    out->pop();
}

// Reads the document without touching a block, so a caller can check its parameters before
// changing any of them. Parameters without an attribute form, or absent from the document, count
// as valid.
bool checkParameterGroup(const SShaderParameterDef& def, io::IAttributes* in) {
    if (def.name.empty() || !Inspection::isValid(def.valueType))
        return true;
    const io::E_ATTRIBUTE_TYPE kind = elementKind(def.valueType);
    if (kind == io::EAT_UNKNOWN)
        return true;
    // A parameter the document does not mention keeps its value.
    if (!enterExistingGroup(in, def.name.c_str()))
        return true;
    // The three descriptive attributes come first, then one per element.
    bool valid = (s64)in->getAttributeCount() >= 3 + (s64)def.arraySize;
    // An array of 4 needs at least 7 attributes, with its elements at positions 3 to 6. The count
    // is tested first, so no missing position is asked for.
    for (u32 k = 0; valid && k < def.arraySize; ++k)
        valid = in->getAttributeType((s32)(3 + k)) == kind;
    // Leaves the group on success and on failure alike, before the result is looked at.
    in->pop();
    if (!valid)
        os::Printer::log("Material parameters: the values of the parameter do not match its definition",
                         def.name.c_str(), ELL_ERROR);
    return valid;
}

// Tests neither the number nor the kind of the attributes, so checkParameterGroup() has to accept
// the same document first. A parameter absent from the document keeps its values.
void deserializeParameter(const SShaderParameterDef& def, u8* block, io::IAttributes* in) {
    if (def.name.empty() || !Inspection::isValid(def.valueType) || elementKind(def.valueType) == io::EAT_UNKNOWN)
        return;
    if (!enterExistingGroup(in, def.name.c_str()))
        return;
    for (u32 k = 0; k < def.arraySize; ++k)
        readElement(in, (s32)(3 + k), def, elementAt(def, block, k));
    in->pop();
}

} // namespace parameterblock

// Here slots points to the first slot itself and not to the start of the block, so def.index must
// already be added. The stride applies to the caller's array; the slots are ValueTypeSize apart.
void setArrayParameter(const SShaderParameterDef& def, u8* slots, const boost::intrusive_ptr<ITexture>* textures,
                       s32 stride) {
    const u8* source = reinterpret_cast<const u8*>(textures);
    const s64 step = stride == 0 ? (s64)sizeof(boost::intrusive_ptr<ITexture>) : (s64)stride;
    const u32 slotSize = SShaderParameterTypeInspection::ValueTypeSize[def.valueType];
    for (u32 k = 0; k < def.arraySize; ++k) {
        const boost::intrusive_ptr<ITexture>& texture =
            *reinterpret_cast<const boost::intrusive_ptr<ITexture>*>(source + step * k);
        // A texture of another kind is reported and skipped, so its slot keeps the old texture and
        // the loop goes on. A null reference passes and clears the slot.
        if (texture && (u32)def.valueType != (u32)ESPVT_SAMPLER2D + (u32)texture->getType()) {
            os::Printer::logf(ELL_ERROR, "Material Parameter Error: trying to set parameter %s of type %s from type %s",
                              def.name.c_str(), getEnumName((E_SHADER_PARAMETER_VALUE_TYPE)def.valueType),
                              getEnumName((E_SHADER_PARAMETER_VALUE_TYPE)(ESPVT_SAMPLER2D + texture->getType())));
            continue;
        }
        ITexture* object = texture.get();
        u8* slot = slots + k * slotSize;
        ITexture* previous;
        std::memcpy(&previous, slot, sizeof(previous));
        // The new reference is taken before the old one is released; if both are the same object,
        // the reverse order could destroy it in between.
        if (object)
            intrusive_ptr_add_ref(object);
        std::memcpy(slot, &object, sizeof(object));
        if (previous)
            intrusive_ptr_release(previous);
    }
}

} // namespace detail
} // namespace video
} // namespace quarn
