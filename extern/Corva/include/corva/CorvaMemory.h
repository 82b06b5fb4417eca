#pragma once

#include <cstddef>
#include <map>
#include <list>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The library's allocation hooks, defined by the host application: each
// returns a zero-filled block, or null when memory is exhausted.
void* CorvaAlloc(std::size_t size);
void* CorvaAlloc(std::size_t size, int hint);
void* CorvaAlloc(std::size_t size, const char* file, const char* function, int line);
// Releases a block from CorvaAlloc; null is allowed.
void CorvaFree(void* pointer);

namespace corva {

// Accepted by the hooks and ignored; the library passes only the default.
enum CorvaMemHint { CORVA_MEM_HINT_DEFAULT = 0 };

// Every library object is built in a hook block and destroyed explicitly.
// Null when the block cannot be had.
template <class T, class... Args>
T* CorvaNew(Args&&... args) {
    void* block = CorvaAlloc(sizeof(T));
    if (!block)
        return nullptr;
    return new (block) T(std::forward<Args>(args)...);
}

// Destroys an object made by CorvaNew (through its virtual destructor for a
// base pointer) and returns its block; null is allowed.
template <class T>
void CorvaDelete(T* object) {
    if (!object)
        return;
    void* block = object;
    if constexpr (std::is_polymorphic<T>::value)
        block = dynamic_cast<void*>(object);
    object->~T();
    CorvaFree(block);
}

// The allocator of every container and string inside the library.
template <class T, CorvaMemHint Hint = CORVA_MEM_HINT_DEFAULT>
struct SAllocator {
    typedef T value_type;
    template <class U>
    struct rebind {
        typedef SAllocator<U, Hint> other;
    };
    SAllocator() = default;
    template <class U>
    SAllocator(const SAllocator<U, Hint>&) {}

    T* allocate(std::size_t count) {
        void* block = CorvaAlloc(count * sizeof(T), static_cast<int>(Hint));
        if (!block)
            throw std::bad_alloc(); // containers have no other way to fail; the hooks' new aborts alike
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, std::size_t) { CorvaFree(pointer); }
};

template <class T, class U, CorvaMemHint H>
bool operator==(const SAllocator<T, H>&, const SAllocator<U, H>&) { return true; }
template <class T, class U, CorvaMemHint H>
bool operator!=(const SAllocator<T, H>&, const SAllocator<U, H>&) { return false; }

typedef std::basic_string<char, std::char_traits<char>, SAllocator<char>> CorvaString;
template <class T>
using CorvaList = std::list<T, SAllocator<T>>;
template <class T>
using CorvaVector = std::vector<T, SAllocator<T>>;
template <class K, class V, class Compare = std::less<K>>
using CorvaMap = std::map<K, V, Compare, SAllocator<std::pair<const K, V>>>;

} // namespace corva
