#pragma once

#include "Gameplay/Core/Level/SLevelRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CGameObjectManager;

// A level file (".lvc") read whole into its records before anything of it
// is applied, so that a damaged file is refused without leaving half a
// level behind.
//
// Big-endian: i16 magic 0x484C ("HL"), i16 version 2, i32 record count (a
// progress measure only), then records, each an i32 type and its data, up
// to and including the end record (-1). Library object records take their
// instance data from the object library's description of the entry; the
// terrain record ends with the terrain block.
class CLevelFile {
public:
    enum { MAGIC = 0x484C, VERSION = 2 };

    // False, logged with the path, when the header is wrong or a record
    // runs past the end (the end record missing counts as that); the file
    // then holds no records. With skipEntities, entity records are read
    // past and dropped.
    bool Read(const std::string& path, const uint8_t* data, size_t size, CGameObjectManager& library,
              bool skipEntities);

    int GetDeclaredCount() const { return m_declaredCount; }
    std::vector<SLevelRecord>& GetRecords() { return m_records; }
    void Clear() { m_records.clear(); }

private:
    bool ReadRecord(CMemoryStream& stream, int type, CGameObjectManager& library, SLevelRecord& record);
    static bool ReadEntity(CMemoryStream& stream, SLevelRecord& record);
    static bool ReadTerrain(CMemoryStream& stream, SLevelRecord& record);

    int m_declaredCount = 0;
    std::vector<SLevelRecord> m_records;
};
