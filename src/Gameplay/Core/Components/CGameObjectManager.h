#pragma once

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CLevelObject.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CGameObject;
class CMemoryStream;

// The object library ("gol.bin") and the building of objects from it.
//
// File, big-endian: i16 magic 0x474F ("GO"), i16 version 2, i32 object
// count N, N i32 absolute offsets of the object records (any order). An
// object record: i32 object id, u16 component count C, a string name, C
// pairs (i16 component type, i16 shared flag), then C component records in
// pair order. A later object with the same id, or a later component of the
// same type, replaces the earlier.
//
// The library is outside data: every offset, count and record is checked
// against the file, and a file with any fault is refused whole (logged),
// leaving the library empty. An unknown component type keeps no template
// and reads nothing, as the format has it.
class CGameObjectManager {
public:
    enum { MAGIC = 0x474F, VERSION = 2 };

    struct SEntry {
        bool shared = true;
        std::unique_ptr<CComponentTemplate> componentTemplate;
    };
    // Component type -> entry, ascending.
    typedef std::map<int, SEntry> TObjectData;

    CGameObjectManager() = default;
    CGameObjectManager(const CGameObjectManager&) = delete;
    CGameObjectManager& operator=(const CGameObjectManager&) = delete;

    // Replaces the library by the file's; false (logged, library empty) when
    // the file is refused.
    bool Load(const uint8_t* data, size_t size);
    void Unload();

    // A new game object with every component from its library record. An
    // id the library lacks gives an object without components and is
    // recorded with no components. Init is the owner's to call.
    CGameObject* CreateObjectFromLibrary(int objectId);
    // As above, but each component that is not shared and has a level record
    // takes its own copy from the level stream, in ascending type. Null
    // (logged) when the stream runs out or the library has no entry of the id.
    CGameObject* CreateObject(int objectId, CMemoryStream* level);
    // The game object of records read ahead (ReadObjectRecords); the object
    // takes the records' own copies.
    CGameObject* CreateObject(std::unique_ptr<CLevelObject> records);
    // A camera (the camera class is the presentation's: a CGameObject with
    // a default constructor) built from its library record like any object.
    template <class TCamera> TCamera* CreateCameraObjectFromLibrary(int objectId) {
        TCamera* camera = new TCamera();
        std::unique_ptr<CLevelObject> records = ReadObjectRecords(objectId, nullptr);
        Build(*records, *camera);
        return camera;
    }

    // The records an object is built from, without building it: the
    // library's, and with a level stream the object's own copies as above.
    // Null (logged) as CreateObject.
    std::unique_ptr<CLevelObject> ReadObjectRecords(int objectId, CMemoryStream* level);

    // The library's template, null when the object has none of the type.
    const CComponentTemplate* GetComponentTemplateFromObject(int objectId, int type) const;
    // Whether the library's entry of the id has components (an id asked for
    // without an entry is recorded empty).
    bool HasComponents(int objectId) const {
        const auto found = m_objects.find(objectId);
        return found != m_objects.end() && !found->second.empty();
    }
    // The object id of a name, -1 when none.
    int FindObjectId(const std::string& name) const;
    size_t GetObjectCount() const { return m_objects.size(); }

    // Whether a per-instance component of the type has a record in the
    // level file: only those the game object or a run-time component reads.
    static bool ReadsLevelRecord(int type);

private:
    bool LoadObject(CMemoryStream& stream);
    // Base, mesh and custom node are the object's own; every other record
    // goes to the component factory, and the component made is loaded from
    // the record (a copy read ahead is kept by the object).
    static void Build(CLevelObject& records, CGameObject& object);

    std::map<int, TObjectData> m_objects;
    std::map<std::string, int> m_names;
};
