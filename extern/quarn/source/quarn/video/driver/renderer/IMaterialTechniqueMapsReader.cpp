/*
 * Walks a technique-maps XML document and turns its nested elements into calls on the virtual
 * hooks that store the result. Start elements set the map, group and renderer scopes, or a
 * wildcard flag in place of an ID, and end elements reset them; a rule is passed on with whatever
 * scope is then in force. Errors do not abort the load: setError logs and raises m_error, and
 * while it is up, nested elements are counted and passed over. What was read is published by
 * postLoad after the walk.
 */
#include "quarn/video/driver/renderer/IMaterialTechniqueMapsReader.h"

#include "quarn/core/Printer.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/renderer/IMaterialEffectFactory.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

const char* const RootElement = "QUARNTECHNIQUEMAPS";
const char* const DefaultGroupName = "default";
const u16 NoRenderer = 0xFFFF;
// Has two uses: the result for an unknown technique name, and the fromId of a rule that applies to
// every technique.
const u8 NoTechnique = 255;

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// "*" is the wildcard; "\*" names a technique literally called "*".
const char* unescape(const char* value) { return is(value, "\\*") ? "*" : value; }

} // namespace

// A scope of -1 means no ID is set. The scopes and flags get their start values here and not in
// load, so use a new object for each document.
IMaterialTechniqueMapsReader::IMaterialTechniqueMapsReader(CMaterialRendererManager* manager)
    : m_manager(manager), m_renderer(NoRenderer), m_lenient(true), m_error(false), m_defaultGroupGiven(false),
      m_skipped(0) {
    m_scope[EMG_MAP] = m_scope[EMG_GROUP] = -1;
    m_wildcard[0] = m_wildcard[1] = m_wildcard[2] = false;
}

// Returns false only when there is no file, no reader or no root element, and the manager's
// present maps are untouched in those cases. Errors in elements below the root are logged and
// still give true.
bool IMaterialTechniqueMapsReader::load(io::IReadFile* file, IMaterialEffectFactory* factory) {
    if (!file)
        return false;
    io::IQuarnXMLReaderUTF8* reader = io::createIXMLReaderUTF8(file);
    if (!reader)
        return false;
    if (!reader->read()) {
        os::Printer::log("empty document", ELL_ERROR);
        reader->drop();
        return false;
    }
    while (reader->getNodeType() != io::EXNT_ELEMENT || !is(reader->getNodeName(), RootElement)) {
        if (!reader->read()) {
            os::Printer::log("not a Quarn Technique Maps file", ELL_ERROR);
            reader->drop();
            return false;
        }
    }
    clearIDs(EMG_MAP);
    clearIDs(EMG_GROUP);
    clear();
    // The first group gets ID 0, the group that processMapGroup pairs with every declared map.
    getID(EMG_GROUP, DefaultGroupName);
    // The root's own end (also after "/>") stops the walk.
    while (reader->read()) {
        if (reader->getNodeType() == io::EXNT_ELEMENT)
            processStart(*reader, factory);
        else if (reader->getNodeType() == io::EXNT_ELEMENT_END && !processEnd(reader->getNodeName()))
            break;
    }
    reader->drop();
    // Without maps there is nothing to index, so the group names go too and no block is built.
    // This counts as success.
    if (getIDCount(EMG_MAP) == 0) {
        clearIDs(EMG_MAP);
        clearIDs(EMG_GROUP);
        return true;
    }
    postLoad();
    return true;
}

void IMaterialTechniqueMapsReader::processStart(io::IQuarnXMLReaderUTF8& reader, IMaterialEffectFactory* factory) {
    // m_element is left alone here, so it still names the refused element when its end arrives.
    // For a refused map holding one rule, m_skipped goes to 1 and back to 0, and then the map's
    // end clears m_error.
    if (m_error) {
        ++m_skipped;
        return;
    }
    const char* name = reader.getNodeName();
    m_element = name;
    if (is(name, "map"))
        processMapGroup(EMG_MAP, reader);
    else if (is(name, "group"))
        processMapGroup(EMG_GROUP, reader);
    else if (is(name, "renderer"))
        processRenderer(reader, factory);
    else if (is(name, "rule"))
        processRule(reader);
    else if (is(name, "default_group"))
        processDefaultGroup(reader);
}

// Returns false only for the root's end, which stops the walk in load.
bool IMaterialTechniqueMapsReader::processEnd(const char* name) {
    if (m_skipped) {
        --m_skipped;
        return true;
    }
    if (is(name, "map"))
        endMapGroup(EMG_MAP, name);
    else if (is(name, "group"))
        endMapGroup(EMG_GROUP, name);
    else if (is(name, "renderer")) {
        // An element refused at its start set no scope, so leaving it must
        // not end the scope of an enclosing renderer.
        if (!endErrorElement(name)) {
            m_renderer = NoRenderer;
            m_wildcard[WILDCARD_RENDERER] = false;
        }
    } else if (is(name, "rule"))
        endErrorElement(name);
    else if (is(name, RootElement))
        return false;
    return true;
}

// True when the element now ending is the one that was refused, in which case the error is cleared
// and the caller must leave the scopes as they are.
bool IMaterialTechniqueMapsReader::endErrorElement(const char* name) {
    if (!m_error || m_element != name)
        return false;
    m_error = false;
    return true;
}

// A map refused inside another map ends here without touching the outer map's scope.
void IMaterialTechniqueMapsReader::endMapGroup(E_MAP_GROUP kind, const char* name) {
    if (endErrorElement(name))
        return;
    m_scope[kind] = -1;
    m_wildcard[kind] = false;
    endMapGroup(kind);
}

// Must come before any map and any further group, because it replaces the group names and would
// leave existing pairs with stale IDs. The count is already 1 from the built-in default, hence the
// test for more than 1, and the new name takes ID 0 again.
void IMaterialTechniqueMapsReader::processDefaultGroup(io::IQuarnXMLReaderUTF8& reader) {
    if (m_defaultGroupGiven || getIDCount(EMG_GROUP) > 1 || getIDCount(EMG_MAP) > 0) {
        setError("misplaced default_group");
        return;
    }
    bool wildcard = false;
    const char* name = getIdOrRef(reader, EIR_ID, wildcard);
    if (wildcard) {
        setError("wildcard not allowed");
        return;
    }
    if (!name)
        return;
    clearIDs(EMG_GROUP);
    getID(EMG_GROUP, name);
    m_defaultGroupGiven = true;
}

// There are three outcomes: a name, null with wildcard set, or null with an error raised. The flag
// is only ever set to true, so callers must pass it in as false.
const char* IMaterialTechniqueMapsReader::getIdOrRef(io::IQuarnXMLReaderUTF8& reader, E_ID_REF which,
                                                     bool& wildcard) {
    const char* value = reader.getAttributeValue(which == EIR_ID ? "id" : "ref");
    if (!value) {
        setError(which == EIR_ID ? "missing id attribute" : "missing ref attribute");
        return 0;
    }
    if (!*value) {
        setError(which == EIR_ID ? "empty id attribute" : "empty ref attribute");
        return 0;
    }
    if (is(value, "*")) {
        wildcard = true;
        return 0;
    }
    return unescape(value);
}

void IMaterialTechniqueMapsReader::processMapGroup(E_MAP_GROUP kind, io::IQuarnXMLReaderUTF8& reader) {
    const E_MAP_GROUP other = kind == EMG_MAP ? EMG_GROUP : EMG_MAP;
    // Maps do not nest in maps, nor groups in groups, since there is one scope slot per kind.
    if (m_scope[kind] >= 0 || m_wildcard[kind]) {
        setError("presence in wrong scope");
        return;
    }
    // Outside the other kind and any renderer this declares a name; a
    // wildcard of the other kind sets no id, so it declares there too.
    const bool declaration = m_scope[other] < 0 && m_renderer == NoRenderer;
    bool wildcard = false;
    const char* name = getIdOrRef(reader, declaration ? EIR_ID : EIR_REF, wildcard);
    if (!name) {
        m_wildcard[kind] = wildcard;
        return;
    }
    // Adds the name if it is new, for a ref as well as for an id.
    const s32 id = getID(kind, name);
    if (id < 0) {
        setError(kind == EMG_MAP ? "too many maps" : "too many groups", name);
        return;
    }
    // Must be set before insert, which compares its key with the scopes to select the current
    // table.
    m_scope[kind] = id;
    if (declaration) {
        if (kind == EMG_MAP)
            insert(SMapGroupKey(id, 0));
    } else if (m_scope[other] >= 0) {
        insert(SMapGroupKey(m_scope[EMG_MAP], m_scope[EMG_GROUP]));
    }
}

// For "glow.xml#glow" the file is "glow.xml" and the name "glow". A renderer already registered
// under that name is used without building the file.
u16 IMaterialTechniqueMapsReader::findOrBuildRenderer(const char* url, IMaterialEffectFactory* factory) {
    // "file#name"; a url without "#" is a renderer name alone.
    const char* hash = std::strchr(url, '#');
    const std::string file = hash ? std::string(url, hash) : std::string();
    const char* name = hash ? hash + 1 : url;
    const u16 id = m_manager->getId(name);
    if (id != NoRenderer || file.empty())
        return id;
    if (!factory)
        factory = m_manager->getDefaultEffectFactory();
    u16 built = NoRenderer;
    if (!factory || !factory->constructEffect(m_manager->getDriver(), file.c_str(), name, built)) {
        setError("effect file not found", file.c_str());
        return NoRenderer;
    }
    // Raises no error when the factory reports an ID the manager does not know; processRenderer
    // then reports the renderer as not found.
    return m_manager->get(built) ? built : NoRenderer;
}

void IMaterialTechniqueMapsReader::processRenderer(io::IQuarnXMLReaderUTF8& reader, IMaterialEffectFactory* factory) {
    if (m_renderer != NoRenderer || m_wildcard[WILDCARD_RENDERER]) {
        setError("presence in wrong scope");
        return;
    }
    const char* url = reader.getAttributeValue("url");
    const char* name = url;
    if (url) {
        m_renderer = findOrBuildRenderer(url, factory);
        // m_error was down on entry, so it can only come from the failed build, which has already
        // logged its own message.
        if (m_error)
            return;
        const char* hash = std::strchr(url, '#');
        name = hash ? hash + 1 : url;
    } else {
        bool wildcard = false;
        name = getIdOrRef(reader, EIR_REF, wildcard);
        if (wildcard) {
            m_wildcard[WILDCARD_RENDERER] = true;
            return;
        }
        if (!name) {
            setError("missing url or ref attribute");
            return;
        }
        m_renderer = m_manager->getId(name);
    }
    if (m_renderer == NoRenderer)
        setError("renderer not found", name);
}

// A null from stands for every technique and is not a failure; it leaves fromId at NoTechnique. An
// unknown name on either side makes the result false.
bool IMaterialTechniqueMapsReader::getTechniqueIDs(const CMaterialRenderer& renderer, const char* from, const char* to,
                                                   u8& fromId, u8& toId) const {
    fromId = from ? renderer.getTechniqueID(from) : NoTechnique;
    toId = renderer.getTechniqueID(to);
    return (!from || fromId != NoTechnique) && toId != NoTechnique;
}

void IMaterialTechniqueMapsReader::processRule(io::IQuarnXMLReaderUTF8& reader) {
    const bool rendererScope = m_renderer != NoRenderer || m_wildcard[WILDCARD_RENDERER];
    // A wildcard leaves its scope at -1, so the flag has to be accepted in place of the two IDs.
    const bool mapGroupScope =
        m_wildcard[EMG_MAP] || m_wildcard[EMG_GROUP] || (m_scope[EMG_MAP] >= 0 && m_scope[EMG_GROUP] >= 0);
    if (!rendererScope || !mapGroupScope) {
        setError("presence in wrong scope");
        return;
    }
    const char* from = reader.getAttributeValue("from");
    const char* to = reader.getAttributeValue("to");
    if (!from || !to) {
        setError("missing rule attribute", from ? "to" : "from");
        return;
    }
    // Only from has a wildcard, passed on as null. A to of "*" is looked up as a literal name.
    from = is(from, "*") ? 0 : unescape(from);
    to = unescape(to);
    u8 fromId = NoTechnique;
    u8 toId = NoTechnique;
    // Under a renderer wildcard both IDs stay at NoTechnique, and the hook resolves the names for
    // each renderer.
    if (m_renderer != NoRenderer) {
        // Nothing registers or removes renderers while one is in scope.
        QUARN_ASSERT(m_manager->get(m_renderer));
        const CMaterialRenderer& renderer = *m_manager->get(m_renderer);
        if (!getTechniqueIDs(renderer, from, to, fromId, toId)) {
            const char* missing = from && fromId == NoTechnique ? from : to;
            setError("unknown technique name",
                     (std::string(missing) + " in renderer " + renderer.getName()).c_str());
            return;
        }
    }
    processRule(from, fromId, to, toId);
}

void IMaterialTechniqueMapsReader::printError(const char* message, const char* detail) {
    if (!detail || !*detail) {
        os::Printer::log(m_element.c_str(), message, ELL_ERROR);
        return;
    }
    os::Printer::log(m_element.c_str(), (std::string(message) + ":" + detail).c_str(), ELL_ERROR);
}

// A null message raises the flag without logging.
void IMaterialTechniqueMapsReader::setError(const char* message, const char* detail) {
    m_error = true;
    if (message)
        printError(message, detail);
}

} // namespace video
} // namespace quarn
