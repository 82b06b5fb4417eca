#pragma once

// A unit's route: world way points, the head being the next to reach and the
// tail the destination. The list owns its nodes.
class PathPoint {
public:
    PathPoint();
    PathPoint(const PathPoint&) = delete;
    PathPoint& operator=(const PathPoint&) = delete;
    ~PathPoint();

    // False when the list is empty.
    bool GetFirstPoint(float& x, float& y) const;
    bool GetDestination(float& x, float& y) const;
    // Removes the head; nothing when empty.
    void ClearFirstPoint();
    void ClearPath();
    void InsertFront(float x, float y);
    void InsertBack(float x, float y);
    // Moves other's nodes, in their order, in front of this list's, then
    // deletes other, which must have been made with new. An empty or null
    // other only deletes it.
    void InsertPathAtStart(PathPoint* other);

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_head == nullptr; }
    // The point at position i (0 = head); false past the end.
    bool GetPoint(int i, float& x, float& y) const;

    struct SNode {
        float x;
        float y;
        SNode* next;
    };
    // For walking the list in order; null when empty.
    const SNode* GetHead() const { return m_head; }

private:
    SNode* m_head;
    SNode* m_tail;
    int m_count;
};
