#pragma once

#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace scene {

template <class T>
class CIntrusiveList;

// The links an element carries to sit in one CIntrusiveList; both are null
// while it is in no list.
template <class T>
class SIntrusiveListHook {
public:
    SIntrusiveListHook() : m_next(0), m_previous(0), m_linked(false) {}
    SIntrusiveListHook(const SIntrusiveListHook&) = delete;
    SIntrusiveListHook& operator=(const SIntrusiveListHook&) = delete;

    bool isLinked() const { return m_linked; }

private:
    friend class CIntrusiveList<T>;

    T* m_next;
    T* m_previous;
    bool m_linked;
};

// A doubly linked list threaded through its elements, with a signed count;
// inserting and unlinking never allocate. The list owns nothing.
template <class T>
class CIntrusiveList {
public:
    class const_iterator {
    public:
        explicit const_iterator(T* element) : m_element(element) {}
        T* operator*() const { return m_element; }
        const_iterator& operator++() {
            m_element = hook(m_element).m_next;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_element == o.m_element; }
        bool operator!=(const const_iterator& o) const { return m_element != o.m_element; }

    private:
        T* m_element;
    };

    CIntrusiveList() : m_first(0), m_last(0), m_count(0) {}
    CIntrusiveList(const CIntrusiveList&) = delete;
    CIntrusiveList& operator=(const CIntrusiveList&) = delete;

    const_iterator begin() const { return const_iterator(m_first); }
    const_iterator end() const { return const_iterator(0); }
    T* front() const { return m_first; }
    // The element after one of this list's elements, null after the last.
    static T* next(T* element) { return hook(element).m_next; }
    T* back() const { return m_last; }
    s32 size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    void pushBack(T* element) {
        SIntrusiveListHook<T>& h = hook(element);
        QUARN_ASSERT(!h.m_linked);
        h.m_previous = m_last;
        h.m_next = 0;
        h.m_linked = true;
        if (m_last)
            hook(m_last).m_next = element;
        else
            m_first = element;
        m_last = element;
        ++m_count;
    }

    // The element must be in this list.
    void unlink(T* element) {
        SIntrusiveListHook<T>& h = hook(element);
        QUARN_ASSERT(h.m_linked);
        if (h.m_previous)
            hook(h.m_previous).m_next = h.m_next;
        else
            m_first = h.m_next;
        if (h.m_next)
            hook(h.m_next).m_previous = h.m_previous;
        else
            m_last = h.m_previous;
        h.m_next = h.m_previous = 0;
        h.m_linked = false;
        --m_count;
    }

private:
    static SIntrusiveListHook<T>& hook(T* element) { return *static_cast<SIntrusiveListHook<T>*>(element); }

    T* m_first;
    T* m_last;
    s32 m_count;
};

} // namespace scene
} // namespace quarn
