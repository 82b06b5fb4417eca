#pragma once

#include "quarn/core/quarnTypes.h"

#include <string>

namespace quarn {
namespace io {
class IReadFile;
class IQuarnXMLReaderUTF8;
} // namespace io

namespace video {

class CMaterialRendererManager;
class CMaterialRenderer;
class IMaterialEffectFactory;

// Reads a technique-maps document ("QUARNTECHNIQUEMAPS") and enforces its
// scoping rules; what it finds goes to the virtual operations, which a
// derived class stores.
//
// Maps and groups are declared at the root ("id") and referred to inside
// each other or inside a renderer ("ref"); a rule sits inside a renderer and
// a (map, group) pair, or wildcards for them, and says that technique
// "from" of that renderer is drawn as technique "to". "*" is a wildcard for
// a ref and for "from"; "\*" is the literal name "*".
//
// An error inside the document never ends the load: the element that caused
// it is skipped with everything inside it, and reading goes on after its
// end. A misplaced "default_group" is never cleared, so the rest of the
// document is skipped.
class IMaterialTechniqueMapsReader {
public:
    enum E_MAP_GROUP { EMG_MAP = 0, EMG_GROUP = 1 };
    enum E_ID_REF { EIR_ID = 0, EIR_REF = 1 };

    struct SMapGroupKey {
        s32 map;
        s32 group;
        SMapGroupKey(s32 m, s32 g) : map(m), group(g) {}
        bool operator<(const SMapGroupKey& o) const { return map != o.map ? map < o.map : group < o.group; }
        bool operator==(const SMapGroupKey& o) const { return map == o.map && group == o.group; }
    };

    explicit IMaterialTechniqueMapsReader(CMaterialRendererManager* manager);
    virtual ~IMaterialTechniqueMapsReader() {}

    // False only when there is no file, no XML reader for it, no node in it
    // ("empty document") or no root element ("not a Quarn Technique Maps
    // file"); factory builds renderers named by a "url" (null: the
    // manager's default).
    bool load(io::IReadFile* file, IMaterialEffectFactory* factory);

protected:
    // The number of ids of a kind.
    virtual u32 getIDCount(E_MAP_GROUP kind) const = 0;
    // The name's id, declaring it with the next id when new; -1 when no more
    // names of that kind can be declared.
    virtual s32 getID(E_MAP_GROUP kind, const char* name) = 0;
    virtual void clearIDs(E_MAP_GROUP kind) = 0;
    // Resets the stored maps.
    virtual void clear() = 0;
    // Declares a (map, group) pair.
    virtual void insert(const SMapGroupKey& key) = 0;
    // Leaves the scope of a map or group.
    virtual void endMapGroup(E_MAP_GROUP kind) = 0;
    // Applies one rule; from is null for the wildcard. Ids are the scoped
    // renderer's technique indices, 255 under the renderer wildcard.
    virtual void processRule(const char* from, u8 fromId, const char* to, u8 toId) = 0;
    // Builds the final tables once the document is read.
    virtual void postLoad() = 0;
    // Logs message (and ": detail") at the error level under the name of the
    // element being processed.
    virtual void printError(const char* message, const char* detail);

    // The indices of both techniques in renderer; false when it lacks one
    // (from null: the wildcard, index 255).
    bool getTechniqueIDs(const CMaterialRenderer& renderer, const char* from, const char* to, u8& fromId,
                         u8& toId) const;

    CMaterialRendererManager* m_manager;
    s32 m_scope[2];
    u16 m_renderer;
    bool m_wildcard[3];
    // Unknown technique names are skipped silently under the renderer
    // wildcard.
    bool m_lenient;

private:
    enum { WILDCARD_RENDERER = 2 };

    void processStart(io::IQuarnXMLReaderUTF8& reader, IMaterialEffectFactory* factory);
    // False at the root's end.
    bool processEnd(const char* name);
    void processMapGroup(E_MAP_GROUP kind, io::IQuarnXMLReaderUTF8& reader);
    void processRenderer(io::IQuarnXMLReaderUTF8& reader, IMaterialEffectFactory* factory);
    u16 findOrBuildRenderer(const char* url, IMaterialEffectFactory* factory);
    void processRule(io::IQuarnXMLReaderUTF8& reader);
    void processDefaultGroup(io::IQuarnXMLReaderUTF8& reader);
    // The attribute's value, "\*" read as "*"; null for a wildcard (which
    // sets it) or a missing or empty attribute (which sets the error).
    const char* getIdOrRef(io::IQuarnXMLReaderUTF8& reader, E_ID_REF which, bool& wildcard);
    void endMapGroup(E_MAP_GROUP kind, const char* name);
    // Leaves the error state at the end of the element that set it; true
    // when that was this element.
    bool endErrorElement(const char* name);
    void setError(const char* message, const char* detail = "");

    bool m_error;
    bool m_defaultGroupGiven;
    // Starting elements skipped under the error flag whose ends are still to
    // come: those ends are skipped too.
    u32 m_skipped;
    std::string m_element;
};

} // namespace video
} // namespace quarn
