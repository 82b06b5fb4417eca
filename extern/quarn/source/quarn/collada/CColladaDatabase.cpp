/*
 * Implements a counted handle on a loaded Collada file and the lookups made through it.
 * Constructors get the file from CResFileManager or from another handle, attach takes a reference,
 * and release gives it back. The lookups return records that point into the file's data, and an
 * empty record or null when nothing is found, so callers test the result rather than catch errors.
 * Records may also come from other files; holderOf finds the file a record belongs to before an
 * index stored in it is used. The animation queries match channels by target, type and component,
 * or by sub-target name.
 */
#include "quarn/collada/CColladaDatabase.h"

#include "quarn/collada/CImage.h"
#include "quarn/collada/animation/animationTrackSelection.h"
#include "quarn/core/Printer.h"
#include "quarn/io/file/IReadFile.h"

#include <strings.h>

#include <cstring>

namespace quarn {
namespace collada {

CColladaFactory CColladaDatabase::DefaultFactory;

namespace {

// Null never matches, not even another null.
bool sameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The libraries find searches, with their mask bits, in its order.
const struct {
    CColladaDatabase::E_FIND_MASK bit;
    db::E_LIBRARY library;
} FindOrder[] = {
    {CColladaDatabase::EFM_ANIMATIONS, db::EL_ANIMATIONS},
    {CColladaDatabase::EFM_CLIPS, db::EL_CLIPS},
    {CColladaDatabase::EFM_IMAGES, db::EL_IMAGES},
    {CColladaDatabase::EFM_EFFECTS, db::EL_EFFECTS},
    {CColladaDatabase::EFM_MATERIALS, db::EL_MATERIALS},
    {CColladaDatabase::EFM_GEOMETRIES, db::EL_GEOMETRIES},
    {CColladaDatabase::EFM_CONTROLLERS, db::EL_CONTROLLERS},
    {CColladaDatabase::EFM_VISUAL_SCENES, db::EL_VISUAL_SCENES},
};

// 0 for types without a group.
u32 channelGroup(u32 type) {
    // The range tests here depend on the order of the E_CHANNEL values: a type inserted between
    // two bounds joins that group.
    if (type >= CColladaDatabase::ECT_POSITION && type <= CColladaDatabase::ECT_POSITION_Z)
        return 1;
    if (type == CColladaDatabase::ECT_ROTATION || type == CColladaDatabase::ECT_ROTATION_ANGLE_LAST)
        return 2;
    if (type >= CColladaDatabase::ECT_MATERIAL_FIRST_BLENDABLE && type <= CColladaDatabase::ECT_MATERIAL_LAST_BLENDABLE)
        return 3;
    return 0;
}

// A record of another loaded file, looked up without a handle on it.
template <class T>
T recordIn(const CResFile* file, db::E_LIBRARY library, const char* id) {
    const CDatabaseImage* image = file ? file->getDatabase() : 0;
    const s32 index = image ? image->findIndex(library, id) : -1;
    return index < 0 ? T() : image->get<T>(library, static_cast<u32>(index));
}

db::SChannelRecord firstChannel(const db::SAnimationRecord& animation) { return animation.firstChannel(); }

} // namespace

CColladaDatabase::CColladaDatabase(const char* path, CColladaFactory* factory) : m_factory(factory) {
    // Without a resource file manager nothing is attached and the lookups find nothing.
    if (CResFileManager::Inst)
        attach(CResFileManager::Inst->load(path));
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, bool inPlace, CColladaFactory* factory) : m_factory(factory) {
    if (CResFileManager::Inst)
        attach(CResFileManager::Inst->load(file, false, inPlace));
}

CColladaDatabase::CColladaDatabase(const CColladaDatabase& other, const char* path, CColladaFactory* factory)
    : m_factory(factory) {
    if (CResFileManager::Inst && other.m_file)
        attach(CResFileManager::Inst->get(other.m_file, path, true));
}

CColladaDatabase::CColladaDatabase(CResFile* file, CColladaFactory* factory) : m_factory(factory) { attach(file); }

CColladaDatabase::CColladaDatabase(const CColladaDatabase& other) : m_factory(other.m_factory) { attach(other.m_file); }

CColladaDatabase& CColladaDatabase::operator=(const CColladaDatabase& other) {
    if (this != &other) {
        // Taken before the old one is given back: both may be one file.
        CResFile* previous = m_file;
        attach(other.m_file);
        m_factory = other.m_factory;
        giveBack(previous);
    }
    return *this;
}

CColladaDatabase::~CColladaDatabase() { release(); }

// Takes a reference but does not give back the one already held. A caller replacing a file must
// save the old pointer and return it afterwards, as the assignment operator does.
void CColladaDatabase::attach(CResFile* file) {
    // A file being destroyed has no count left to take.
    if (file && file->getReferenceCount() > 0)
        file->grab();
    else
        file = 0;
    m_file = file;
}

void CColladaDatabase::release() {
    CResFile* file = m_file;
    // The handle is emptied before the reference goes back, so it never points at a file that this
    // call may unload.
    m_file = 0;
    giveBack(file);
}

void CColladaDatabase::giveBack(CResFile* file) {
    if (!file)
        return;
    // The manager must see the handle go, because it may unload the file at that point. Once the
    // manager itself is gone, a plain drop is all that remains to be done.
    if (CResFileManager::Inst)
        CResFileManager::Inst->releaseHandle(file);
    else
        file->drop();
}

const char* CColladaDatabase::getVersion() const {
    const CDatabaseImage* image = getDatabaseImage();
    return image ? image->getVersion() : 0;
}

SRecordArray CColladaDatabase::getScene() const {
    const CDatabaseImage* image = getDatabaseImage();
    return image ? image->getScene() : SRecordArray();
}

SRecordArray CColladaDatabase::getAnimationClipLibrary() const {
    const CDatabaseImage* image = getDatabaseImage();
    return image ? image->getLibrary(db::EL_CLIPS) : SRecordArray();
}

// Returns the segment containing time, or else the nearest one; the result is empty only when
// there are no segments. With segments 0 to 10 and 20 to 30, time 12 is 12 - 9 = 3 from the first
// and 20 - 12 = 8 from the second, so the first is returned. On equal distances the earlier
// segment in the array stays.
db::SSegmentRecord CColladaDatabase::getAnimationSegment(s32 time) const {
    db::SSegmentRecord nearest;
    s64 nearestDistance = 0;
    const CDatabaseImage* image = getDatabaseImage();
    const SRecordArray segments = image ? image->getSegments() : SRecordArray();
    for (u32 i = 0; i < segments.count; ++i) {
        db::SSegmentRecord segment;
        // The array yields plain records, so the typed record is filled through its base class.
        static_cast<SRecord&>(segment) = segments[i];
        if (segment.start() <= time && time < segment.end())
            return segment;
        // Ends are exclusive: the segment's last time is end - 1.
        const s64 distance = time < segment.start() ? s64(segment.start()) - time : s64(time) - (s64(segment.end()) - 1);
        if (!nearest || distance < nearestDistance) {
            nearest = segment;
            nearestDistance = distance;
        }
    }
    return nearest;
}

db::SNodeRecord CColladaDatabase::getNode(const char* id) const {
    const CDatabaseImage* image = getDatabaseImage();
    return image ? image->findNode(id) : db::SNodeRecord();
}

db::SNodeRecord CColladaDatabase::getNode(const char* id, const db::SNodeRecord& subtree) const {
    if (!subtree || !id)
        return db::SNodeRecord();
    // The subtree's own root is tested here because the search below starts at its children.
    if (sameText(subtree.id(), id))
        return subtree;
    return CDatabaseImage::findNode(subtree.children(), id);
}

db::SMaterialRecord CColladaDatabase::getMaterial(const char* filePath, const char* id) const {
    // No temporary handle: giving it back with auto-unload on would unload
    // the file under the record returned. The file stays in the map.
    CResFile* other = CResFileManager::Inst && m_file ? CResFileManager::Inst->get(m_file, filePath, true) : 0;
    return recordIn<db::SMaterialRecord>(other, db::EL_MATERIALS, id);
}

// On entry mask selects the libraries to search; on success it is cut down to the one bit of the
// library that had the id, and on failure it is left as it was. If an image and a material share
// an id and both bits are set, the image is returned, since FindOrder lists images first.
SRecord CColladaDatabase::find(const char* id, u32& mask) const {
    const CDatabaseImage* image = getDatabaseImage();
    if (!image || !id)
        return SRecord();
    for (const auto& entry : FindOrder) {
        if (!(mask & entry.bit))
            continue;
        const s32 index = image->findIndex(entry.library, id);
        if (index >= 0) {
            mask = entry.bit;
            return image->getLibrary(entry.library)[static_cast<u32>(index)];
        }
    }
    return SRecord();
}

// The container pointer tells which file a record lies in. A record without one is taken to belong
// to this handle's file. The result is null if the handle is empty or no holder is found, so
// callers check it.
const CResFile* CColladaDatabase::holderOf(const SRecord& record) const {
    if (!m_file || !record.container || record.container == m_file->getContainer())
        return m_file;
    return CResFileManager::Inst ? CResFileManager::Inst->findHolder(record.container) : 0;
}

db::SEffectRecord CColladaDatabase::effectOf(const CResFile* file, u32 materialIndex) {
    const CResFile::SEffectLink* link = file ? file->getEffectLink(materialIndex) : 0;
    if (!link)
        return db::SEffectRecord();
    // An empty key means the effect is in the same file and is reached by index, a negative index
    // meaning that there is none. Otherwise the effect is in another file and is found there by
    // its id.
    if (link->fileKey.empty())
        return link->index < 0 ? db::SEffectRecord()
                               : file->getDatabase()->get<db::SEffectRecord>(db::EL_EFFECTS, static_cast<u32>(link->index));
    // The other file is looked up again: it may have been unloaded since.
    CResFile* other = CResFileManager::Inst ? CResFileManager::Inst->findLoaded(link->fileKey) : 0;
    return recordIn<db::SEffectRecord>(other, db::EL_EFFECTS, link->effectId.c_str());
}

db::SEffectRecord CColladaDatabase::getMaterialEffect(u32 materialIndex) const { return effectOf(m_file, materialIndex); }

db::SEffectRecord CColladaDatabase::getMaterialEffect(const db::SMaterialRecord& material) const {
    // The loading pass resolved the effect by the material's place in its own file.
    const CResFile* holder = material ? holderOf(material) : 0;
    const CDatabaseImage* image = holder ? holder->getDatabase() : 0;
    // The material's position is looked up in the file that holds it, since the same index in this
    // handle's file could be a different material.
    const s32 index = image ? image->getIndex(db::EL_MATERIALS, material) : -1;
    return index < 0 ? db::SEffectRecord() : effectOf(holder, static_cast<u32>(index));
}

// The index stored in a parameter counts images of the parameter's own file, which need not be
// this handle's file, so the image is fetched through holderOf.
db::SImageRecord CColladaDatabase::getSamplerImage(const db::SParameterValuesRecord& parameter, u32 element) const {
    const s32 index = parameter ? parameter.samplerImage(element) : -1;
    const CResFile* holder = index < 0 ? 0 : holderOf(parameter);
    const CDatabaseImage* image = holder ? holder->getDatabase() : 0;
    return image ? image->get<db::SImageRecord>(db::EL_IMAGES, static_cast<u32>(index)) : db::SImageRecord();
}

// Resolves the index as getSamplerImage does, but returns the holder's texture in place of the
// image record.
video::ITexture* CColladaDatabase::getSamplerTexture(const db::SParameterValuesRecord& parameter, u32 element) const {
    const s32 index = parameter ? parameter.samplerImage(element) : -1;
    const CResFile* holder = index < 0 ? 0 : holderOf(parameter);
    return holder ? holder->getTexture(static_cast<u32>(index)) : 0;
}

db::SGeometryRecord CColladaDatabase::getMorphTarget(const db::SMorphRecord& morph, u32 target) const {
    if (!morph || target >= morph.targetCount())
        return db::SGeometryRecord();
    // A negative index stands for a target without geometry; it must be caught before the cast,
    // which would turn it into a huge unsigned index.
    const s32 index = morph.targetGeometry(target);
    return index < 0 ? db::SGeometryRecord() : getGeometry(static_cast<u32>(index));
}

scene::ISceneNode* CColladaDatabase::getExternalLightSceneNode(
    const boost::intrusive_ptr<const video::CMaterial>& material, u16 parameterId, u32 arrayIndex,
    const char* url) const {
    return getFactory()->getExternalLightSceneNode(*this, material, parameterId, arrayIndex, url);
}

scene::ISceneNode* CColladaDatabase::getExternalLightSceneNode(
    const boost::intrusive_ptr<const video::CMaterialRenderer>& renderer, u16 parameterId, u32 arrayIndex,
    const char* url) const {
    return getFactory()->getExternalLightSceneNode(*this, renderer, parameterId, arrayIndex, url);
}

// Decides whether two channels can stand in for each other. Within a group the components are
// ignored, so ECT_POSITION matches ECT_POSITION_Z. Types without a group must agree in both type
// and component. The order of the two channels makes no difference.
bool CColladaDatabase::areChannelsCompatible(u32 type, u8 component, u32 otherType, u8 otherComponent) {
    const u32 group = channelGroup(type), otherGroup = channelGroup(otherType);
    if (group && group == otherGroup)
        return true;
    // Any blendable material parameter answers the catch-all query type.
    if ((group == 3 && otherType == ECT_ANY_MATERIAL_PARAMETER) ||
        (otherGroup == 3 && type == ECT_ANY_MATERIAL_PARAMETER))
        return true;
    return !group && !otherGroup && type == otherType && component == otherComponent;
}

// Scans the library in order and returns the first match, judging each animation by its first
// channel alone. The type is compared through areChannelsCompatible, so the animation found can
// have a different type from the one asked for.
db::SAnimationRecord CColladaDatabase::getAnimation(const char* target, u32 type, u8 component) const {
    const u32 count = getDatabaseImage() ? getDatabaseImage()->getLibrary(db::EL_ANIMATIONS).count : 0;
    for (u32 i = 0; i < count; ++i) {
        const db::SAnimationRecord animation = getAnimation(i);
        const db::SChannelRecord channel = firstChannel(animation);
        if (channel && areChannelsCompatible(channel.type(), channel.subTargetIndex(), type, component) &&
            sameText(channel.target(), target))
            return animation;
    }
    return db::SAnimationRecord();
}

db::SAnimationRecord CColladaDatabase::getAnimation(const char* target, u32 type, const char* subTargetName) const {
    const u32 count = getDatabaseImage() ? getDatabaseImage()->getLibrary(db::EL_ANIMATIONS).count : 0;
    // A null name ends the loop before its first pass. Unlike the search by component, this one
    // needs the exact type; the sub-target name ignores case, while the target does not.
    for (u32 i = 0; i < count && subTargetName; ++i) {
        const db::SAnimationRecord animation = getAnimation(i);
        const db::SChannelRecord channel = firstChannel(animation);
        const char* name = channel ? channel.subTargetName() : 0;
        if (channel && channel.type() == type && name && strcasecmp(name, subTargetName) == 0 &&
            sameText(channel.target(), target))
            return animation;
    }
    return db::SAnimationRecord();
}

// Uses only the channel's target, type and component, so a channel from another database can be
// passed to find its counterpart in this one.
db::SAnimationRecord CColladaDatabase::getBlendableAnimation(const db::SChannelRecord& channel) const {
    return channel ? getAnimation(channel.target(), channel.type(), channel.subTargetIndex()) : db::SAnimationRecord();
}

db::SAnimationRecord CColladaDatabase::getBlendableAnimation(const db::SAnimationRecord& animation) const {
    return getBlendableAnimation(firstChannel(animation));
}

// Points value at the rest value inside the loaded record and copies nothing, so the pointer is
// good only while the file stays loaded. It is cleared first, and stays null whenever the result
// is false.
bool CColladaDatabase::getDefaultValue(const char* target, u32 type, const void*& value, u8 component,
                                       const char* subTargetName) const {
    value = 0;
    if (!getDatabaseImage() || !target)
        return false;
    if (type >= ECT_POSITION && type <= ECT_SCALE_Z) {
        const db::SNodeRecord node = getNode(target);
        // Position starts at byte 12, rotation at 24 and scale at 40. A single-component type gets
        // the start of the whole value: ECT_POSITION_Z also yields byte 12, and the caller has to
        // step to the component. The chain relies on the types being ordered position, rotation,
        // scale.
        const u32 offset = type <= ECT_POSITION_Z ? 12u : type <= ECT_ROTATION_ANGLE_LAST ? 24u : 40u;
        value = node ? node.data + offset : 0;
    } else if (type == ECT_VISIBILITY) {
        const db::SNodeRecord node = getNode(target);
        value = node ? node.data + 52 : 0;
    } else if (type == ECT_LIGHT_COLOR) {
        const db::SLightRecord light = getLight(target);
        value = light ? light.data + 12 : 0;
    } else if (type == ECT_MORPH_WEIGHT) {
        const db::SControllerRecord controller = getController(target);
        if (controller && controller.kind() == db::SControllerRecord::EK_MORPH) {
            const db::SMorphRecord morph = controller.morph();
            // The component picks the morph target and must be below the target count. The
            // requested range reaches just past the wanted weight: component 2 asks for 4 * 3 = 12
            // bytes and its weight starts at byte 8.
            const u8* weights = component < morph.targetCount() ? morph.pointer(28, 4u * (component + 1)).data : 0;
            value = weights ? weights + 4u * component : 0;
        }
    } else if (type == ECT_MATERIAL_PARAMETER) {
        // Parameter rest values are not kept: say which ones were asked for.
        const db::SMaterialRecord material = getMaterial(target);
        if (!material) {
            os::Printer::logf(ELL_WARNING, "Material \"%s\" not found.", target);
            return false;
        }
        const SRecordArray parameters = material.setParameters();
        for (u32 i = 0; i < parameters.count; ++i)
            if (subTargetName && parameters[i].text(0) == subTargetName)
                os::Printer::log("TODO - SetParam Default Values", ELL_INFORMATION);
    }
    // A record that was not found, or a type without a branch above, leaves value null and so
    // gives false.
    return value != 0;
}

bool CColladaDatabase::getDefaultValue(const db::SChannelRecord& channel, const void*& value) const {
    value = 0;
    if (!channel)
        return false;
    return getDefaultValue(channel.target(), channel.type(), value, channel.subTargetIndex(), channel.subTargetName());
}

bool CColladaDatabase::getDefaultValue(const db::SAnimationRecord& animation, const void*& value) const {
    // An animation without a channel passes on an empty record, which the channel overload answers
    // with false.
    return getDefaultValue(firstChannel(animation), value);
}

IAnimationTrackEx* CColladaDatabase::getAnimationTrackEx(const db::SAnimationRecord& animation) {
    return selectAnimationTrack(animation);
}

CImage* CColladaDatabase::constructImage(const db::SImageRecord& image) const {
    if (!image || !m_file)
        return 0;
    // The texture table is by index; a record of another file has none here.
    const s32 index = getDatabaseImage() ? getDatabaseImage()->getIndex(db::EL_IMAGES, image) : -1;
    // With no index the image is still built, only without a texture.
    return new CImage(*this, image, index < 0 ? 0 : getTexture(static_cast<u32>(index)));
}

} // namespace collada
} // namespace quarn
