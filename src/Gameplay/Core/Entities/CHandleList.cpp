/*
 * Keeps a doubly linked list of entity handles whose nodes come from blocks owned by the list.
 * TakeNode prefers a node from the free chain and then the next unused one in the blocks;
 * ReturnNode drops the handle and puts the node on the chain. When the list runs empty, Rewind
 * forgets the chain and hands out from the first block again, so it may run only while no node is
 * linked.
 */
#include "Gameplay/Core/Entities/CHandleList.h"

#include <utility>

CHandleList::CHandleList(const CHandleList& other) {
    for (const ManagedPtr<Entity>& handle : other)
        push_back(handle);
}

CHandleList& CHandleList::operator=(const CHandleList& other) {
    if (this != &other) {
        CHandleList copy(other);
        swap(copy);
    }
    return *this;
}

CHandleList& CHandleList::operator=(CHandleList&& other) noexcept {
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

// Blocks 0 to 6 hold 16, 32, 64, 128, 256, 512 and 1024 nodes; later ones stay at 1024.
std::size_t CHandleList::BlockNodes(std::size_t block) { return std::size_t(16) << (block < 6 ? block : 6); }

CHandleList::SNode* CHandleList::TakeNode() {
    if (SNode* node = m_free) {
        m_free = node->next;
        return node;
    }
    if (m_block < m_blocks.size() && m_used == BlockNodes(m_block)) {
        ++m_block;
        m_used = 0;
    }
    // After a Rewind the next block may already exist, and then it is used again instead of being
    // allocated.
    if (m_block == m_blocks.size())
        m_blocks.emplace_back(new SNode[BlockNodes(m_block)]);
    return &m_blocks[m_block][m_used++];
}

void CHandleList::ReturnNode(SNode* node) {
    node->handle = ManagedPtr<Entity>();
    node->prev = nullptr;
    node->next = m_free;
    m_free = node;
}

void CHandleList::Rewind() {
    m_free = nullptr;
    m_block = 0;
    m_used = 0;
}

void CHandleList::push_back(const ManagedPtr<Entity>& handle) {
    SNode* node = TakeNode();
    node->handle = handle;
    node->next = nullptr;
    node->prev = m_tail;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_size;
}

CHandleList::iterator CHandleList::erase(const_iterator position) {
    SNode* node = position.m_node;
    // Read before ReturnNode reuses the link for the free chain.
    SNode* next = node->next;
    (node->prev ? node->prev->next : m_head) = next;
    (next ? next->prev : m_tail) = node->prev;
    --m_size;
    ReturnNode(node);
    if (m_size == 0)
        Rewind();
    return iterator(next);
}

void CHandleList::clear() {
    // Unlinked before the handles go, so that the list reads empty to
    // anything a released handle reaches.
    SNode* node = m_head;
    m_head = m_tail = nullptr;
    m_size = 0;
    while (node) {
        SNode* next = node->next;
        node->handle = ManagedPtr<Entity>();
        node->next = node->prev = nullptr;
        node = next;
    }
    Rewind();
}

void CHandleList::swap(CHandleList& other) noexcept {
    std::swap(m_head, other.m_head);
    std::swap(m_tail, other.m_tail);
    std::swap(m_size, other.m_size);
    m_blocks.swap(other.m_blocks);
    std::swap(m_block, other.m_block);
    std::swap(m_used, other.m_used);
    std::swap(m_free, other.m_free);
}
