#pragma once

#include "corva/CorvaMemory.h"

#include <cstdint>

namespace corva {

class NativeMusicFile;

// What a playlist hands the music mixer: a segment and how to play it.
struct PlaylistElement {
    int segment = -1;
    int ruleType = 0;
    int startMode = 0;
    int endMode = 0;
    int loopCount = 1;
    void Reset() { *this = PlaylistElement(); }
};

struct RandomGroupElement {
    int element; // index into the playlist's elements
    int weight;
};

// GetGroupElementPosition and PeekAtNextGroupElement answer an index into
// the playlist's elements, or -1 once the group is exhausted. Loop counts,
// budgets and play counts below 0 never run out.
class SegmentGroup {
public:
    // Peek modes: 0 answers -1 once the loops or the budget are used up,
    // 1 as if they were not (random groups ignore the mode).
    enum GroupPeekMode { PEEK_IF_LEFT = 0, PEEK_ANYWAY = 1 };

    SegmentGroup(int selectMode, int randomGroups, int loopCount, int budget);

    bool IsRandom() const { return m_selectMode != 0; }
    int GetSelectMode() const { return m_selectMode; }
    void AddElement(int element, int weight);

    int GetGroupElementPosition();
    int PeekAtNextGroupElement(GroupPeekMode mode) const;
    void Reset(bool keepBudget);
    void SetToPreviousState();
    // The group as a new playback starts it: a random group forgets what it
    // excluded and draws afresh.
    SegmentGroup PlaybackCopy() const;
    // Continues where a group of the same kind stands: its counters and
    // positions (a random group also its candidates and exclusions).
    void TakeProgressOf(const SegmentGroup& other);

private:
    int Draw() const;
    static void CountDown(int& counter) {
        if (counter > 0)
            --counter;
    }

    int m_selectMode;
    int m_loopCount;
    int m_budget;
    int m_loopsLeft;
    int m_budgetLeft;
    int m_previousLoopsLeft;
    int m_previousBudgetLeft;
    // Sequential groups.
    CorvaVector<int> m_elements;
    int m_next = 0;
    int m_previousNext = 0;
    // Random groups.
    CorvaVector<RandomGroupElement> m_candidates;
    CorvaList<RandomGroupElement> m_excluded; // oldest first
    int m_elementCount = 0;
    int m_window = 0;
    int m_fileWindow;
    int m_active = 0;
    int64_t m_totalWeight = 0; // weights are at least 0; a file may hold many of them
    int m_leftInPass = 0;
    int m_previousActive = 0;
    int m_previousLeftInPass = 0;
    bool m_returned = false;
};

class NativePlaylist {
public:
    NativePlaylist(int groupOrder, int playCount);

    void AddGroup(const SegmentGroup& group) { m_groups.push_back(group); }
    // False when the group does not exist.
    bool AddElement(int group, const PlaylistElement& element, int weight);

    // The next element, or null once the plays or every group ran out.
    const PlaylistElement* GetPlaylistElement();
    const PlaylistElement* GetPlaylistElement(int index) const;
    const PlaylistElement* GetCurrentElement() const { return GetPlaylistElement(m_currentElement); }
    int GetCurrentPosition() const { return m_currentElement; }
    // What GetPlaylistElement would answer, changing nothing.
    const PlaylistElement* PeekAtNextElement() const;
    void Reset();
    void SetToPreviousState();
    // Takes over another playlist's position: its indexes and counts, and
    // the progress of each group opposite one of the same kind.
    void TakePositionOf(const NativePlaylist& other);
    NativePlaylist PlaybackCopy() const;

private:
    void ResetGroups(bool keepBudget);
    void CountPlay();

    int m_groupOrder;
    int m_playCount;
    int m_currentGroup = 0;
    int m_currentElement = 0;
    int m_playsLeft;
    int m_previousGroup = 0;
    int m_previousElement = 0;
    int m_previousPlaysLeft;
    CorvaVector<SegmentGroup> m_groups;
    CorvaVector<PlaylistElement> m_elements;
};

// Every playlist of a file. The decoder keeps the master built from the
// file; each playback works on its own PlaybackCopy, and a snapshot of a
// playback is a plain copy of its manager, restored by assignment.
class NativePlaylistsManager {
public:
    enum { NEXT = 0, CURRENT = 1, AT_INDEX = 2 };

    // Replaces the playlists by the file's; false for a file without them.
    bool Build(const NativeMusicFile& file);
    NativePlaylistsManager PlaybackCopy() const;

    int GetNbPlaylists() const { return static_cast<int>(m_playlists.size()); }
    // Mode NEXT hands out the playlist's next element, CURRENT answers its
    // current one, AT_INDEX the element at `index`; null for a playlist or
    // index out of range, or any other mode.
    const PlaylistElement* GetPlaylistElement(int playlist, int mode, int index = 0);
    const PlaylistElement* PeekAtNextPlaylistElement(int playlist) const;
    // A negative or unknown index does nothing.
    void ResetPlaylist(int playlist);
    void SetPlaylistToPreviousState(int playlist);
    // Playlist `to` continues where `from` stands.
    void TransposePlaylistParameters(int from, int to);

private:
    NativePlaylist* Playlist(int index);

    CorvaVector<NativePlaylist> m_playlists;
};

} // namespace corva
