#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"

#include <map>

class Entity;
class EntityManager;
class Game;
class GamePlayer;
class IStateSink;
class RTSStream;
struct BoolWithReason;
struct ResearchProps;

// The research state of one building. A local upgrade (a research whose
// global flag is clear) belongs to the building: its state lives here, so
// two buildings of one type upgrade independently. A player research belongs
// to the owner: every operation forwards it to the GamePlayer, so callers
// never need to know which kind a research index is.
//
// Owned, saved and loaded by the building's production queue. Research
// indices are not checked against the research list here: the queue and the
// interface pass indices of the database.
class EntityResearch {
public:
    // One local upgrade of the building. state: bit 0 running, the completed
    // level above it (the player's research bytes use the same encoding).
    struct LocalUpgrade {
        quarn::s16 researchId = 0;
        quarn::u8 state = 0;
        // Running or completed partner researches that lock this one.
        quarn::s8 locks = 0;
        // A free slot for the owner.
        quarn::s32 userData = 0;

        bool IsRunning() const { return (state & 1u) != 0; }
        // The completed level, read as a signed 7-bit number.
        int CompletedLevel() const { return quarn::s8(state) >> 1; }
    };
    typedef std::map<quarn::s16, LocalUpgrade> UpgradeMap;

    // The upgrades the database gives the building's template, for its
    // owner. The match's database is read once, here.
    explicit EntityResearch(const ManagedPtr<Entity>& building);
    // An empty state for a saved one to be read into.
    EntityResearch();
    virtual ~EntityResearch();
    EntityResearch(const EntityResearch&) = delete;
    EntityResearch& operator=(const EntityResearch&) = delete;

    // Whether this building may start the research now.
    BoolWithReason CanResearchItem(int research) const;
    // Starts it when allowed (a local upgrade's partner gains a lock); true
    // when it started.
    bool StartResearch(int research);
    // Stops a running research; the refund is the production queue's.
    void CancelResearch(int research);
    // Finishes the running level. A partner stays locked for good.
    void CompleteResearch(int research);
    // The completed level; 0 when none or not offered.
    int IsResearchCompleted(int research) const;
    // The level being researched (completed + 1) while it runs, else 0.
    int IsResearching(int research) const;
    // The user slot of a local upgrade; null when the building does not
    // offer it (always for a player research).
    int* FindUserData(int research);

    int GetPlayerId() const { return m_playerId; }
    const ManagedPtr<Entity>& GetBuilding() const { return m_building; }
    const UpgradeMap& GetLocalUpgrades() const { return m_localUpgrades; }

    // Re-links the building after a saved game is in.
    virtual void PostLoadResolvePointers(const EntityManager& entities);
    // The fields a later tick reads, for the state hash and dump.
    void VisitState(IStateSink& sink) const;

private:
    friend RTSStream& operator>>(RTSStream& stream, EntityResearch*& research);

    static const ResearchProps* Props(int research);
    GamePlayer* Owner() const;
    LocalUpgrade* Find(int research);
    const LocalUpgrade* Find(int research) const;
    bool IsLocalPlayer() const;

    UpgradeMap m_localUpgrades;
    int m_playerId;
    ManagedPtr<Entity> m_building;
    // The building's id read from a save, until it is resolved.
    int m_loadedBuildingId;
};

RTSStream& operator<<(RTSStream& stream, const EntityResearch::LocalUpgrade& upgrade);
RTSStream& operator>>(RTSStream& stream, EntityResearch::LocalUpgrade& upgrade);
// The saved form: u8 presence (0: null, nothing follows), i32 player, i32
// building id, then per upgrade in key order the i16 key and the upgrade,
// ended by the key -1. Reading creates the object (null for 0) and leaves
// the stream in error on a corrupt section.
RTSStream& operator<<(RTSStream& stream, const EntityResearch* research);
RTSStream& operator>>(RTSStream& stream, EntityResearch*& research);
