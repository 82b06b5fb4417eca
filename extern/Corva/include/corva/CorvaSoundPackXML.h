#pragma once

#include "corva/CorvaMemory.h"
#include "corva/CorvaTypes.h"
#include "corva/DataSourceTypes.h"

#include <cstdint>

namespace corva {

// Orders C texts as strcasecmp does (letters without case).
struct c8stringcomp {
    bool operator()(const CorvaString& a, const CorvaString& b) const;
};

// One sound slot. Texts are CorvaAlloc blocks owned by the reader; the
// custom parameters are one copied text cut at ';', the first pointer owning it.
struct SoundXMLDef {
    int uid;
    int priority;
    char* label;
    char* fileName;
    CorvaSourceLoadingFlags loadingFlags;
    int8_t format; // FormatTypes
    int8_t bank;
    int8_t group;
    bool loop;
    float refDistance;
    float maxDistance;
    float rolloff;
    float baseGain;
    float minGainMod;
    float maxGainMod;
    float basePitch;
    float minPitchMod;
    float maxPitchMod;
    int customParamCount;
    char** customParams;
};

struct GroupXMLDef {
    int uid;
    CorvaString bus;
    CorvaString name;
    Corva3DSoundType mode;
};

struct BankXMLDef {
    int uid;
    int behaviour; // a PriorityBankBehavior value: 0 to 2 steal, 3 refuses
    int maxPlaybacks;
    int threshold;
    CorvaString name;
};

struct EventXMLDef {
    int uid;
    char* label;
    CorvaList<int> history; // withheld sound uids, oldest first
    CorvaVector<int> pool;
    int16_t type;     // -1 none, 0 random, 1 playlist
    int16_t withheld; // how many recent picks stay out of the pool
    int16_t probability;
    int16_t cursor;
    int customParamCount;
    char** customParams;
};

// Results of the queries; their texts and the pool point into the reader's
// tables and stay valid until the next LoadXML (the pool only until the
// event's next pick or reset).
struct DataSourceInfoXML {
    int uid;
    const char* label;
    const char* fileName;
    FormatTypes format;
    int group;
    int bank;
    CorvaSourceLoadingFlags loadingFlags;
    int customParamCount;
    const char* const* customParams;
};

struct EmitterInfoXML {
    int uid;
    const char* label;
    int priority;
    int group;
    bool loop;
    Corva3DSoundType mode;
    const char* bus;
    float refDistance;
    float maxDistance;
    float rolloff;
    float baseGain;
    float minGainMod;
    float maxGainMod;
    float basePitch;
    float minPitchMod;
    float maxPitchMod;
    int customParamCount;
    const char* const* customParams;
};

struct GroupInfoXML {
    int uid;
    const char* bus;
    const char* name;
    Corva3DSoundType mode;
};

struct BankInfoXML {
    int uid;
    int behaviour;
    int maxPlaybacks;
    int threshold;
    const char* name;
};

struct EventInfoXML {
    int uid;
    const char* label;
    const int* pool;
    int poolSize;
    int type;
    int withheld;
    int probability;
    int customParamCount;
    const char* const* customParams;
};

// The sound-pack description ("sounds.xml"): sounds, groups, group masks,
// priority banks and events in tables indexed by uid, read once through the
// library file system. Queries by uid answer false, and leave their outputs
// alone, for a negative uid, one beyond the table, or a slot no element
// defined (slot 0 always counts as defined). Main thread only; no locks.
class CorvaSoundPackXML {
public:
    // The most entries an event's pool may hold (its cursor is 16 bits).
    enum { MAX_EVENT_POOL = 32767 };

    CorvaSoundPackXML() = default;
    explicit CorvaSoundPackXML(const char* path);
    ~CorvaSoundPackXML();
    CorvaSoundPackXML(const CorvaSoundPackXML&) = delete;
    CorvaSoundPackXML& operator=(const CorvaSoundPackXML&) = delete;

    // False, with empty tables, when the file is missing, unreadable or
    // empty; a document TinyXML refuses gives true with empty tables.
    bool LoadXML(const char* path);

    int GetSoundCount() const { return static_cast<int>(m_sounds.size()); }
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    int GetBankCount() const { return static_cast<int>(m_banks.size()); }
    int GetEventCount() const { return static_cast<int>(m_events.size()); }

    // Labels and names to uids; -1 when unknown. Sound and event labels
    // ignore letter case, group and bank names do not.
    int GetSoundUid(const char* label) const;
    int GetEventUid(const char* label) const;
    int GetGroupUid(const char* name) const;
    int GetBankUid(const char* name) const;
    // False, and mask 0, for an unknown label (case counts).
    bool GetGroupMask(const char* label, int& mask) const;

    bool GetDataSourceInfo(int uid, const char*& fileName, FormatTypes& format, int& group, int& bank,
                           CorvaSourceLoadingFlags& flags) const;
    bool GetDataSourceInfo(int uid, DataSourceInfoXML& info) const;
    // The sound's group slot must be defined: it gives the 3D mode and bus.
    bool GetEmitterInfo(int uid, int& priority, int& group, bool& loop, Corva3DSoundType& mode,
                        const char*& bus) const;
    bool GetEmitterInfo(int uid, EmitterInfoXML& info) const;
    bool GetGroupInfo(int uid, const char*& bus, Corva3DSoundType& mode) const;
    bool GetGroupInfo(int uid, GroupInfoXML& info) const;
    // behaviour: the PriorityBankBehavior value (0 to 3).
    bool GetBankInfo(int uid, int& threshold, int& maxPlaybacks, int& behaviour) const;
    bool GetBankInfo(int uid, BankInfoXML& info) const;
    bool GetEventInfo(int uid, EventInfoXML& info) const;

    // The same by label or name; the forms with separate outputs also give
    // the uid found (-1 when the label is unknown).
    bool GetDataSourceInfo(const char* label, int& uid, const char*& fileName, FormatTypes& format, int& group,
                           int& bank, CorvaSourceLoadingFlags& flags) const;
    bool GetDataSourceInfo(const char* label, DataSourceInfoXML& info) const;
    bool GetEmitterInfo(const char* label, int& uid, int& priority, int& group, bool& loop, Corva3DSoundType& mode,
                        const char*& bus) const;
    bool GetEmitterInfo(const char* label, EmitterInfoXML& info) const;
    bool GetGroupInfo(const char* name, int& uid, const char*& bus, Corva3DSoundType& mode) const;
    bool GetGroupInfo(const char* name, GroupInfoXML& info) const;
    bool GetBankInfo(const char* name, int& uid, int& threshold, int& maxPlaybacks, int& behaviour) const;
    bool GetBankInfo(const char* name, BankInfoXML& info) const;
    bool GetEventInfo(const char* label, EventInfoXML& info) const;

    // The index-th custom parameter of a slot in the table (defined or not);
    // false and null outside 0 .. count - 1.
    bool GetSoundCustomParam(int uid, int index, const char*& text) const;
    bool GetSoundCustomParam(const char* label, int index, const char*& text) const;
    bool GetEventCustomParam(int uid, int index, const char*& text) const;
    bool GetEventCustomParam(const char* label, int index, const char*& text) const;

    // Sounds in the event's pool now (withheld ones not counted); -1 outside the table.
    int GetEventSize(int uid) const;
    int GetEventSize(const char* label) const;
    // Picks the event's next sound: -1 when the probability says no or the
    // type picks nothing. False outside the table or for an empty pool.
    bool GetEventSoundUid(int uid, int& soundUid);
    bool GetEventSoundUid(const char* label, int& soundUid);
    // Returns the withheld sounds to the pool and restarts the playlist.
    bool ResetEvent(int uid);
    bool ResetEvent(const char* label);

    // The sound's record, or for an event the record of the sound it picks
    // (the pick is consumed).
    bool GetEmitterInfoFromSoundOrEvent(const char* label, EmitterInfoXML& info);

private:
    void Release();
    bool SoundDefined(int uid) const;
    bool GroupDefined(int uid) const;
    bool BankDefined(int uid) const;
    bool EventDefined(int uid) const;
    bool EventInTable(int uid) const { return uid >= 0 && uid < GetEventCount(); }

    CorvaVector<SoundXMLDef> m_sounds;
    CorvaVector<GroupXMLDef> m_groups;
    CorvaVector<BankXMLDef> m_banks;
    CorvaVector<EventXMLDef> m_events;
    CorvaMap<CorvaString, int, c8stringcomp> m_soundLabels;
    CorvaMap<CorvaString, int> m_groupMasks;

    friend class SoundPackParser;
};

} // namespace corva
