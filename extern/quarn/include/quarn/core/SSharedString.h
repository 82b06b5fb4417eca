#pragma once

#include "quarn/core/quarnTypes.h"

#include <cstring>

namespace quarn {
namespace core {
namespace detail {

// An element of the shared string heap: one pointer to an interned block.
struct SSharedStringHeapEntry {
    // One memory block: a count of the handles pointing here, then the text
    // and its NUL; max(length + 5, 8) bytes in all.
    struct SData {
        s32 m_count;

        const char* text() const { return reinterpret_cast<const char*>(this) + sizeof(s32); }
        char* text() { return reinterpret_cast<char*>(this) + sizeof(s32); }

        // The interned block of text: null for a null text, EmptyString for
        // "", the stored block when present, else a new block of count 0 when
        // create is set, else null. The count is left to the caller.
        static SData* get(const char* text, bool create);
        // Removes a block whose count reached 0 from the heap and frees it.
        static void release(SData* data);
    };

    explicit SSharedStringHeapEntry(SData* data) : m_data(data) {}

    const char* text() const { return m_data->text(); }

    // Gives the entry its own block holding count 0 and a copy of the text.
    static SData* commit(const char* text);

    SData* m_data;
};
} // namespace detail

// A handle to an interned text: equal texts share one reference-counted
// block, so two handles name the same text exactly when they point at the
// same block. Handles may be used only while the engine is initialised.
class SSharedString {
public:
    typedef detail::SSharedStringHeapEntry::SData SData;

    SSharedString() : m_data(0) {}
    SSharedString(const char* text) : m_data(0) { *this = text; }
    SSharedString(const SSharedString& other) : m_data(other.m_data) {
        if (m_data)
            ++m_data->m_count;
    }
    ~SSharedString() { drop(m_data); }

    SSharedString& operator=(const SSharedString& other) {
        if (other.m_data)
            ++other.m_data->m_count;
        SData* previous = m_data;
        m_data = other.m_data;
        drop(previous);
        return *this;
    }

    // Interns the text (null makes the handle empty).
    SSharedString& operator=(const char* text) {
        SData* data = SData::get(text, true);
        if (data)
            ++data->m_count;
        SData* previous = m_data;
        m_data = data;
        drop(previous);
        return *this;
    }

    // Null when the handle names no text.
    const char* c_str() const { return m_data ? m_data->text() : 0; }
    const char* get() const { return c_str(); }
    bool isNull() const { return m_data == 0; }
    bool empty() const { return !m_data || m_data->text()[0] == 0; }
    std::size_t size() const { return m_data ? std::strlen(m_data->text()) : 0; }
    const SData* getData() const { return m_data; }

    bool operator==(const SSharedString& other) const { return m_data == other.m_data; }
    bool operator!=(const SSharedString& other) const { return m_data != other.m_data; }
    // Orders by text (an empty handle first).
    bool operator<(const SSharedString& other) const {
        if (!m_data || !other.m_data)
            return !m_data && other.m_data;
        return std::strcmp(m_data->text(), other.m_data->text()) < 0;
    }

private:
    static void drop(SData* data) {
        if (data && --data->m_count == 0)
            SData::release(data);
    }

    SData* m_data;
};

// Registers the heap's initialisation step on the first call; returns 0.
// Modules whose own step uses shared strings call it before registering
// theirs, so that the heap outlives their step.
int registerSharedStringHeapInit();

} // namespace core
} // namespace quarn
