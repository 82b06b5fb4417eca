#pragma once

#include "quarn/collada/database/databaseRecords.h"
#include "quarn/collada/records/SMesh.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/res/CContainer.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <vector>

namespace quarn {
namespace collada {

// A binary Collada database read through typed views over its container.
// Creation walks every record the accessors can reach from the root and
// refuses the database, naming the record, when a pointer, count or index
// is out of place; what the original stored in run-time slots of the image
// (buffers, meshes) lives in tables of this object, one entry per record.
// The count starts at 0.
class CDatabaseImage : public IReferenceCounted {
public:
    enum E_DATABASE_ERROR {
        EDE_NONE = 0,
        EDE_BAD_ROOT,         // the root record does not fit the image
        EDE_BAD_VERSION,      // the version text is not this engine's
        EDE_BAD_ARRAY,        // a counted array runs outside the image
        EDE_BAD_POINTER,      // a pointer field is not a listed slot, or its record does not fit
        EDE_BAD_STRING,       // a string field is not a string of the table
        EDE_BAD_VALUE,        // a kind, type or count outside its range
        EDE_BAD_INDEX,        // an index past the records or vertices it counts
        EDE_TOO_DEEP,         // nodes nest deeper than the limit, or refer to themselves
        EDE_COUNT
    };
    static const char* const VERSION;
    // Nesting limit of scene nodes.
    static constexpr u32 MAX_NODE_DEPTH = 64;

    // Null, with one log line naming the record, when the image is refused.
    // With anyVersion, a version text other than VERSION is accepted (every
    // record is still checked); the caller warns about it.
    static boost::intrusive_ptr<CDatabaseImage> create(const boost::intrusive_ptr<res::CContainer>& container,
                                                       E_DATABASE_ERROR* error = 0, bool anyVersion = false);
    static const char* getErrorName(E_DATABASE_ERROR error);

    ~CDatabaseImage() override;
    CDatabaseImage(const CDatabaseImage&) = delete;
    CDatabaseImage& operator=(const CDatabaseImage&) = delete;

    const res::CContainer* getContainer() const { return m_container.get(); }
    SRecord getRoot() const { return m_root; }
    const char* getVersion() const { return m_root.text(0); }
    u32 getUpAxis() const { return m_root.u32At(12); }
    bool hasSharedKeyTimes() const { return m_root.u32At(20) != 0; }
    SRecordArray getLibrary(db::E_LIBRARY library) const;
    // The clip used when the clip library is empty.
    db::SAnimationClipRecord getWholeRangeClip() const {
        db::SAnimationClipRecord clip;
        clip.container = m_root.container;
        clip.stored = m_root.stored + 24;
        clip.data = m_root.data + 24;
        return clip;
    }
    // Null when the database has none.
    db::SEventsTrackRecord getEventsTrack() const {
        db::SEventsTrackRecord track;
        static_cast<SRecord&>(track) = m_root.pointer(44, db::ERS_EVENTS_TRACK);
        return track;
    }
    // Counted array of animation segments (24 bytes each), empty when none.
    SRecordArray getSegments() const {
        const SRecord vector = m_root.pointer(48, 8);
        return vector ? vector.array(0, 4, db::ERS_SEGMENT) : SRecordArray();
    }
    // The root's scene: instance entries (only visual-scene ones are used).
    SRecordArray getScene() const { return m_root.array(180, 184, db::ERS_INSTANCE_ENTRY); }

    // Element index of the library, or null when index is past its count.
    template <class T>
    T get(db::E_LIBRARY library, u32 index) const {
        T record;
        const SRecordArray elements = getLibrary(library);
        if (index < elements.count)
            static_cast<SRecord&>(record) = elements[index];
        return record;
    }
    // The first element whose id equals id, -1 when none.
    s32 findIndex(db::E_LIBRARY library, const char* id) const;
    // The first element named by a URL ("#" and an id; the first character is not checked).
    s32 findIndexByUrl(db::E_LIBRARY library, const char* url) const;
    // Depth-first, a node before its children, in the first visual scene.
    db::SNodeRecord findNode(const char* id) const;
    // The same search through nodes and their subtrees.
    static db::SNodeRecord findNode(const SRecordArray& nodes, const char* id);

    // Where record lies in library, -1 when it is not one of its elements.
    s32 getIndex(db::E_LIBRARY library, const SRecord& record) const;

    // The mesh records of geometry index, over the image's data; null for
    // geometries that are not built (kind not 0). A geometry whose mesh
    // records disagree with themselves (index values or ranges past the
    // vertices, sizes past the data, source indices past the sources)
    // refuses the whole database at creation. Buffers made from them are
    // kept in the records, so every mesh of this database shares them.
    SMesh* getMesh(u32 geometryIndex) const;

private:
    class CChecker;
    friend class CChecker;
    struct SGeometryTables;

    explicit CDatabaseImage(const boost::intrusive_ptr<res::CContainer>& container);
    void buildMeshes();

    boost::intrusive_ptr<res::CContainer> m_container;
    SRecord m_root;
    std::vector<std::unique_ptr<SGeometryTables>> m_geometries;
};

} // namespace collada
} // namespace quarn
