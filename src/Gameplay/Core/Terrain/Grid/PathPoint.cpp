/*
 * Keeps a singly linked list with a tail pointer, so adding at either end and joining two lists
 * need no walk. Head and tail are either both null or both set, and m_count matches the nodes;
 * every change must keep the three in step.
 */
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"

PathPoint::PathPoint() : m_head(nullptr), m_tail(nullptr), m_count(0) {}

PathPoint::~PathPoint() { ClearPath(); }

bool PathPoint::GetFirstPoint(float& x, float& y) const {
    if (!m_head)
        return false;
    x = m_head->x;
    y = m_head->y;
    return true;
}

bool PathPoint::GetDestination(float& x, float& y) const {
    if (!m_tail)
        return false;
    x = m_tail->x;
    y = m_tail->y;
    return true;
}

void PathPoint::ClearFirstPoint() {
    if (!m_head)
        return;
    SNode* node = m_head;
    m_head = node->next;
    // Without this, removing the last node would leave the tail on freed memory, and InsertBack
    // would write through it.
    if (!m_head)
        m_tail = nullptr;
    delete node;
    --m_count;
}

void PathPoint::ClearPath() {
    while (m_head)
        ClearFirstPoint();
}

void PathPoint::InsertFront(float x, float y) {
    m_head = new SNode{x, y, m_head};
    if (!m_tail)
        m_tail = m_head;
    ++m_count;
}

void PathPoint::InsertBack(float x, float y) {
    SNode* node = new SNode{x, y, nullptr};
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
}

void PathPoint::InsertPathAtStart(PathPoint* other) {
    if (!other)
        return;
    if (other->m_head) {
        other->m_tail->next = m_head;
        if (!m_tail)
            m_tail = other->m_tail;
        m_head = other->m_head;
        m_count += other->m_count;
        // Emptied before the delete below, whose destructor would otherwise free the nodes just
        // moved here.
        other->m_head = nullptr;
        other->m_tail = nullptr;
        other->m_count = 0;
    }
    delete other;
}

bool PathPoint::GetPoint(int i, float& x, float& y) const {
    const SNode* node = m_head;
    for (; node && i > 0; --i)
        node = node->next;
    // A negative i skips the loop and is refused here.
    if (!node || i < 0)
        return false;
    x = node->x;
    y = node->y;
    return true;
}
