#pragma once

#include "quarn/collada/CColladaDatabase.h"

namespace quarn {
namespace collada {

// The second base of everything built from a database: an id and a copy of
// the database handle, which keeps the resource file (and so every record
// the object borrows) loaded while the object lives.
class IObject {
public:
    IObject(const CColladaDatabase& database, const char* id) : m_database(database), m_objectId(id ? id : "") {}
    virtual ~IObject() {}

    const CColladaDatabase& getDatabase() const { return m_database; }
    // Never null.
    const char* getObjectId() const { return m_objectId; }

private:
    CColladaDatabase m_database;
    const char* m_objectId;
};

} // namespace collada
} // namespace quarn
