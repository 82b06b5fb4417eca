// Random draws come from the C library's rand, which is not part of the
// simulation.
#include "corva/NativePlaylists.h"

#include "corva/NativeMusicFile.h"

#include <cstdlib>

namespace corva {

// A randomGroups of -1 stays in m_fileWindow as a marker, while m_window starts at 0 and grows in
// AddElement. Another value is the window itself: how many hand-outs an element of a random group
// sits out before it can be drawn again.
SegmentGroup::SegmentGroup(int selectMode, int randomGroups, int loopCount, int budget)
    : m_selectMode(selectMode),
      m_loopCount(loopCount),
      m_budget(budget),
      m_loopsLeft(loopCount),
      m_budgetLeft(budget),
      m_previousLoopsLeft(loopCount),
      m_previousBudgetLeft(budget),
      m_fileWindow(randomGroups) {
    m_window = randomGroups == -1 ? 0 : randomGroups;
}

// A sequential group stores the bare index and ignores the weight. A random one also adds to
// m_totalWeight, which must stay the sum of the weights in m_candidates because Draw relies on it.
// No draw is made here; the first comes from Reset or PlaybackCopy.
void SegmentGroup::AddElement(int element, int weight) {
    if (!IsRandom()) {
        m_elements.push_back(element);
        return;
    }
    // A negative weight would make the running sums of a draw go back.
    const int kept = weight > 0 ? weight : 0;
    m_candidates.push_back(RandomGroupElement{element, kept});
    m_totalWeight += kept;
    ++m_elementCount;
    if (m_fileWindow == -1)
        ++m_window; // every element handed out stays excluded until a reset
}

// Returns an index into m_candidates, not an element, or -1 for an empty pool. Chance follows
// weight: with weights 1 and 3 the total is 4, so r = 0 gives index 0 and r = 1, 2 or 3 gives
// index 1. A zero weight is never picked while the total is positive, as it does not raise the
// sum.
int SegmentGroup::Draw() const {
    if (m_candidates.empty())
        return -1;
    if (m_totalWeight <= 0)
        return 0; // nothing to weigh by: the first candidate
    const int64_t r = std::rand() % m_totalWeight;
    int64_t sum = 0;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        sum += m_candidates[i].weight;
        if (sum > r)
            return static_cast<int>(i);
    }
    // Reached only if m_totalWeight were larger than the sum of the weights; the answer is still a
    // valid index.
    return static_cast<int>(m_candidates.size()) - 1;
}

// Hands out one element index and moves on, or answers -1 when the group has run dry. The counters
// end the group at 0 alone, so a negative budget or loop count does not stop it.
int SegmentGroup::GetGroupElementPosition() {
    if (m_budgetLeft == 0 || m_loopsLeft == 0)
        return -1;
    if (!IsRandom()) {
        if (m_elements.empty())
            return -1;
        // Everything a step back must undo, remembered before each hand-out.
        m_previousLoopsLeft = m_loopsLeft;
        m_previousBudgetLeft = m_budgetLeft;
        m_previousNext = m_next;
        const int answer = m_elements[static_cast<std::size_t>(m_next)];
        ++m_next;
        CountDown(m_budgetLeft);
        // After the last element the position wraps and one pass is counted. With 3 elements and
        // one loop left, the third hand-out uses up the loop and the fourth call returns -1.
        if (static_cast<std::size_t>(m_next) >= m_elements.size()) {
            m_next = 0;
            CountDown(m_loopsLeft);
        }
        return answer;
    }
    // The candidate was drawn in advance, which is what lets a peek show it. An empty pool leaves
    // m_active at -1 and ends the group here; with a randomGroups of -1 that happens once all
    // elements have been handed out.
    if (m_active < 0 || static_cast<std::size_t>(m_active) >= m_candidates.size())
        return -1;
    const RandomGroupElement chosen = m_candidates[static_cast<std::size_t>(m_active)];
    if (m_window > 0) {
        m_excluded.push_back(chosen);
        m_totalWeight -= chosen.weight;
        // Draw needs no particular order, so the last candidate fills the gap. This overwrites the
        // slot, which is why chosen is a copy, and it makes m_active stale until the new draw
        // below.
        m_candidates[static_cast<std::size_t>(m_active)] = m_candidates.back();
        m_candidates.pop_back();
        // With a window of 2, the third hand-out makes three excluded elements, so the oldest goes
        // back to the pool. It goes to the end, and m_returned records that, because
        // SetToPreviousState looks for it there.
        m_returned = m_excluded.size() > static_cast<std::size_t>(m_window);
        if (m_returned) {
            m_candidates.push_back(m_excluded.front());
            m_totalWeight += m_excluded.front().weight;
            m_excluded.pop_front();
        }
    }
    // These are saved before the counting below, so that a step back gives this hand-out back to
    // the budget and the pass.
    m_previousLoopsLeft = m_loopsLeft;
    m_previousBudgetLeft = m_budgetLeft;
    m_previousLeftInPass = m_leftInPass;
    CountDown(m_budgetLeft);
    // One pass of a random group is as many hand-outs as it has elements, whichever ones were
    // drawn.
    if (m_leftInPass > 0 && --m_leftInPass == 0)
        CountDown(m_loopsLeft);
    m_previousActive = m_active;
    // Drawing comes after the exclusion, so with a window above 0 the element just handed out
    // cannot come next.
    m_active = Draw();
    return chosen.element;
}

// Leaves all state alone. A random group shows the candidate already drawn, whatever the mode. For
// a sequential group PEEK_ANYWAY ignores used-up counters, which lets the playlist look into a
// group that will be reset before it plays again.
int SegmentGroup::PeekAtNextGroupElement(GroupPeekMode mode) const {
    if (IsRandom())
        return m_active >= 0 && static_cast<std::size_t>(m_active) < m_candidates.size()
                   ? m_candidates[static_cast<std::size_t>(m_active)].element
                   : -1;
    if (m_elements.empty() || (mode == PEEK_IF_LEFT && (m_budgetLeft == 0 || m_loopsLeft == 0)))
        return -1;
    return m_elements[static_cast<std::size_t>(m_next)];
}

// Starts the group over: excluded elements rejoin the pool with their weights before the new draw,
// so that all of them can be chosen. With keepBudget the remaining budget is left as it is, so one
// budget spans several plays of the playlist; loops are refilled either way.
void SegmentGroup::Reset(bool keepBudget) {
    if (IsRandom()) {
        for (const RandomGroupElement& e : m_excluded) {
            m_candidates.push_back(e);
            m_totalWeight += e.weight;
        }
        m_excluded.clear();
        m_previousActive = m_active;
        m_previousLeftInPass = m_leftInPass;
        m_leftInPass = m_elementCount;
        m_active = Draw();
    } else {
        m_previousNext = m_next;
        m_next = 0;
    }
    m_previousLoopsLeft = m_loopsLeft;
    m_loopsLeft = m_loopCount;
    if (!keepBudget) {
        m_previousBudgetLeft = m_budgetLeft;
        m_budgetLeft = m_budget;
    }
}

// The counters go back by one hand-out only, since a single set of earlier values is kept; a
// second call would restore the same ones.
void SegmentGroup::SetToPreviousState() {
    m_loopsLeft = m_previousLoopsLeft;
    m_budgetLeft = m_previousBudgetLeft;
    if (!IsRandom()) {
        m_next = m_previousNext;
        return;
    }
    m_active = m_previousActive;
    m_leftInPass = m_previousLeftInPass;
    // Without a window a hand-out leaves the pool untouched, so there is nothing to move back.
    if (m_window <= 0)
        return;
    bool tookBack = false;
    RandomGroupElement back{0, 0};
    // The element that came back from exclusion is the last candidate, so it must be taken off
    // before the handed-out one is appended below.
    if (m_returned && !m_candidates.empty()) {
        back = m_candidates.back();
        m_candidates.pop_back();
        m_totalWeight -= back.weight;
        tookBack = true;
    }
    if (!m_excluded.empty()) {
        m_candidates.push_back(m_excluded.back());
        m_totalWeight += m_excluded.back().weight;
        m_excluded.pop_back();
    }
    if (tookBack)
        m_excluded.push_back(back);
}

// Gives playback a group of its own with a fresh random draw, so two copies may start on different
// elements. The master should not have handed anything out, because elements in its excluded list
// would be missing from the copy.
SegmentGroup SegmentGroup::PlaybackCopy() const {
    SegmentGroup copy(*this);
    if (IsRandom()) {
        copy.m_excluded.clear();
        // Candidates already hold every element: nothing is excluded in the master.
        copy.m_elementCount = static_cast<int>(copy.m_candidates.size());
        copy.m_leftInPass = copy.m_elementCount;
        copy.m_previousLeftInPass = copy.m_elementCount;
        copy.m_previousActive = -1;
        copy.m_active = copy.Draw();
    }
    return copy;
}

// Carries over the running state, while the loop count, budget and window set at construction stay
// this group's own. Groups of different kinds share no meaningful position, so nothing is taken.
void SegmentGroup::TakeProgressOf(const SegmentGroup& other) {
    if (IsRandom() != other.IsRandom())
        return;
    m_loopsLeft = other.m_loopsLeft;
    m_budgetLeft = other.m_budgetLeft;
    m_previousLoopsLeft = other.m_previousLoopsLeft;
    m_previousBudgetLeft = other.m_previousBudgetLeft;
    if (!IsRandom()) {
        const int size = static_cast<int>(m_elements.size());
        // A position beyond this group's end restarts it: 5 taken into a group of 3 elements
        // becomes 0.
        m_next = other.m_next < size ? other.m_next : 0;
        m_previousNext = other.m_previousNext < size ? other.m_previousNext : 0;
        return;
    }
    // The whole pool is replaced, including the element indexes in it, so the caller has to make
    // sure they fit this playlist.
    m_candidates = other.m_candidates;
    m_excluded = other.m_excluded;
    m_active = other.m_active;
    m_previousActive = other.m_previousActive;
    m_totalWeight = other.m_totalWeight;
    m_leftInPass = other.m_leftInPass;
    m_previousLeftInPass = other.m_previousLeftInPass;
    m_returned = other.m_returned;
}

NativePlaylist::NativePlaylist(int groupOrder, int playCount)
    : m_groupOrder(groupOrder), m_playCount(playCount), m_playsLeft(playCount), m_previousPlaysLeft(playCount) {}

// The group stores the element's index in m_elements, so the size is read before the element is
// appended. The group must already exist; otherwise nothing is added and the answer is false.
bool NativePlaylist::AddElement(int group, const PlaylistElement& element, int weight) {
    if (group < 0 || static_cast<std::size_t>(group) >= m_groups.size())
        return false;
    m_groups[static_cast<std::size_t>(group)].AddElement(static_cast<int>(m_elements.size()), weight);
    m_elements.push_back(element);
    return true;
}

// Looks up an element without moving the position. It also answers null once the plays are used
// up.
const PlaylistElement* NativePlaylist::GetPlaylistElement(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_elements.size() || m_playsLeft == 0)
        return nullptr;
    return &m_elements[static_cast<std::size_t>(index)];
}

void NativePlaylist::ResetGroups(bool keepBudget) {
    for (SegmentGroup& g : m_groups)
        g.Reset(keepBudget);
}

// Ends one play of the whole playlist. A negative count is never lowered, so such a playlist
// repeats without end. The groups start over but keep what is left of their budgets.
void NativePlaylist::CountPlay() {
    m_previousPlaysLeft = m_playsLeft;
    if (m_playsLeft > 0)
        --m_playsLeft;
    ResetGroups(true);
}

const PlaylistElement* NativePlaylist::GetPlaylistElement() {
    if (m_playsLeft == 0 || m_groups.empty())
        return nullptr;
    const int groups = static_cast<int>(m_groups.size());
    int answer = -1;
    // Order 0 plays a group until it runs dry, then moves to the next one. Passing the last group
    // counts a play: with two groups and one play left, the end of group 1 brings m_playsLeft to 0
    // and the answer is null.
    if (m_groupOrder == 0) {
        answer = m_groups[static_cast<std::size_t>(m_currentGroup)].GetGroupElementPosition();
        if (answer < 0) {
            m_previousGroup = m_currentGroup;
            if (++m_currentGroup >= groups) {
                m_currentGroup = 0;
                CountPlay();
                if (m_playsLeft == 0)
                    return nullptr;
            }
            answer = m_groups[static_cast<std::size_t>(m_currentGroup)].GetGroupElementPosition();
        }
    } else {
        // Otherwise each call takes one element from the next group in turn, passing over those
        // that have run dry. With 3 groups and group 2 current, the order asked is 2, 0, 1; the
        // limit on asked ends the search after one full round.
        for (int asked = 0; asked < groups && answer < 0; ++asked) {
            m_previousGroup = m_currentGroup;
            answer = m_groups[static_cast<std::size_t>(m_currentGroup)].GetGroupElementPosition();
            m_currentGroup = (m_currentGroup + 1) % groups;
        }
        // All groups are dry, so a play is counted, which resets them, and the new round opens
        // with group 0.
        if (answer < 0) {
            CountPlay();
            if (m_playsLeft == 0)
                return nullptr;
            m_previousGroup = 0;
            answer = m_groups[0].GetGroupElementPosition();
            m_currentGroup = groups > 1 ? 1 : 0;
        }
    }
    if (answer < 0 || static_cast<std::size_t>(answer) >= m_elements.size())
        return nullptr;
    m_previousElement = m_currentElement;
    m_currentElement = answer;
    return &m_elements[static_cast<std::size_t>(answer)];
}

// Follows the choices of GetPlaylistElement without counting or resetting. On the last play
// nothing comes after the final group, so lastPlay prevents wrapping to group 0.
const PlaylistElement* NativePlaylist::PeekAtNextElement() const {
    if (m_playsLeft == 0 || m_groups.empty())
        return nullptr;
    const int groups = static_cast<int>(m_groups.size());
    const bool lastPlay = m_playsLeft == 1;
    int answer = -1;
    if (m_groupOrder == 0) {
        answer = m_groups[static_cast<std::size_t>(m_currentGroup)].PeekAtNextGroupElement(SegmentGroup::PEEK_IF_LEFT);
        if (answer < 0) {
            if (m_currentGroup + 1 < groups)
                answer = m_groups[static_cast<std::size_t>(m_currentGroup + 1)].PeekAtNextGroupElement(
                    SegmentGroup::PEEK_ANYWAY);
            else if (!lastPlay)
                answer = m_groups[0].PeekAtNextGroupElement(SegmentGroup::PEEK_ANYWAY);
        }
    } else {
        for (int k = 0; k < groups && answer < 0; ++k)
            answer = m_groups[static_cast<std::size_t>((m_currentGroup + k) % groups)].PeekAtNextGroupElement(
                SegmentGroup::PEEK_IF_LEFT);
        if (answer < 0 && !lastPlay)
            answer = m_groups[0].PeekAtNextGroupElement(SegmentGroup::PEEK_IF_LEFT);
    }
    return answer < 0 || static_cast<std::size_t>(answer) >= m_elements.size()
               ? nullptr
               : &m_elements[static_cast<std::size_t>(answer)];
}

// Unlike CountPlay, this refills the group budgets too and restores the full play count.
void NativePlaylist::Reset() {
    m_previousGroup = m_currentGroup;
    m_previousElement = m_currentElement;
    m_previousPlaysLeft = m_playCount;
    m_currentGroup = 0;
    m_currentElement = 0;
    m_playsLeft = m_playCount;
    ResetGroups(false);
}

void NativePlaylist::SetToPreviousState() {
    if (m_previousGroup >= 0 && static_cast<std::size_t>(m_previousGroup) < m_groups.size())
        m_groups[static_cast<std::size_t>(m_previousGroup)].SetToPreviousState();
    m_currentGroup = m_previousGroup;
    m_currentElement = m_previousElement;
    m_playsLeft = m_previousPlaysLeft;
}

// Indexes that do not exist in this playlist fall back to 0, such as group 3 taken into a playlist
// of two groups. The plays left are taken unchanged, even if this playlist was built with another
// count.
void NativePlaylist::TakePositionOf(const NativePlaylist& other) {
    const int groups = static_cast<int>(m_groups.size());
    m_currentGroup = other.m_currentGroup < groups ? other.m_currentGroup : 0;
    m_previousGroup = other.m_previousGroup < groups ? other.m_previousGroup : 0;
    const int elements = static_cast<int>(m_elements.size());
    m_currentElement = other.m_currentElement < elements ? other.m_currentElement : 0;
    m_previousElement = other.m_previousElement < elements ? other.m_previousElement : 0;
    m_playsLeft = other.m_playsLeft;
    m_previousPlaysLeft = other.m_previousPlaysLeft;
    // A random group's candidates name elements, meaningful only between
    // playlists of the same element count.
    for (std::size_t g = 0; g < m_groups.size() && g < other.m_groups.size(); ++g)
        if (!m_groups[g].IsRandom() || m_elements.size() == other.m_elements.size())
            m_groups[g].TakeProgressOf(other.m_groups[g]);
}

NativePlaylist NativePlaylist::PlaybackCopy() const {
    NativePlaylist copy(*this);
    for (SegmentGroup& g : copy.m_groups)
        g = g.PlaybackCopy();
    return copy;
}

// Playlists, groups and elements are built in that order because each step looks up what the one
// before created. The playlist numbers in the records must be valid, as they index directly. False
// means there were no playlists or an element named a group its playlist lacks; what was added
// until then stays.
bool NativePlaylistsManager::Build(const NativeMusicFile& file) {
    m_playlists.clear();
    for (const NativePlaylistRecord& p : file.GetPlaylists())
        m_playlists.emplace_back(p.groupOrder, p.playCount);
    for (const NativeGroupRecord& g : file.GetGroups()) {
        NativePlaylist& playlist = m_playlists[static_cast<std::size_t>(g.playlist)];
        // Taking one element from each group in turn plays every group once per round.
        const int loops = file.GetPlaylists()[static_cast<std::size_t>(g.playlist)].groupOrder != 0 ? 1 : g.loopCount;
        playlist.AddGroup(SegmentGroup(g.selectMode, g.randomGroups, loops, g.budget));
    }
    for (const NativeElementRecord& e : file.GetElements()) {
        PlaylistElement element;
        element.segment = e.segment;
        element.startMode = e.startMode;
        element.endMode = e.endMode;
        element.loopCount = e.loopCount;
        if (!m_playlists[static_cast<std::size_t>(e.playlist)].AddElement(e.group, element, e.weight))
            return false;
    }
    return !m_playlists.empty();
}

// Playing from a copy leaves this manager's positions and pools untouched, so it can serve as the
// master for further copies.
NativePlaylistsManager NativePlaylistsManager::PlaybackCopy() const {
    NativePlaylistsManager copy;
    copy.m_playlists.reserve(m_playlists.size());
    for (const NativePlaylist& p : m_playlists)
        copy.m_playlists.push_back(p.PlaybackCopy());
    return copy;
}

NativePlaylist* NativePlaylistsManager::Playlist(int index) {
    return index < 0 || static_cast<std::size_t>(index) >= m_playlists.size()
               ? nullptr
               : &m_playlists[static_cast<std::size_t>(index)];
}

// NEXT moves the playlist on, and index matters for AT_INDEX alone. An unknown playlist or mode
// gives null.
const PlaylistElement* NativePlaylistsManager::GetPlaylistElement(int playlist, int mode, int index) {
    NativePlaylist* p = Playlist(playlist);
    if (!p)
        return nullptr;
    switch (mode) {
    case NEXT:
        return p->GetPlaylistElement();
    case CURRENT:
        return p->GetCurrentElement();
    case AT_INDEX:
        return p->GetPlaylistElement(index);
    default:
        return nullptr;
    }
}

const PlaylistElement* NativePlaylistsManager::PeekAtNextPlaylistElement(int playlist) const {
    return playlist < 0 || static_cast<std::size_t>(playlist) >= m_playlists.size()
               ? nullptr
               : m_playlists[static_cast<std::size_t>(playlist)].PeekAtNextElement();
}

void NativePlaylistsManager::ResetPlaylist(int playlist) {
    if (NativePlaylist* p = Playlist(playlist))
        p->Reset();
}

void NativePlaylistsManager::SetPlaylistToPreviousState(int playlist) {
    if (NativePlaylist* p = Playlist(playlist))
        p->SetToPreviousState();
}

// Copies one way: the destination takes the source's position and the source stays as it was.
void NativePlaylistsManager::TransposePlaylistParameters(int from, int to) {
    NativePlaylist* source = Playlist(from);
    NativePlaylist* destination = Playlist(to);
    if (from != to && source && destination)
        destination->TakePositionOf(*source);
}

} // namespace corva
