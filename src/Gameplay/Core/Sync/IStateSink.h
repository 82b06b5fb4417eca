#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Receives the synced state of a match as named values, in the fixed order
// the state walk (MatchState.h) gives them: the hash folds the values, the
// text dump writes one named line each. Names are string literals that
// outlive the call; groups nest (an entity inside the entity manager, an
// order inside an entity) and every Begin has its End.
//
// A sink takes the whole state, or the peer view of it: the state without
// the values that are this device's own view of the match (the local
// player's fog and what it shows, the highlighted targets of its selection,
// the remembered images of enemy buildings, the local player's id). Two
// peers of one match, or a headless and a presented run of it, agree on the
// peer view at every tick; a walk leaves those values out of it.
class IStateSink {
public:
    // A group with no index of its own ("terrain", "m_position").
    static const int64_t NO_INDEX = INT64_MIN;

    // VIEW_LOCKSTEP: the peer view without what lockstep peers hold at
    // different moments: the frame pacing (time accumulator) and the
    // commander (commands not yet run reach the peers turns apart; the
    // numbered groups are the local player's); and, as its walk is what
    // every device pays after each turn, without what follows from the rest:
    // the terrain's grids (the path finder's, the occupancy and the
    // heights, from the entities and the terrain edits it keeps) and the
    // free projectiles' cleaned slots (their count stays).
    enum E_VIEW { VIEW_WHOLE, VIEW_PEER, VIEW_LOCKSTEP };

    explicit IStateSink(E_VIEW view = VIEW_WHOLE) : m_view(view) {}
    virtual ~IStateSink() {}

    // Whether the walk gives the values of this device's own view.
    bool TakesDeviceView() const { return m_view == VIEW_WHOLE; }
    // Whether the walk gives the frame pacing and the pending commands.
    bool TakesPacing() const { return m_view != VIEW_LOCKSTEP; }
    // Whether the walk gives the terrain's grids and the free projectiles.
    bool TakesDerivedState() const { return m_view != VIEW_LOCKSTEP; }

    // Opens a group; index tells the entries of a table apart (an entity's
    // id, a player's position), NO_INDEX for a group that is one of a kind.
    void Begin(const char* name, int64_t index) {
        if (!m_digest)
            OnBegin(name, index);
        else if (index != NO_INDEX)
            Fold(*m_digest, static_cast<uint64_t>(index));
    }
    void End() {
        if (!m_digest)
            OnEnd();
    }
    void Int(const char* name, int64_t value) {
        if (m_digest)
            Fold(*m_digest, static_cast<uint64_t>(value));
        else
            OnInt(name, value);
    }
    // Taken by bit pattern: -0 and 0 differ, as they may on another peer.
    void Float(const char* name, float value) {
        if (m_digest) {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            Fold(*m_digest, bits);
        } else {
            OnFloat(name, value);
        }
    }
    void Text(const char* name, const std::string& text) { OnText(name, text); }
    // Entry index of the table name: a grid cell, a counter slot. The index
    // follows from the walk's order; a digest takes the value alone.
    void Element(const char* name, int64_t index, int64_t value) {
        if (m_digest)
            Fold(*m_digest, static_cast<uint64_t>(value));
        else
            OnElement(name, index, value);
    }

    // One value folded into a digest: an xor, a rotate and an odd multiply,
    // every step a bijection of the running digest.
    static void Fold(uint64_t& digest, uint64_t value) {
        const uint64_t mixed = digest ^ value;
        digest = ((mixed << 29) | (mixed >> 35)) * 0x9E3779B97F4A7C15ull;
    }

protected:
    // A sink that is a digest of the values (names and group ends aside):
    // the walk folds each value into it where it gives it, without the
    // virtual calls below, which a walk pays for every value of a match
    // after every turn.
    IStateSink(E_VIEW view, uint64_t* digest) : m_view(view), m_digest(digest) {}
    IStateSink(const IStateSink&) = delete;
    IStateSink& operator=(const IStateSink&) = delete;

    virtual void OnBegin(const char* name, int64_t index) = 0;
    virtual void OnEnd() = 0;
    virtual void OnInt(const char* name, int64_t value) = 0;
    virtual void OnFloat(const char* name, float value) = 0;
    virtual void OnText(const char* name, const std::string& text) = 0;
    virtual void OnElement(const char* name, int64_t index, int64_t value) = 0;

private:
    E_VIEW m_view;
    uint64_t* m_digest = nullptr;
};
