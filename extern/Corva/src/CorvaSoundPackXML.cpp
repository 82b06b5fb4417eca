// A sound pack is one XML document with four sized sections (sounds, groups,
// banks, events) and the optional group masks. Each section's "size" makes
// its table first, filled with defaults; then every element writes the slot
// its "uid" names. Groups and banks get size + 1 slots, sounds and events
// size slots. A slot counts as defined when its uid field equals its index,
// so slots no element named stay undefined, except slot 0.
//
// The document comes from outside, so nothing in it sizes memory beyond what
// it can hold: a section's size is capped at the document's length in bytes
// (no document of n bytes names more than n slots), an element whose uid
// lies outside its table is skipped, an event's pool stops at MAX_EVENT_POOL
// entries, and a custom parameter count is cut to the parts the text has.
// Each of these is logged at level 3.
#include "corva/CorvaSoundPackXML.h"

#include "corva/Console.h"
#include "corva/FileInterface.h"
#include "corva/FileSystemInterface.h"

#include <tinyxml.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace corva {

// Orders strings with ASCII case ignored. A container sorted this way treats keys that differ only
// in case as the same key, so "Door" and "DOOR" would share one entry.
bool c8stringcomp::operator()(const CorvaString& a, const CorvaString& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

// Gives the tables their own heap copy, terminator included, because attribute text dies with the
// parsed document. The result is null for null input and also when allocation fails, so callers
// check it before use. The owner releases it with CorvaFree.
char* copyText(const char* text) {
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(CorvaAlloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// All the parts live in one text block that params[0] points to; the later entries point into that
// block and must not be freed one by one. The block goes before the pointer array, since the array
// is needed to find it. Null and zero afterwards make a second call harmless to the old block.
void releaseCustomParams(int& count, char**& params) {
    if (params)
        CorvaFree(params[0]);
    CorvaFree(params);
    params = nullptr;
    count = 0;
}

// Looks at the first character only and respects case: 'y' matches "yes" and "y" but not "Yes". A
// missing attribute counts as no match.
bool beginsWith(const char* text, char letter) { return text && text[0] == letter; }

// Value lists of the attributes: text to code, with the code kept when no entry matches.
struct STextCode {
    const char* text;
    int code;
};

// Several texts may share one code: "pcm" and "adpcm" both become FT_WAV, and "mpc" and "mpc8"
// both become FT_MPC. The way back in extensionOf therefore yields one extension per code, not per
// text.
const STextCode FORMAT_CODES[] = {
    {"pcm", FT_WAV}, {"adpcm", FT_WAV}, {"ogg", FT_OGG}, {"mpc", FT_MPC}, {"mpc8", FT_MPC}, {"crn", FT_CRN},
};
const STextCode LOADING_CODES[] = {
    {"none", 0}, {"load to ram", 1}, {"load and decode", 2},
};
// The priority banks' behaviours; a bank whose text is not listed refuses.
enum { BEHAVIOUR_REFUSE = 3 };
const STextCode BEHAVIOUR_CODES[] = {
    {"steal oldest", 0},
    {"steal lowest priority", 1},
    {"steal low. prio. or old. same prio", 2},
};
const STextCode EVENT_TYPE_CODES[] = {
    {"random", 0}, {"playlist", 1},
};

// The match is exact, case included. Callers pass the slot's present value as the fallback, which
// is how a missing or unlisted attribute leaves the default standing. The array reference lets the
// compiler supply N, so a table can grow without a separate count.
template <std::size_t N>
int codeOf(const char* text, const STextCode (&table)[N], int fallback) {
    if (!text)
        return fallback;
    for (const STextCode& entry : table)
        if (std::strcmp(entry.text, text) == 0)
            return entry.code;
    return fallback;
}

// Null means that no file name can be built from the format, as with FT_NONE; ReadSound then
// leaves the file name null.
const char* extensionOf(int format) {
    switch (format) {
    case FT_WAV: return ".wav";
    case FT_OGG: return ".ogg";
    case FT_MPC: return ".mpc";
    case FT_CRN: return ".crn";
    default: return nullptr;
    }
}

// Reads into a local double first, so a missing attribute or one that is not a number leaves the
// default in value untouched.
void readFloat(const TiXmlElement* element, const char* name, float& value) {
    double real = 0.0;
    if (element->QueryDoubleAttribute(name, &real) == TIXML_SUCCESS)
        value = static_cast<float>(real);
}

} // namespace

// Reads the parsed document into the reader's tables.
class SoundPackParser {
public:
    SoundPackParser(CorvaSoundPackXML& pack, std::size_t documentSize) : m_pack(pack), m_limit(documentSize) {}

    // Each section is read on its own. A sound just stores its group and bank numbers, and
    // GetEmitterInfo checks the group when asked, so a pack may refer to a group that its table
    // lacks. TiXmlHandle passes a missing node down the chain as null, and the readers accept a
    // null section: groups and banks then still get slot 0, while sounds and events get no slots.
    void Read(TiXmlHandle root) {
        ReadSounds(root.FirstChild("sounds").Element());
        ReadGroups(root.FirstChild("groups").Element());
        ReadGroupMasks(root.FirstChild("groupmasks").Element());
        ReadBanks(root.FirstChild("banks").Element());
        ReadEvents(root.FirstChild("events").Element());
    }

private:
    // The section's "size", 0 when the section or its size is missing.
    std::size_t SectionSize(const TiXmlElement* section, const char* name) const {
        int size = 0;
        if (!section || section->QueryIntAttribute("size", &size) != TIXML_SUCCESS) {
            CorvaLog(3, "Sound pack: section %s has no size\n", name);
            return 0;
        }
        // Must come before the conversion to size_t below, where a negative number would turn into
        // a huge one.
        if (size < 0) {
            CorvaLog(3, "Sound pack: section %s has a negative size %d\n", name, size);
            return 0;
        }
        // For example, a document of 200 bytes that asks for size 1000000 gets 200 slots.
        if (static_cast<std::size_t>(size) > m_limit) {
            CorvaLog(3, "Sound pack: section %s size %d cut to %zu\n", name, size, m_limit);
            return m_limit;
        }
        return static_cast<std::size_t>(size);
    }

    // The element's slot, or -1 (logged) when it has no uid in the table.
    static int SlotOf(const TiXmlElement* element, std::size_t count, const char* kind) {
        // Turns an element's uid into an index that is valid for a table of count slots. Callers
        // skip the element on -1, so one bad element does not stop the rest of its section.
        int uid = -1;
        if (element->QueryIntAttribute("uid", &uid) != TIXML_SUCCESS) {
            CorvaLog(3, "Sound pack: %s without a uid skipped\n", kind);
            return -1;
        }
        if (uid < 0 || static_cast<std::size_t>(uid) >= count) {
            CorvaLog(3, "Sound pack: %s uid %d outside its %zu slots skipped\n", kind, uid, count);
            return -1;
        }
        return uid;
    }

    // Splits "customparam" at semicolons into as many parts as "customparamqty" asks for. With
    // "a;b;c" and a quantity of 2 the parts are "a" and "b;c": splitting stops at the wanted count
    // and the last part keeps the remainder. With a quantity of 5 the count drops to 3. Without a
    // positive quantity there are no parameters, whatever the text holds.
    static void ReadCustomParams(const TiXmlElement* element, int& count, char**& params) {
        // A repeated uid reaches a slot that already holds parameters. Freeing them first avoids a
        // leak, and the null and zero left behind are the result of each early return below.
        releaseCustomParams(count, params);
        const char* text = element->Attribute("customparam");
        if (!text)
            return;
        int wanted = 0;
        if (element->QueryIntAttribute("customparamqty", &wanted) != TIXML_SUCCESS || wanted <= 0)
            return;
        // Text with n separators has n + 1 parts, hence the start at 1.
        int parts = 1;
        for (const char* c = text; *c; ++c)
            parts += *c == ';';
        if (wanted > parts) {
            CorvaLog(3, "Sound pack: custom parameter count %d cut to the %d parts of \"%s\"\n", wanted, parts, text);
            wanted = parts;
        }
        params = static_cast<char**>(CorvaAlloc(sizeof(char*) * static_cast<std::size_t>(wanted)));
        if (!params)
            return;
        // One copy of the whole text serves all the parts; the loop below cuts it up in place.
        params[0] = copyText(text);
        if (!params[0]) {
            CorvaFree(params);
            params = nullptr;
            return;
        }
        // Each round searches from the start of the previous part, which still runs to the end of
        // the text, and ends that part at its separator. Going in order matters, because part j
        // begins where part j - 1 was cut.
        for (int j = 1; j < wanted; ++j) {
            char* separator = std::strchr(params[j - 1], ';');
            *separator = '\0'; // present: the count was cut to the parts found
            params[j] = separator + 1;
        }
        // Set last, so a count above zero implies that both allocations succeeded and every entry
        // is filled.
        count = wanted;
    }

    // Fills the table with defaults before any element is read, so an attribute that a sound
    // leaves out keeps its neutral value: gain, pitch and rolloff 1, no distance limit short of
    // FLT_MAX, and group 0. The slots start with null pointers, which lets ReadSound release the
    // old strings without asking whether the slot was used.
    void ReadSounds(const TiXmlElement* section) {
        const std::size_t count = SectionSize(section, "sounds");
        SoundXMLDef blank = {};
        blank.format = FT_NONE;
        blank.refDistance = 1.0f;
        blank.maxDistance = FLT_MAX;
        blank.rolloff = 1.0f;
        blank.baseGain = blank.minGainMod = blank.maxGainMod = 1.0f;
        blank.basePitch = blank.minPitchMod = blank.maxPitchMod = 1.0f;
        m_pack.m_sounds.assign(count, blank);
        if (!section)
            return;
        for (const TiXmlElement* element = section->FirstChildElement("sound"); element;
             element = element->NextSiblingElement("sound")) {
            const int uid = SlotOf(element, count, "sound");
            if (uid >= 0)
                ReadSound(element, uid);
        }
    }

    // Fills one slot from its element. Label and format have to be read before the file name,
    // which may be built from both.
    void ReadSound(const TiXmlElement* element, int uid) {
        SoundXMLDef& sound = m_pack.m_sounds[static_cast<std::size_t>(uid)];
        // A second element with the same uid writes over the first, so the strings that the slot
        // owns are given back before new ones are stored.
        CorvaFree(sound.label);
        CorvaFree(sound.fileName);
        sound.label = sound.fileName = nullptr;
        sound.uid = uid;
        int value = 0;
        // The number goes through a local int because the slot's field is narrower than the int
        // that TinyXML writes.
        if (element->QueryIntAttribute("bank", &value) == TIXML_SUCCESS)
            sound.bank = static_cast<int8_t>(value);
        if (element->QueryIntAttribute("group", &value) == TIXML_SUCCESS)
            sound.group = static_cast<int8_t>(value);
        element->QueryIntAttribute("priority", &sound.priority);
        sound.loop = beginsWith(element->Attribute("loop"), 'y');
        const char* label = element->Attribute("label");
        sound.label = copyText(label ? label : "");
        sound.format = static_cast<int8_t>(codeOf(element->Attribute("format"), FORMAT_CODES, sound.format));
        sound.loadingFlags = static_cast<CorvaSourceLoadingFlags>(
            codeOf(element->Attribute("loadingflags"), LOADING_CODES, static_cast<int>(sound.loadingFlags)));
        if (const char* fileName = element->Attribute("filename")) {
            sound.fileName = copyText(fileName);
        } else if (const char* extension = extensionOf(sound.format)) {
            // Without a "filename" the name is the label plus the format's extension: label "door"
            // with format "ogg" gives "door.ogg".
            CorvaString built(sound.label ? sound.label : "");
            built += extension;
            sound.fileName = copyText(built.c_str());
        }
        readFloat(element, "refdistance", sound.refDistance);
        readFloat(element, "maxdistance", sound.maxDistance);
        readFloat(element, "rolloff", sound.rolloff);
        readFloat(element, "basegain", sound.baseGain);
        readFloat(element, "mingainmod", sound.minGainMod);
        readFloat(element, "maxgainmod", sound.maxGainMod);
        readFloat(element, "basepitch", sound.basePitch);
        readFloat(element, "minpitchmod", sound.minPitchMod);
        readFloat(element, "maxpitchmod", sound.maxPitchMod);
        ReadCustomParams(element, sound.customParamCount, sound.customParams);
        // Assignment through the index operator lets the last sound with a given label win.
        // GetEventUid, by contrast, returns the first event that matches.
        m_pack.m_soundLabels[CorvaString(sound.label ? sound.label : "")] = uid;
    }

    void ReadGroups(const TiXmlElement* section) {
        // The extra slot makes the uid equal to "size" usable: size 3 gives slots 0 to 3. It also
        // means that there is a slot 0 even without a section, and its uid of 0 makes it count as
        // defined. A sound that names no group therefore still finds group 0, which is flat unless
        // an element changes it.
        const std::size_t count = SectionSize(section, "groups") + 1;
        m_pack.m_groups.assign(count, GroupXMLDef{0, CorvaString(), CorvaString(), C3DST_FLAT});
        if (!section)
            return;
        for (const TiXmlElement* element = section->FirstChildElement("group"); element;
             element = element->NextSiblingElement("group")) {
            const int uid = SlotOf(element, count, "group");
            if (uid < 0)
                continue;
            GroupXMLDef& group = m_pack.m_groups[static_cast<std::size_t>(uid)];
            group.uid = uid;
            // The first letter decides: 'y' for world, 'r' for relative, anything else for flat.
            // Without the attribute the slot keeps the mode it had.
            if (const char* mode = element->Attribute("pos3d"))
                group.mode = beginsWith(mode, 'y') ? C3DST_WORLD : beginsWith(mode, 'r') ? C3DST_RELATIVE : C3DST_FLAT;
            const char* bus = element->Attribute("bus");
            group.bus = bus ? bus : "";
            const char* name = element->Attribute("name");
            group.name = name ? name : "";
        }
    }

    void ReadGroupMasks(const TiXmlElement* section) {
        if (!section)
            return;
        for (const TiXmlElement* element = section->FirstChildElement("groupmask"); element;
             element = element->NextSiblingElement("groupmask")) {
            int mask = 0;
            const char* label = element->Attribute("label");
            // A mask is stored only when both its label and its number are present; other elements
            // are passed over without a log entry. A repeated label keeps the last mask.
            if (label && element->QueryIntAttribute("mask", &mask) == TIXML_SUCCESS)
                m_pack.m_groupMasks[CorvaString(label)] = mask;
        }
    }

    void ReadBanks(const TiXmlElement* section) {
        // Sized like the groups, with one slot more than "size", so slot 0 exists and counts as
        // defined even when the section is missing.
        const std::size_t count = SectionSize(section, "banks") + 1;
        m_pack.m_banks.assign(count, BankXMLDef{0, BEHAVIOUR_REFUSE, 2147483647, -2147483647, CorvaString()});
        if (!section)
            return;
        for (const TiXmlElement* element = section->FirstChildElement("bank"); element;
             element = element->NextSiblingElement("bank")) {
            const int uid = SlotOf(element, count, "bank");
            if (uid < 0)
                continue;
            BankXMLDef& bank = m_pack.m_banks[static_cast<std::size_t>(uid)];
            bank.uid = uid;
            // TinyXML leaves the target alone when the attribute is missing or not a number, so
            // the defaults from the assign above survive.
            element->QueryIntAttribute("maxplaybacks", &bank.maxPlaybacks);
            element->QueryIntAttribute("threshold", &bank.threshold);
            const char* name = element->Attribute("name");
            bank.name = name ? name : "";
            bank.behaviour = codeOf(element->Attribute("behaviour"), BEHAVIOUR_CODES, bank.behaviour);
        }
    }

    void ReadEvents(const TiXmlElement* section) {
        const std::size_t count = SectionSize(section, "events");
        // Release has emptied the table before parsing, so resize creates each slot anew, with no
        // pool or label from an earlier pack.
        m_pack.m_events.resize(count);
        for (EventXMLDef& event : m_pack.m_events) {
            // Type -1 is neither random nor playlist: GetEventSoundUid picks nothing for such an
            // event. Probability 100 makes each roll succeed until "params" says otherwise.
            event.type = -1;
            event.probability = 100;
        }
        if (!section)
            return;
        for (const TiXmlElement* element = section->FirstChildElement("event"); element;
             element = element->NextSiblingElement("event")) {
            const int uid = SlotOf(element, count, "event");
            if (uid >= 0)
                ReadEvent(element, uid);
        }
    }

    // Appends the numbers of a list separated by blanks or commas, in their written order, which
    // is the order a playlist plays. "12, 7 9" gives 12, 7 and 9. The uids are not compared with
    // the sound table here; one that matches no defined sound fails later, when its info is
    // requested.
    static void ReadPool(const char* text, CorvaVector<int>& pool) {
        const char* c = text;
        while (*c) {
            while (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n' || *c == ',')
                ++c;
            if (!*c)
                break;
            // Checked before each push, so the limit itself is the largest size the pool reaches
            // here, and the log entry appears only when a further sound was waiting.
            if (pool.size() >= CorvaSoundPackXML::MAX_EVENT_POOL) {
                CorvaLog(3, "Sound pack: event pool cut at %d sounds\n", CorvaSoundPackXML::MAX_EVENT_POOL);
                return;
            }
            pool.push_back(std::atoi(c));
            while (*c && *c != ' ' && *c != '\t' && *c != '\r' && *c != '\n' && *c != ',')
                ++c;
        }
    }

    // The steps depend on one another: ReadParams limits the withheld count by the pool's size and
    // logs the label, so label and pool come first, and the cursor is taken from the finished
    // pool.
    void ReadEvent(const TiXmlElement* element, int uid) {
        EventXMLDef& event = m_pack.m_events[static_cast<std::size_t>(uid)];
        event.uid = uid;
        CorvaFree(event.label);
        const char* label = element->Attribute("label");
        event.label = copyText(label ? label : "");
        event.type = static_cast<int16_t>(codeOf(element->Attribute("type"), EVENT_TYPE_CODES, event.type));
        if (const char* value = element->Attribute("value"))
            ReadPool(value, event.pool);
        if (const char* params = element->Attribute("params"))
            ReadParams(params, event);
        ReadCustomParams(element, event.customParamCount, event.customParams);
        // A cursor at the pool's end makes the first playlist pick wrap round to entry 0.
        // ResetEvent restores the same state.
        event.cursor = static_cast<int16_t>(event.pool.size());
    }

    // "count probability": the withheld count, at most the pool, and the chance in percent.
    static void ReadParams(const char* text, EventXMLDef& event) {
        char* end = nullptr;
        // If strtol finds no digits, end stays at the start of the text, and both values keep
        // their defaults. With a pool of 4 sounds, "6 150" becomes 4 withheld and probability 100;
        // "2" alone sets the withheld count and leaves the probability as it was.
        long withheld = std::strtol(text, &end, 10);
        if (end == text)
            return;
        const long poolSize = static_cast<long>(event.pool.size());
        event.withheld = static_cast<int16_t>(withheld < 0 ? 0 : withheld > poolSize ? poolSize : withheld);
        const char* rest = end;
        // strtol skips blanks by itself but not a semicolon, so this loop is what allows "2;50" as
        // well as "2 50".
        while (*rest == ' ' || *rest == '\t' || *rest == ';')
            ++rest;
        long probability = std::strtol(rest, &end, 10);
        if (end == rest)
            return;
        if (probability > 100)
            probability = 100;
        if (probability < -100)
            probability = -100;
        event.probability = static_cast<int16_t>(probability);
        if (probability == 0)
            CorvaLog(3, "Playback probability of %s is 0\n", event.label ? event.label : "");
    }

    CorvaSoundPackXML& m_pack;
    // The document's length in bytes, the upper limit for each section's size.
    std::size_t m_limit;
};

// The load's result is dropped here; after a failure the object is valid but its tables are empty.
CorvaSoundPackXML::CorvaSoundPackXML(const char* path) { LoadXML(path); }

CorvaSoundPackXML::~CorvaSoundPackXML() { Release(); }

// The tables hold raw pointers, so the strings and parameters must be freed before the vectors are
// cleared. Every pointer handed out earlier through an info struct or a custom parameter query
// becomes invalid here, and so at the start of each LoadXML too.
void CorvaSoundPackXML::Release() {
    for (SoundXMLDef& sound : m_sounds) {
        CorvaFree(sound.label);
        CorvaFree(sound.fileName);
        releaseCustomParams(sound.customParamCount, sound.customParams);
    }
    for (EventXMLDef& event : m_events) {
        CorvaFree(event.label);
        releaseCustomParams(event.customParamCount, event.customParams);
    }
    m_sounds.clear();
    m_groups.clear();
    m_banks.clear();
    m_events.clear();
    m_soundLabels.clear();
    m_groupMasks.clear();
}

// Replaces the present pack with the one at path. The old content is dropped first, so a failed
// load leaves the pack empty and does not bring the former one back. True means that the file was
// read in full; a document that TinyXML rejects leaves the tables empty.
bool CorvaSoundPackXML::LoadXML(const char* path) {
    Release();
    FileSystemInterface* fileSystem = FileSystemInterface::GetInstance();
    if (!fileSystem || !path)
        return false;
    FileInterface* file = fileSystem->OpenFile(path, CFAM_RB);
    if (!file)
        return false;
    // The size starts at -1 so that a failed seek to the end falls into the same check as an empty
    // file.
    int size = -1;
    if (file->Seek(0, CFSO_END) == 0)
        size = file->Tell();
    if (size <= 0 || file->Seek(0, CFSO_START) != 0) {
        fileSystem->CloseFile(file);
        return false;
    }
    char* text = static_cast<char*>(CorvaAlloc(static_cast<std::size_t>(size) + 1));
    if (!text) {
        fileSystem->CloseFile(file);
        return false;
    }
    // Asks for one block of the whole size, so a short read does not count as 1 and is rejected.
    // The file is closed before the result is looked at, which covers both outcomes.
    const int read = file->Read(text, size, 1);
    fileSystem->CloseFile(file);
    if (read != 1) {
        CorvaFree(text);
        return false;
    }
    // Parse expects a terminated string; the extra byte allocated above is for this.
    text[size] = '\0';

    TiXmlDocument document;
    document.Parse(text);
    if (!document.Error()) {
        SoundPackParser parser(*this, static_cast<std::size_t>(size));
        parser.Read(TiXmlHandle(&document).FirstChild("soundpack"));
    }
    // The tables keep copies of all the text they need, so neither this buffer nor the document
    // has to outlive the call.
    CorvaFree(text);
    return true;
}

// The range test comes first because it guards the index. Untouched slots carry uid 0, so slot 5
// without an element compares 0 with 5 and is undefined.
bool CorvaSoundPackXML::SoundDefined(int uid) const {
    return uid >= 0 && uid < GetSoundCount() && m_sounds[static_cast<std::size_t>(uid)].uid == uid;
}
bool CorvaSoundPackXML::GroupDefined(int uid) const {
    return uid >= 0 && uid < GetGroupCount() && m_groups[static_cast<std::size_t>(uid)].uid == uid;
}
bool CorvaSoundPackXML::BankDefined(int uid) const {
    return uid >= 0 && uid < GetBankCount() && m_banks[static_cast<std::size_t>(uid)].uid == uid;
}
bool CorvaSoundPackXML::EventDefined(int uid) const {
    return EventInTable(uid) && m_events[static_cast<std::size_t>(uid)].uid == uid;
}

// Gives -1 for a null or unknown label. The lookups by uid reject -1, which is why the overloads
// that take a label can pass the result on unchecked.
int CorvaSoundPackXML::GetSoundUid(const char* label) const {
    if (!label)
        return -1;
    const auto found = m_soundLabels.find(CorvaString(label));
    return found == m_soundLabels.end() ? -1 : found->second;
}

// A linear search without regard to case. The slot's index is computed from its address in the
// vector; slots that no element named have a null label and are skipped.
int CorvaSoundPackXML::GetEventUid(const char* label) const {
    if (!label)
        return -1;
    for (const EventXMLDef& event : m_events)
        if (event.label && strcasecmp(event.label, label) == 0)
            return static_cast<int>(&event - m_events.data());
    return -1;
}

// Unlike the event search, this compares with the string's own equality, not strcasecmp. The first
// match wins, as it does in GetBankUid.
int CorvaSoundPackXML::GetGroupUid(const char* name) const {
    if (!name)
        return -1;
    for (const GroupXMLDef& group : m_groups)
        if (group.name == name)
            return static_cast<int>(&group - m_groups.data());
    return -1;
}

int CorvaSoundPackXML::GetBankUid(const char* name) const {
    if (!name)
        return -1;
    for (const BankXMLDef& bank : m_banks)
        if (bank.name == name)
            return static_cast<int>(&bank - m_banks.data());
    return -1;
}

// The mask is 0 after any failure, so the return value is needed to tell a stored mask of 0 from
// an unknown label.
bool CorvaSoundPackXML::GetGroupMask(const char* label, int& mask) const {
    mask = 0;
    if (!label)
        return false;
    const auto found = m_groupMasks.find(CorvaString(label));
    if (found == m_groupMasks.end())
        return false;
    mask = found->second;
    return true;
}

// The pointers in info are borrowed from the pack and must not be freed; they last until the next
// LoadXML or the pack's end.
bool CorvaSoundPackXML::GetDataSourceInfo(int uid, DataSourceInfoXML& info) const {
    if (!SoundDefined(uid))
        return false;
    const SoundXMLDef& sound = m_sounds[static_cast<std::size_t>(uid)];
    info.uid = uid;
    info.label = sound.label;
    info.fileName = sound.fileName;
    info.format = static_cast<FormatTypes>(sound.format);
    info.group = sound.group;
    info.bank = sound.bank;
    info.loadingFlags = sound.loadingFlags;
    info.customParamCount = sound.customParamCount;
    info.customParams = sound.customParams;
    return true;
}

// The outputs are written only after success, so they keep the caller's values when the sound is
// undefined. The other overloads with separate outputs work the same way, apart from the uid of
// the label versions, which becomes -1 for an unknown label.
bool CorvaSoundPackXML::GetDataSourceInfo(int uid, const char*& fileName, FormatTypes& format, int& group,
                                          int& bank, CorvaSourceLoadingFlags& flags) const {
    DataSourceInfoXML info;
    if (!GetDataSourceInfo(uid, info))
        return false;
    fileName = info.fileName;
    format = info.format;
    group = info.group;
    bank = info.bank;
    flags = info.loadingFlags;
    return true;
}

// Joins a sound with its group, which supplies the mode and the bus. It therefore fails for a
// defined sound whose group is undefined, although GetDataSourceInfo succeeds for that sound.
bool CorvaSoundPackXML::GetEmitterInfo(int uid, EmitterInfoXML& info) const {
    if (!SoundDefined(uid))
        return false;
    const SoundXMLDef& sound = m_sounds[static_cast<std::size_t>(uid)];
    if (!GroupDefined(sound.group))
        return false;
    const GroupXMLDef& group = m_groups[static_cast<std::size_t>(sound.group)];
    info.uid = uid;
    info.label = sound.label;
    info.priority = sound.priority;
    info.group = sound.group;
    info.loop = sound.loop;
    info.mode = group.mode;
    info.bus = group.bus.c_str();
    info.refDistance = sound.refDistance;
    info.maxDistance = sound.maxDistance;
    info.rolloff = sound.rolloff;
    info.baseGain = sound.baseGain;
    info.minGainMod = sound.minGainMod;
    info.maxGainMod = sound.maxGainMod;
    info.basePitch = sound.basePitch;
    info.minPitchMod = sound.minPitchMod;
    info.maxPitchMod = sound.maxPitchMod;
    info.customParamCount = sound.customParamCount;
    info.customParams = sound.customParams;
    return true;
}

bool CorvaSoundPackXML::GetEmitterInfo(int uid, int& priority, int& group, bool& loop, Corva3DSoundType& mode,
                                       const char*& bus) const {
    EmitterInfoXML info;
    if (!GetEmitterInfo(uid, info))
        return false;
    priority = info.priority;
    group = info.group;
    loop = info.loop;
    mode = info.mode;
    bus = info.bus;
    return true;
}

bool CorvaSoundPackXML::GetGroupInfo(int uid, GroupInfoXML& info) const {
    if (!GroupDefined(uid))
        return false;
    const GroupXMLDef& group = m_groups[static_cast<std::size_t>(uid)];
    info.uid = uid;
    info.bus = group.bus.c_str();
    info.name = group.name.c_str();
    info.mode = group.mode;
    return true;
}

bool CorvaSoundPackXML::GetGroupInfo(int uid, const char*& bus, Corva3DSoundType& mode) const {
    GroupInfoXML info;
    if (!GetGroupInfo(uid, info))
        return false;
    bus = info.bus;
    mode = info.mode;
    return true;
}

bool CorvaSoundPackXML::GetBankInfo(int uid, BankInfoXML& info) const {
    if (!BankDefined(uid))
        return false;
    const BankXMLDef& bank = m_banks[static_cast<std::size_t>(uid)];
    info.uid = uid;
    info.behaviour = bank.behaviour;
    info.maxPlaybacks = bank.maxPlaybacks;
    info.threshold = bank.threshold;
    info.name = bank.name.c_str();
    return true;
}

bool CorvaSoundPackXML::GetBankInfo(int uid, int& threshold, int& maxPlaybacks, int& behaviour) const {
    BankInfoXML info;
    if (!GetBankInfo(uid, info))
        return false;
    threshold = info.threshold;
    maxPlaybacks = info.maxPlaybacks;
    behaviour = info.behaviour;
    return true;
}

// The pool pointer leads into the event's live vector. GetEventSoundUid and ResetEvent change that
// vector, so pointer and size should be used before either is called again.
bool CorvaSoundPackXML::GetEventInfo(int uid, EventInfoXML& info) const {
    if (!EventDefined(uid))
        return false;
    const EventXMLDef& event = m_events[static_cast<std::size_t>(uid)];
    info.uid = uid;
    info.label = event.label;
    info.pool = event.pool.data();
    info.poolSize = static_cast<int>(event.pool.size());
    info.type = event.type;
    info.withheld = event.withheld;
    info.probability = event.probability;
    info.customParamCount = event.customParamCount;
    info.customParams = event.customParams;
    return true;
}

bool CorvaSoundPackXML::GetDataSourceInfo(const char* label, int& uid, const char*& fileName, FormatTypes& format,
                                          int& group, int& bank, CorvaSourceLoadingFlags& flags) const {
    uid = GetSoundUid(label);
    return GetDataSourceInfo(uid, fileName, format, group, bank, flags);
}
bool CorvaSoundPackXML::GetDataSourceInfo(const char* label, DataSourceInfoXML& info) const {
    return GetDataSourceInfo(GetSoundUid(label), info);
}
bool CorvaSoundPackXML::GetEmitterInfo(const char* label, int& uid, int& priority, int& group, bool& loop,
                                       Corva3DSoundType& mode, const char*& bus) const {
    uid = GetSoundUid(label);
    return GetEmitterInfo(uid, priority, group, loop, mode, bus);
}
bool CorvaSoundPackXML::GetEmitterInfo(const char* label, EmitterInfoXML& info) const {
    return GetEmitterInfo(GetSoundUid(label), info);
}
bool CorvaSoundPackXML::GetGroupInfo(const char* name, int& uid, const char*& bus, Corva3DSoundType& mode) const {
    uid = GetGroupUid(name);
    return GetGroupInfo(uid, bus, mode);
}
bool CorvaSoundPackXML::GetGroupInfo(const char* name, GroupInfoXML& info) const {
    return GetGroupInfo(GetGroupUid(name), info);
}
bool CorvaSoundPackXML::GetBankInfo(const char* name, int& uid, int& threshold, int& maxPlaybacks,
                                    int& behaviour) const {
    uid = GetBankUid(name);
    return GetBankInfo(uid, threshold, maxPlaybacks, behaviour);
}
bool CorvaSoundPackXML::GetBankInfo(const char* name, BankInfoXML& info) const {
    return GetBankInfo(GetBankUid(name), info);
}
bool CorvaSoundPackXML::GetEventInfo(const char* label, EventInfoXML& info) const {
    return GetEventInfo(GetEventUid(label), info);
}

namespace {

// Clears text first, so each failure leaves it null. The caller has already checked the uid.
bool customParam(int count, char* const* params, int index, const char*& text) {
    text = nullptr;
    if (index < 0 || index >= count || !params)
        return false;
    text = params[index];
    return true;
}

} // namespace

// Testing the table range is enough here: a slot that no element named has a parameter count of 0,
// so customParam refuses each index.
bool CorvaSoundPackXML::GetSoundCustomParam(int uid, int index, const char*& text) const {
    text = nullptr;
    if (uid < 0 || uid >= GetSoundCount())
        return false;
    const SoundXMLDef& sound = m_sounds[static_cast<std::size_t>(uid)];
    return customParam(sound.customParamCount, sound.customParams, index, text);
}
bool CorvaSoundPackXML::GetSoundCustomParam(const char* label, int index, const char*& text) const {
    return GetSoundCustomParam(GetSoundUid(label), index, text);
}
bool CorvaSoundPackXML::GetEventCustomParam(int uid, int index, const char*& text) const {
    text = nullptr;
    if (!EventInTable(uid))
        return false;
    const EventXMLDef& event = m_events[static_cast<std::size_t>(uid)];
    return customParam(event.customParamCount, event.customParams, index, text);
}
bool CorvaSoundPackXML::GetEventCustomParam(const char* label, int index, const char*& text) const {
    return GetEventCustomParam(GetEventUid(label), index, text);
}

// Counts the sounds that can be picked now. Those withheld in a random event's history are not
// included: with 5 sounds and 2 withheld, the answer is 3 after two successful picks.
int CorvaSoundPackXML::GetEventSize(int uid) const {
    return EventInTable(uid) ? static_cast<int>(m_events[static_cast<std::size_t>(uid)].pool.size()) : -1;
}
int CorvaSoundPackXML::GetEventSize(const char* label) const { return GetEventSize(GetEventUid(label)); }

// Picks the event's next sound and moves its state on, so repeated calls give different results.
// False means an unknown event or an empty pool. True with soundUid -1 means that the event exists
// but plays nothing this time, because the roll failed or the type is neither random nor playlist.
bool CorvaSoundPackXML::GetEventSoundUid(int uid, int& soundUid) {
    if (!EventInTable(uid))
        return false;
    EventXMLDef& event = m_events[static_cast<std::size_t>(uid)];
    if (event.pool.empty())
        return false;
    soundUid = -1;
    // The roll is between 0 and 99, so probability 100 always passes and 0 or less never does. A
    // failed roll returns before the pool, history and cursor are touched.
    if (std::rand() % 100 >= event.probability)
        return true;
    if (event.type == 0) {
        const std::size_t pick = static_cast<std::size_t>(std::rand()) % event.pool.size();
        soundUid = event.pool[pick];
        event.history.push_back(soundUid);
        // The last entry fills the gap, which removes the pick without shifting the others. The
        // pool's order changes, which does not matter for random picks.
        event.pool[pick] = event.pool.back();
        event.pool.pop_back();
        // The history holds the latest picks, oldest first. With pool 4, 7, 9 and one withheld,
        // picking 4 leaves 9, 7 and history 4; picking 7 then makes the history two long, so 4
        // returns and 7 stays out. The empty test covers a withheld count as large as the pool:
        // the oldest pick returns at once, so there is a sound for the next call.
        if (static_cast<int>(event.history.size()) > event.withheld || event.pool.empty()) {
            event.pool.push_back(event.history.front());
            event.history.pop_front();
        }
    } else if (event.type == 1) {
        // Wraps at the end and also handles the starting position. With pool 4, 7 the cursor
        // starts at 2, becomes 0 and plays 4, then plays 7 at 1, and wraps at 2 again.
        if (event.cursor < 0 || static_cast<std::size_t>(event.cursor) >= event.pool.size())
            event.cursor = 0;
        soundUid = event.pool[static_cast<std::size_t>(event.cursor)];
        ++event.cursor;
    }
    return true;
}
bool CorvaSoundPackXML::GetEventSoundUid(const char* label, int& soundUid) {
    return GetEventSoundUid(GetEventUid(label), soundUid);
}

// Puts the withheld sounds back in the pool and sets the cursor to the end, so a playlist starts
// again with its first sound. A playlist has no history, so its order is kept.
bool CorvaSoundPackXML::ResetEvent(int uid) {
    if (!EventInTable(uid))
        return false;
    EventXMLDef& event = m_events[static_cast<std::size_t>(uid)];
    for (int sound : event.history)
        event.pool.push_back(sound);
    event.history.clear();
    event.cursor = static_cast<int16_t>(event.pool.size());
    return true;
}
bool CorvaSoundPackXML::ResetEvent(const char* label) { return ResetEvent(GetEventUid(label)); }

// A sound takes precedence over an event with the same label. The event path makes a real pick,
// which advances the event even if the lookup that follows fails. When the event plays nothing,
// picked is -1 and GetEmitterInfo returns false, so the caller cannot tell a failed roll from an
// unknown label.
bool CorvaSoundPackXML::GetEmitterInfoFromSoundOrEvent(const char* label, EmitterInfoXML& info) {
    const int sound = GetSoundUid(label);
    if (sound >= 0)
        return GetEmitterInfo(sound, info);
    int picked = -1;
    if (!GetEventSoundUid(GetEventUid(label), picked))
        return false;
    return GetEmitterInfo(picked, info);
}

} // namespace corva
