/*
 * Decodes the bytes of a level file into a list of typed records. Read checks the header, then
 * takes one type number per turn and lets ReadRecord pick the reader for that kind. The loop reads
 * no record length, so each reader must consume exactly its own bytes or the next type is read
 * from the wrong place. Meeting the end record is the one successful way out of the loop; a break
 * leads to the shared cleanup.
 */
#include "Gameplay/Core/Level/CLevelFile.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObjectManager.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"

#include <climits>

bool CLevelFile::Read(const std::string& path, const uint8_t* data, size_t size, CGameObjectManager& library,
                      bool skipEntities) {
    m_records.clear();
    m_declaredCount = 0;
    // Eight bytes hold the magic, the version and the count (2 + 2 + 4), so a shorter buffer is
    // refused before the stream exists.
    if (!data || size < 8 || size > size_t(INT_MAX)) {
        CGameLog::error("File \"%s\" is not a level file (%zu bytes)", path.c_str(), size);
        return false;
    }
    CMemoryStream stream(const_cast<uint8_t*>(data), unsigned(size), false);
    if (uint16_t(stream.ReadShort()) != MAGIC) {
        CGameLog::error("File \"%s\" is not a level file", path.c_str());
        return false;
    }
    const int version = stream.ReadShort();
    if (version != VERSION) {
        CGameLog::error("Level file \"%s\" version = %d, expected version = %d", path.c_str(), version, int(VERSION));
        return false;
    }
    m_declaredCount = stream.ReadInt();

    // The index counts records as they stand in the file, dropped ones included, so a logged
    // number can be higher than the record's place in m_records.
    for (int index = 0;; ++index) {
        const int type = stream.ReadInt();
        // Tested before the type is used, so that the result of a failed read cannot pass for the
        // end record.
        if (stream.HasError()) {
            CGameLog::error("Level file \"%s\" refused: it ends after %d records, before its end record",
                            path.c_str(), index);
            break;
        }
        // Bytes behind the end record are not looked at.
        if (type == ELR_END)
            return true;
        SLevelRecord record;
        if (!ReadRecord(stream, type, library, record)) {
            // The object library has logged why an object record failed.
            if (record.kind == SLevelRecord::OBJECT)
                CGameLog::error("Level file \"%s\" refused: object record %d (type %d) cannot be read", path.c_str(),
                                index, type);
            else
                CGameLog::error("Level file \"%s\" refused: record %d (type %d) runs past the end of the file",
                                path.c_str(), index, type);
            break;
        }
        // The entity has been read in full by now, which leaves the stream at the next type. With
        // none kept, CLevelLoader::ReservePlacedIds finds no ids to reserve.
        if (record.kind == SLevelRecord::ENTITY && skipEntities)
            continue;
        if (record.kind != SLevelRecord::IGNORED_SPAWN_POINT)
            m_records.push_back(std::move(record));
    }
    m_records.clear();
    m_declaredCount = 0;
    return false;
}

bool CLevelFile::ReadRecord(CMemoryStream& stream, int type, CGameObjectManager& library, SLevelRecord& record) {
    record.type = type;
    // Set before anything is read, because Read looks at the kind to choose its message when this
    // fails.
    record.kind = SLevelRecord::KindOf(type);
    switch (record.kind) {
    case SLevelRecord::OBJECT:
        record.object = library.ReadObjectRecords(type, &stream);
        return record.object != nullptr;
    case SLevelRecord::SKY_BOX: {
        quarn::core::stringc scene;
        stream.ReadString(scene);
        record.skyBoxScene.assign(scene.c_str(), scene.size());
        record.skyBoxNode = stream.ReadInt();
        return !stream.HasError();
    }
    case SLevelRecord::SPAWN_POINT:
    case SLevelRecord::IGNORED_SPAWN_POINT:
        record.spawnPoint.reset(new CSpawnPointObject());
        return record.spawnPoint->Create(stream);
    case SLevelRecord::WAY_POINT:
        record.wayPoint.reset(new CWayPointObject());
        return record.wayPoint->Create(stream);
    case SLevelRecord::CAMERA_WAY_POINT:
        record.cameraWayPoint.reset(new CCameraWayPointObject());
        return record.cameraWayPoint->Create(stream);
    case SLevelRecord::TERRAIN:
        return ReadTerrain(stream, record);
    case SLevelRecord::ENTITY:
        return ReadEntity(stream, record);
    }
    return false;
}

bool CLevelFile::ReadEntity(CMemoryStream& stream, SLevelRecord& record) {
    record.base = CComponentTemplate::Generate(ECT_BASE, stream);
    const std::unique_ptr<CComponentTemplate> props = CComponentTemplate::Generate(ECT_ENTITY_PROPS, stream);
    record.uniqueId = stream.ReadInt();
    if (!record.base || !props || stream.HasError())
        return false;
    // A percentage, not checked here: CLevelLoader::ApplyEntity drops the single entity when it is
    // not above 0 and at most 100.
    record.health = props->GetFloat(ComponentField::ENTITY_HEALTH);
    record.playerId = props->GetInt(ComponentField::ENTITY_PLAYER);
    return true;
}

bool CLevelFile::ReadTerrain(CMemoryStream& stream, SLevelRecord& record) {
    using namespace ComponentField;
    record.base = CComponentTemplate::Generate(ECT_BASE, stream);
    // A missing base leaves the header null too, so one test covers both. The header comes before
    // the mesh because its width, height and tile size tell Read how to take the block that
    // follows.
    record.terrainHeader = record.base ? CComponentTemplate::Generate(ECT_BUILTIN_TERRAIN, stream) : nullptr;
    if (!record.terrainHeader)
        return false;
    const CComponentTemplate& header = *record.terrainHeader;
    record.terrain.reset(new CTerrainMesh());
    return record.terrain->Read(stream, header.GetInt(TERRAIN_WIDTH), header.GetInt(TERRAIN_HEIGHT),
                                header.GetFloat(TERRAIN_TILE));
}
