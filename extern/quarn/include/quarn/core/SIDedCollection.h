#pragma once

// A registry of named entries that are also reachable by a dense 16-bit id.
// The id indexes a table directly (what the draw path uses); the name goes
// through an ordered map. Removed ids are handed out again, lowest first,
// and the table is trimmed back to its last entry in use.
//
// Names are always owned by the collection: a text handed over (managed) is
// kept and released with delete[]; any other text is copied. So a caller may
// free or reuse its buffer as soon as insert or rename returns.

#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/core/quarnTypes.h"

#include <boost/intrusive_ptr.hpp>

#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarn {
namespace core {
namespace detail {
namespace sidedcollection {

// Properties of registries that keep nothing beside their values.
struct SEmptyProperties {};

// Value traits of registries of counted objects held through intrusive
// pointers: an empty slot holds null, and an entry is used outside the
// collection while any other holder has a reference.
struct SValueTraits {
    template <class T>
    static bool isEmpty(const boost::intrusive_ptr<T>& value) {
        return !value;
    }
    template <class T, class TProperties>
    static bool isUsedOutside(const boost::intrusive_ptr<T>& value, const TProperties&) {
        return value->getReferenceCount() != 1;
    }
    template <class TValue>
    static TValue makeInvalid() {
        return TValue();
    }
};

// Detects a removal hook `void onRemove(void* collection, TId id)` on the
// properties, which runs before an entry is removed (not on destruction).
template <class TProperties, class TId, class = void>
struct SHasRemoveHook : std::false_type {};
template <class TProperties, class TId>
struct SHasRemoveHook<TProperties, TId,
                      decltype(std::declval<TProperties&>().onRemove(static_cast<void*>(0), TId()), void())>
    : std::true_type {};

} // namespace sidedcollection

// TValue: the held value (empty as TValueTraits says); TId: a 16-bit unsigned
// id type; TProperties: kept with each name, reset on rename, with an
// optional removal hook. The bool parameter has one form in the engine:
// every registry is used from the render thread alone and takes no locks.
template <class TValue, class TId, bool TLocked, class TProperties, class TValueTraits>
class SIDedCollection {
    static_assert(!TLocked, "registries are used from one thread and take no locks");
    static_assert(std::is_unsigned<TId>::value && sizeof(TId) == 2, "ids are 16-bit");

public:
    typedef TValue value_type;
    typedef TId id_type;
    typedef TProperties properties_type;

    static constexpr TId InvalidId = (TId)0xFFFF;

    // The key of the name map. The collection owns the text of every key it
    // stores; a temporary key made for a lookup owns nothing.
    class SName {
    public:
        explicit SName(const char* text) : m_text(text), m_managed(false) {}
        SName(SName&& other) noexcept : m_text(other.m_text), m_managed(other.m_managed) { other.m_managed = false; }
        SName(const SName&) = delete;
        SName& operator=(const SName&) = delete;
        ~SName() {
            if (m_managed)
                delete[] m_text;
        }

        const char* get() const { return m_text; }
        bool isManaged() const { return m_managed; }
        // The flag is not part of the order, so it may change on a stored key.
        void setManaged(bool managed) const { m_managed = managed; }

        bool operator<(const SName& other) const { return std::strcmp(m_text, other.m_text) < 0; }

    private:
        const char* m_text;
        mutable bool m_managed;
    };

    struct SIdValue {
        explicit SIdValue(TId id) : properties(), id(id) {}
        TProperties properties;
        TId id;
    };

    typedef std::map<SName, SIdValue, std::less<SName>, SAllocator<std::pair<const SName, SIdValue> > > TNameMap;
    typedef typename TNameMap::const_iterator const_iterator;

    // The value returned for ids beyond the table.
    static inline const TValue Invalid = TValueTraits::template makeInvalid<TValue>();

    SIDedCollection() : m_nextId(0), m_size(0) {}
    ~SIDedCollection() {
        // Values go first: they may still read their names while releasing.
        m_entries.clear();
        m_names.clear();
    }

    SIDedCollection(const SIDedCollection&) = delete;
    SIDedCollection& operator=(const SIDedCollection&) = delete;

    // Registers the value under name and returns its id. With managed set the
    // collection takes the text over (it must come from new[]); otherwise it
    // keeps a copy. A name already registered, a null name or a full
    // collection is refused with InvalidId (a handed-over text is released).
    TId insert(const char* name, const TValue& value, bool managed = false) {
        if (!name || m_nextId == InvalidId || TValueTraits::isEmpty(value)) {
            releaseIfManaged(name, managed);
            return InvalidId;
        }
        const char* owned = managed ? name : copyText(name);
        const TId id = m_nextId;
        std::pair<typename TNameMap::iterator, bool> added = m_names.emplace(SName(owned), SIdValue(id));
        if (!added.second) {
            delete[] owned;
            return InvalidId;
        }
        added.first->first.setManaged(true);
        if (id < m_entries.size())
            m_entries[id].set(value, added.first);
        else
            m_entries.push_back(SEntry(value, added.first));
        ++m_size;
        advanceNextId(id + 1);
        return id;
    }

    // The id registered under name, or InvalidId.
    TId getId(const char* name) const {
        if (!name)
            return InvalidId;
        const typename TNameMap::const_iterator found = m_names.find(SName(name));
        return found == m_names.end() ? InvalidId : found->second.id;
    }

    // The value in the slot (empty for a free slot), or Invalid beyond the table.
    const TValue& get(TId id) const { return id < m_entries.size() ? m_entries[id].value : Invalid; }

    // The name of an entry in use, or null.
    const char* getName(TId id) const { return isInUse(id) ? m_entries[id].link->first.get() : 0; }

    // The properties of an entry in use (asserted).
    TProperties& getProperties(TId id) {
        QUARN_ASSERT(isInUse(id));
        return m_entries[id].link->second.properties;
    }
    const TProperties& getProperties(TId id) const {
        QUARN_ASSERT(isInUse(id));
        return m_entries[id].link->second.properties;
    }

    TId size() const { return m_size; }
    TId getNextId() const { return m_nextId; }
    // The table length minus one; InvalidId while the table is empty.
    TId getMaxID() const { return m_entries.empty() ? InvalidId : (TId)(m_entries.size() - 1); }

    // Name order (byte-wise, so upper case before lower case).
    const_iterator idBegin() const { return m_names.begin(); }
    const_iterator idEnd() const { return m_names.end(); }

    // Gives the entry a new name with fresh properties; false for a free or
    // unknown id, a null name, or a name already registered (its own included).
    bool rename(TId id, const char* name, bool managed = false) {
        if (!isInUse(id) || !name) {
            releaseIfManaged(name, managed);
            return false;
        }
        const char* owned = managed ? name : copyText(name);
        std::pair<typename TNameMap::iterator, bool> added = m_names.emplace(SName(owned), SIdValue(id));
        if (!added.second) {
            delete[] owned;
            return false;
        }
        added.first->first.setManaged(true);
        m_names.erase(m_entries[id].link);
        m_entries[id].link = added.first;
        return true;
    }

    // Removes an entry; without force only when nothing outside the
    // collection uses it. False for a free or unknown id or a refusal.
    bool remove(TId id, bool force = false) {
        if (!isInUse(id))
            return false;
        SEntry& entry = m_entries[id];
        if (!force && TValueTraits::isUsedOutside(entry.value, entry.link->second.properties))
            return false;
        runRemoveHook(entry.link->second.properties, id);
        m_names.erase(entry.link);
        entry.reset();
        if (id < m_nextId)
            m_nextId = id;
        --m_size;
        trim();
        return true;
    }

    // Removes every entry it may (see remove), in name order; returns how many.
    TId removeAll(bool force = false) {
        TId removed = 0;
        for (typename TNameMap::iterator it = m_names.begin(); it != m_names.end();) {
            const TId id = it->second.id;
            ++it;
            if (remove(id, force))
                ++removed;
        }
        return removed;
    }
    TId removeUnused() { return removeAll(false); }

private:
    struct SEntry {
        SEntry() : value(), link() {}
        SEntry(const TValue& v, typename TNameMap::iterator l) : value(v), link(l) {}
        void set(const TValue& v, typename TNameMap::iterator l) {
            value = v;
            link = l;
        }
        void reset() {
            value = TValueTraits::template makeInvalid<TValue>();
            link = typename TNameMap::iterator();
        }
        TValue value;
        typename TNameMap::iterator link;
    };
    typedef std::vector<SEntry, SAllocator<SEntry> > TEntryTable;

    bool isInUse(TId id) const { return id < m_entries.size() && !TValueTraits::isEmpty(m_entries[id].value); }

    static const char* copyText(const char* text) {
        const std::size_t length = std::strlen(text);
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        return copy;
    }
    static void releaseIfManaged(const char* name, bool managed) {
        if (managed)
            delete[] name;
    }

    void runRemoveHook(TProperties& properties, TId id) {
        if constexpr (sidedcollection::SHasRemoveHook<TProperties, TId>::value)
            properties.onRemove(static_cast<void*>(this), id);
        (void)properties;
        (void)id;
    }

    // The first free slot at or after start, or the table length.
    void advanceNextId(std::size_t start) {
        std::size_t next = start;
        while (next < m_entries.size() && !TValueTraits::isEmpty(m_entries[next].value))
            ++next;
        m_nextId = (TId)next;
    }

    // Cuts free slots from the end; a table with nothing in use keeps its length.
    void trim() {
        std::size_t length = m_entries.size();
        while (length > 0 && TValueTraits::isEmpty(m_entries[length - 1].value))
            --length;
        if (length > 0)
            m_entries.resize(length);
    }

    TNameMap m_names;
    TEntryTable m_entries;
    TId m_nextId;
    TId m_size;
};

} // namespace detail
} // namespace core
} // namespace quarn
