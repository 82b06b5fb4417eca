#pragma once

#include "Gameplay/Core/Entities/ManagedPtr.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

class Entity;

// Entity handles in the order they were appended: the manager's creation,
// kind, dead and update lists and the players' owner lists. It behaves as a
// std::list of handles for what those lists do (append, erase at an
// iterator, walk front to back): a node never moves while it is in the list,
// so a walker may stand on one while entities are appended, and erasing
// releases that handle at once. The nodes come from blocks the list keeps
// instead of the heap: once a list has held as many entries, appending and
// erasing allocate nothing, and a list emptied starts again at its first
// block, so a walk reads its nodes in address order.
class CHandleList {
    struct SNode {
        ManagedPtr<Entity> handle;
        SNode* next = nullptr;
        SNode* prev = nullptr;
    };

public:
    typedef ManagedPtr<Entity> value_type;

    template <class TValue>
    class CIterator {
    public:
        typedef std::forward_iterator_tag iterator_category;
        typedef ManagedPtr<Entity> value_type;
        typedef std::ptrdiff_t difference_type;
        typedef TValue* pointer;
        typedef TValue& reference;

        CIterator() : m_node(nullptr) {}
        // A mutable iterator reads as a const one, not the other way round.
        template <class TOther, class = std::enable_if_t<std::is_convertible<TOther*, TValue*>::value>>
        CIterator(const CIterator<TOther>& other) : m_node(other.m_node) {}

        TValue& operator*() const { return m_node->handle; }
        TValue* operator->() const { return &m_node->handle; }
        CIterator& operator++() {
            m_node = m_node->next;
            return *this;
        }
        CIterator operator++(int) {
            CIterator before = *this;
            m_node = m_node->next;
            return before;
        }
        template <class TOther>
        bool operator==(const CIterator<TOther>& other) const {
            return m_node == other.m_node;
        }
        template <class TOther>
        bool operator!=(const CIterator<TOther>& other) const {
            return m_node != other.m_node;
        }

    private:
        friend class CHandleList;
        template <class>
        friend class CIterator;
        explicit CIterator(SNode* node) : m_node(node) {}

        SNode* m_node;
    };
    typedef CIterator<ManagedPtr<Entity>> iterator;
    typedef CIterator<const ManagedPtr<Entity>> const_iterator;

    CHandleList() {}
    CHandleList(const CHandleList& other);
    CHandleList& operator=(const CHandleList& other);
    CHandleList(CHandleList&& other) noexcept { swap(other); }
    CHandleList& operator=(CHandleList&& other) noexcept;
    ~CHandleList() { clear(); }

    iterator begin() { return iterator(m_head); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(m_head); }
    const_iterator end() const { return const_iterator(); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    void push_back(const ManagedPtr<Entity>& handle);
    // Releases the entry's handle; returns the entry after it.
    iterator erase(const_iterator position);
    // Releases the handles front to back, as they were appended.
    void clear();
    // Exchanges the entries and their blocks: iterators stay valid and
    // follow their entries into the other list.
    void swap(CHandleList& other) noexcept;

private:
    SNode* TakeNode();
    void ReturnNode(SNode* node);
    // Every node is free again once the list is empty: start over at the front.
    void Rewind();
    static std::size_t BlockNodes(std::size_t block);

    SNode* m_head = nullptr;
    SNode* m_tail = nullptr;
    std::size_t m_size = 0;
    // Blocks grow from 16 nodes to 1024; those up to m_block/m_used have
    // been handed out, and nodes erased since wait on the free chain.
    std::vector<std::unique_ptr<SNode[]>> m_blocks;
    std::size_t m_block = 0;
    std::size_t m_used = 0;
    SNode* m_free = nullptr;
};
