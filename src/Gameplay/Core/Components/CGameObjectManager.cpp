/*
 * Parses the binary object library into per-object tables of component templates, and builds game
 * objects from those tables. Load fills m_objects and m_names, which later calls look up. Creating
 * an object takes two steps: ReadObjectRecords gathers one record for each component, from the
 * library or from the level stream, and Build turns the gathered records into parts of the game
 * object. Because the level stream is consumed entirely in the first step, that step must follow
 * the order and the skipping rules of the level file exactly.
 */
#include "Gameplay/Core/Components/CGameObjectManager.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CComponentFactory.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/IComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"

namespace {

const int HEADER_BYTES = 8;
const int PAIR_BYTES = 4;

// A trigger is placed by its own record, whatever base the library entry
// carries: its id (which also names its script callbacks), its position,
// and its size as the scale; no rotation, visible.
std::unique_ptr<CComponentTemplate> baseOfTrigger(const CComponentTemplate& trigger) {
    using namespace ComponentField;
    std::unique_ptr<CComponentTemplate> base(new CComponentTemplate(ECT_BASE));
    base->SetInt(BASE_ID, trigger.GetInt(TRIGGER_ID));
    // Position, size and scale each take three consecutive slots, so adding the axis to the first
    // slot reaches x, y and z.
    for (int axis = 0; axis < 3; ++axis) {
        base->SetFloat(BASE_POSITION + axis, trigger.GetFloat(TRIGGER_POSITION + axis));
        base->SetFloat(BASE_SCALE + axis, trigger.GetFloat(TRIGGER_SIZE + axis));
    }
    base->SetBool(BASE_VISIBLE, true);
    return base;
}

} // namespace

// Decides whether ReadObjectRecords consumes bytes for a component that is not shared. A type
// wrongly added or left out here shifts every later read from the level stream.
bool CGameObjectManager::ReadsLevelRecord(int type) {
    switch (type) {
    case ECT_BASE:
    case ECT_MESH:
    case ECT_CUSTOM_NODE:
    // The types the component factory makes a run-time component of.
    case ECT_VISIBILITY:
    case ECT_TRIGGER:
    case ECT_ANIMATED:
    case ECT_POOL:
    case ECT_RUN_SCRIPT:
    case ECT_BUILTIN_BOX:
    case ECT_BUILTIN_PLANE:
    case ECT_BUILTIN_CYLINDER:
    case ECT_BUILTIN_EFFECT:
        return true;
    default:
        return false;
    }
}

bool CGameObjectManager::Load(const uint8_t* data, size_t size) {
    Unload();
    // The upper limit keeps the size within a signed 32-bit value, the type in which the file
    // stores its offsets.
    if (!data || size < size_t(HEADER_BYTES) || size > size_t(INT32_MAX)) {
        CGameLog::error("Object library of %zu bytes refused: too short for its header", size);
        return false;
    }
    // Borrowed: the stream never writes or frees the bytes.
    CMemoryStream stream(const_cast<uint8_t*>(data), unsigned(size), false);
    // The cast prevents sign extension, so a value of 0x8000 or more is still logged as four hex
    // digits.
    const int magic = uint16_t(stream.ReadShort());
    if (magic != MAGIC) {
        CGameLog::error("Object library refused: not an object library file (magic 0x%04X)", unsigned(magic));
        return false;
    }
    const int version = stream.ReadShort();
    if (version != VERSION) {
        CGameLog::error("Object library refused: version %d, expected version %d", version, int(VERSION));
        return false;
    }
    const int32_t count = stream.ReadInt();
    // Checked before the count sizes a vector, and by division so that a huge count cannot
    // overflow a product. A file of 20 bytes has 12 left after the header, so it may announce 3
    // objects but not 4.
    if (count < 0 || count > stream.GetRemaining() / 4) {
        CGameLog::error("Object library refused: %d objects do not fit in %zu bytes", count, size);
        return false;
    }
    std::vector<int32_t> offsets(static_cast<size_t>(count));
    for (int32_t& offset : offsets)
        offset = stream.ReadInt();
    for (int i = 0; i < count; ++i) {
        // Offsets are absolute, so each object is sought on its own and the records may lie in any
        // order.
        if (!stream.SetPosition(offsets[size_t(i)]) || !LoadObject(stream)) {
            CGameLog::error("Object library refused: object %d at offset %d runs outside the file", i,
                            offsets[size_t(i)]);
            // Objects before the failing one are already stored, and clearing them keeps a refused
            // file from leaving half a library.
            Unload();
            return false;
        }
    }
    return true;
}

bool CGameObjectManager::LoadObject(CMemoryStream& stream) {
    const int32_t id = stream.ReadInt();
    const int componentCount = uint16_t(stream.ReadShort());
    quarn::core::stringc name;
    stream.ReadString(name);
    // Each pair takes 4 bytes, so this bounds the vector below by what the file can really hold.
    if (stream.HasError() || componentCount > stream.GetRemaining() / PAIR_BYTES)
        return false;

    std::vector<std::pair<int, bool>> pairs(static_cast<size_t>(componentCount));
    // All pairs come before the first component record, so they are collected first and the
    // records are read in a second pass.
    for (auto& pair : pairs) {
        pair.first = stream.ReadShort();
        pair.second = stream.ReadShort() != 0;
    }
    TObjectData object;
    for (const auto& pair : pairs) {
        // A repeated type finds the entry already made and overwrites it, yet its record is still
        // read, which keeps the stream in step for the next one.
        SEntry& entry = object[pair.first];
        entry.shared = pair.second;
        entry.componentTemplate = CComponentTemplate::Generate(pair.first, stream);
        if (stream.HasError())
            return false;
    }
    // Stored only once every record has been read, so a failed object leaves no trace in either
    // map. When two objects carry the same name, the later id wins.
    m_names[std::string(name.c_str(), name.size())] = id;
    m_objects[id] = std::move(object);
    return true;
}

// Frees the templates that shared records point to with plain pointers, so objects built from them
// must be gone first.
void CGameObjectManager::Unload() {
    m_objects.clear();
    m_names.clear();
}

CGameObject* CGameObjectManager::CreateObjectFromLibrary(int objectId) { return CreateObject(objectId, nullptr); }

CGameObject* CGameObjectManager::CreateObject(int objectId, CMemoryStream* level) {
    return CreateObject(ReadObjectRecords(objectId, level));
}

CGameObject* CGameObjectManager::CreateObject(std::unique_ptr<CLevelObject> records) {
    if (!records)
        return nullptr;
    CGameObject* object = new CGameObject(records->GetLibraryId());
    Build(*records, *object);
    object->SetRecordType(records->GetRecordType());
    return object;
}

void CGameObjectManager::Build(CLevelObject& records, CGameObject& object) {
    // The taken vector lives until the loop ends and still owns every copy that is not handed on
    // below.
    for (CLevelObject::SComponent& component : records.TakeComponents()) {
        switch (component.type) {
        case ECT_BASE:
            // An own copy is released to the object, while a library record is only lent; the flag
            // tells the object which of the two it received.
            if (component.owned)
                object.InitComponentBase(component.owned.release(), true);
            else
                object.InitComponentBase(component.record, false);
            break;
        // The mesh and custom node calls get a plain pointer. An own copy stays in the taken
        // vector and is destroyed when Build returns, so both must be done with it by then.
        case ECT_MESH:
            object.InitComponentMesh(component.record);
            break;
        case ECT_CUSTOM_NODE:
            object.InitComponentCustomNode(component.record);
            break;
        default: {
            IComponent* made = CComponentFactory::CreateComponent(component.type, &object, component.record);
            // A type the factory makes nothing for is passed over, and its record has no effect on
            // the object.
            if (!made)
                break;
            // The level file was read whole before anything is built, so a
            // component's own copy is already read: it works from it as from
            // a library record, and the object keeps the copy alive.
            if (component.owned)
                object.KeepRecord(std::move(component.owned));
            made->Load(nullptr);
            object.AddComponent(made);
            break;
        }
        }
    }
}

std::unique_ptr<CLevelObject> CGameObjectManager::ReadObjectRecords(int objectId, CMemoryStream* level) {
    // A level record carries no length: without the entry the bytes of its
    // instance data cannot be told from the next record's.
    if (level && m_objects.find(objectId) == m_objects.end()) {
        CGameLog::error("Level object %d is not in the object library; its record cannot be read", objectId);
        return nullptr;
    }
    std::unique_ptr<CLevelObject> object(new CLevelObject(objectId));
    // An unknown id is recorded without components, as the library is asked.
    const TObjectData& entries = m_objects[objectId];
    // The map iterates in ascending type, which is also the order of the records in the level
    // stream.
    for (const auto& item : entries) {
        const int type = item.first;
        const SEntry& entry = item.second;
        CLevelObject::SComponent component;
        component.type = type;
        component.shared = entry.shared;
        component.record = entry.componentTemplate.get();
        // Without a level stream, or for a shared entry, nothing is read and the library's
        // template stays in use.
        if (level && !entry.shared && ReadsLevelRecord(type)) {
            component.owned = CComponentTemplate::Generate(type, *level);
            if (level->HasError()) {
                CGameLog::error("Level object %d: the record of its component %d runs past the end of the level file",
                                objectId, type);
                return nullptr;
            }
            component.record = component.owned.get();
        }
        object->AddComponent(std::move(component));
    }
    // Done after the loop so that the trigger's own level record, if it has one, supplies the
    // values. A base record of the object has been read from the stream by then, and is replaced
    // without disturbing the read position.
    if (const CComponentTemplate* trigger = object->GetComponent(ECT_TRIGGER))
        object->SetBase(baseOfTrigger(*trigger));
    return object;
}

// Looks up with find, so unlike ReadObjectRecords it never adds an empty entry for an unknown id.
const CComponentTemplate* CGameObjectManager::GetComponentTemplateFromObject(int objectId, int type) const {
    const auto object = m_objects.find(objectId);
    if (object == m_objects.end())
        return nullptr;
    const auto entry = object->second.find(type);
    return entry == object->second.end() ? nullptr : entry->second.componentTemplate.get();
}

int CGameObjectManager::FindObjectId(const std::string& name) const {
    const auto found = m_names.find(name);
    return found == m_names.end() ? -1 : found->second;
}
