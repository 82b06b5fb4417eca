/*
 * Checks how objects end their lives and how memory requests reach the allocation hooks. Two
 * counting schemes are covered: a base class with a virtual onDelete, and a header that shares one
 * block with the data behind it. Test objects report their end through a journal string or a
 * counter owned by the test, which must outlive them. For the hooks, a scoped listener records
 * calls into a static list; tests stop it before they assert, so that allocations made by the test
 * framework do not join the list.
 */
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/ISharedMemoryBlockHeader.h"

#include "quarn/core/quarnAlloc.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// Records what reaches the hooks while a test listens.
struct SHookLog {
    struct SCall {
        void* pointer;
        std::size_t size;
        bool isFree;
    };
    // Points to the list being filled, or is null while nobody listens. It is shared by the whole
    // process, so one listener can be active at a time.
    static std::vector<SCall>* calls;
    // Static, because the hook is handed over as a plain function pointer and has no object to
    // work on.
    static void listener(void* pointer, std::size_t size, bool isFree) {
        if (calls)
            calls->push_back(SCall{pointer, size, isFree});
    }
};
std::vector<SHookLog::SCall>* SHookLog::calls = nullptr;

class CListening {
public:
    CListening() {
        // push_back must not grow the vector in here: growth would allocate through the same hooks
        // and re-enter the listener while the vector is changing.
        m_calls.reserve(64); // no growth while listening
        // The list is in place before the hook is set, and stop undoes the two in reverse, so the
        // hook does not run without a target.
        SHookLog::calls = &m_calls;
        setQuarnAllocListener(&SHookLog::listener);
    }
    // Stopping a second time just clears the same two pointers again, so tests may call stop early
    // and still rely on the destructor.
    ~CListening() { stop(); }
    void stop() {
        setQuarnAllocListener(nullptr);
        SHookLog::calls = nullptr;
    }
    const std::vector<SHookLog::SCall>& calls() const { return m_calls; }

private:
    std::vector<SHookLog::SCall> m_calls;
};

// Logs its life events into a shared journal.
class CJournaled : public IReferenceCounted {
public:
    // The base starts the count at 1, the creator's own reference. Starting at 0 instead leaves
    // the first holder to take the first reference.
    CJournaled(std::string* journal, bool startAtZero) : m_journal(journal) {
        if (startAtZero)
            setReferenceCount(0);
    }
    ~CJournaled() override { *m_journal += "destroyed;"; }

protected:
    // Runs while the object is still whole, so this override is reached; a virtual call from the
    // base destructor would no longer get here.
    void onDelete() override { *m_journal += "onDelete;"; }

private:
    std::string* m_journal;
};

} // namespace

TEST(ReferenceCounted, StartCountsWithAndWithoutHolder) {
    std::string journal;
    CJournaled* one = new CJournaled(&journal, false);
    EXPECT_EQ(1, one->getReferenceCount());
    {
        // Passing false takes over the existing reference without adding one. Otherwise the count
        // would be 2, and the object would outlive its last holder.
        boost::intrusive_ptr<CJournaled> adopted(one, false); // takes the creator's reference
        EXPECT_EQ(1, adopted->getReferenceCount());
    }
    EXPECT_EQ("onDelete;destroyed;", journal);

    journal.clear();
    CJournaled* zero = new CJournaled(&journal, true);
    EXPECT_EQ(0, zero->getReferenceCount());
    {
        // By default the pointer adds its own reference, which suits a count of 0: it goes to 1
        // here and to 2 with the copy.
        boost::intrusive_ptr<CJournaled> held(zero);
        EXPECT_EQ(1, held->getReferenceCount());
        boost::intrusive_ptr<CJournaled> copy(held);
        EXPECT_EQ(2, held->getReferenceCount());
    }
    EXPECT_EQ("onDelete;destroyed;", journal);
}

TEST(ReferenceCounted, DropDestroysOnlyAtZeroWithOnDeleteFirst) {
    std::string journal;
    CJournaled* object = new CJournaled(&journal, false);
    object->grab();
    // drop returns true when it has destroyed the object, after which the pointer must not be
    // used; false means that other references remain.
    EXPECT_FALSE(object->drop());
    EXPECT_EQ("", journal);
    EXPECT_EQ(1, object->getReferenceCount());
    EXPECT_TRUE(object->drop());
    EXPECT_EQ("onDelete;destroyed;", journal);
}

#ifndef NDEBUG
// A release without a reference used to drive the count below zero silently.
TEST(ReferenceCountedDeathTest, DropWithoutAReferenceAborts) {
    std::string journal;
    CJournaled* object = new CJournaled(&journal, true);
    // The death test runs the statement in a child process, so the count here is still 0. The grab
    // and drop that follow then free the object in this process.
    EXPECT_DEATH(object->drop(), "assertion failed: m_referenceCounter > 0");
    EXPECT_EQ(0, object->getReferenceCount());
    object->grab();
    EXPECT_TRUE(object->drop());
}
#endif

namespace {

// An object with its variable data in the same block.
class CBlockObject : public ISharedMemoryBlockHeader<CBlockObject> {
public:
    // Gets one block for header and data, so create(5) asks for the object's size plus 20 bytes.
    // The private constructor keeps objects from being made without that extra room.
    static CBlockObject* create(int count, int* destroyed) {
        void* block = ::operator new(sizeof(CBlockObject) + count * sizeof(int));
        return new (block) CBlockObject(count, destroyed);
    }
    ~CBlockObject() { ++*m_destroyed; }
    // The integers start directly behind the object, so this + 1 is the address of the first one.
    int* data() { return reinterpret_cast<int*>(this + 1); }

private:
    CBlockObject(int count, int* destroyed) : m_count(count), m_destroyed(destroyed) {
        for (int i = 0; i < count; ++i)
            data()[i] = i;
    }
    int m_count;
    int* m_destroyed;
};

} // namespace

TEST(SharedMemoryBlock, LastReleaseDestroysAndFreesTheWholeBlock) {
    int destroyed = 0;
    CBlockObject* object = CBlockObject::create(5, &destroyed);
    // Unlike IReferenceCounted, this header starts at 0, so the first intrusive_ptr has to add its
    // reference.
    EXPECT_EQ(0, object->getReferenceCount());
    boost::intrusive_ptr<CBlockObject> first(object);
    boost::intrusive_ptr<CBlockObject> second(first);
    EXPECT_EQ(2, object->getReferenceCount());
    EXPECT_EQ(4, object->data()[4]);
    second.reset();
    EXPECT_EQ(0, destroyed);

    CListening listening;
    first.reset();
    listening.stop();
    EXPECT_EQ(1, destroyed);
    // A single free, at the object's own address, shows that header and data leave together. The
    // address is merely compared here, not read through.
    ASSERT_EQ(1u, listening.calls().size());
    EXPECT_TRUE(listening.calls()[0].isFree);
    EXPECT_EQ(static_cast<void*>(object), listening.calls()[0].pointer);
}

TEST(AllocationHooks, OperatorNewFamilyGoesThroughTheHooks) {
    CListening listening;
    char* empty = new char[0];
    int* nothrowInt = new (std::nothrow) int(7);
    delete[] empty;
    delete nothrowInt;
    listening.stop();

    // Two allocations and two frees are expected, in program order, so the array, nothrow and
    // plain forms must all pass through the hooks.
    ASSERT_EQ(4u, listening.calls().size());
    EXPECT_FALSE(listening.calls()[0].isFree);
    EXPECT_EQ(0u, listening.calls()[0].size); // a zero-byte array asks for 0 bytes
    EXPECT_EQ(static_cast<void*>(empty), listening.calls()[0].pointer);
    EXPECT_EQ(sizeof(int), listening.calls()[1].size);
    EXPECT_TRUE(listening.calls()[2].isFree);
    EXPECT_EQ(static_cast<void*>(empty), listening.calls()[2].pointer);
    EXPECT_EQ(static_cast<void*>(nothrowInt), listening.calls()[3].pointer);
}

TEST(AllocationHooks, AllocationsAreZeroFilledAndAlignedFormsHonourAlignment) {
    // The alignment pads the size from 100 to 128 bytes, which keeps array elements aligned as
    // well. It exceeds what plain new guarantees, so the compiler picks the operators that take an
    // alignment.
    struct alignas(64) SWide {
        char bytes[100];
    };
    for (int i = 0; i < 8; ++i) {
        SWide* wide = new SWide;
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(wide) % 64);
        SWide* array = new SWide[3];
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(array) % 64);
        delete wide;
        delete[] array;
    }
    void* raw = ::operator new(24, std::align_val_t(256), std::nothrow);
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(raw) % 256);
    ::operator delete(raw, std::align_val_t(256));

    unsigned char* bytes = static_cast<unsigned char*>(QuarnAlloc(64, memory::EMH_DEFAULT));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(0, bytes[i]);
    QuarnFree(bytes);
    // Freeing null must be accepted, as it is for free and delete.
    QuarnFree(nullptr);

    // The tagged form takes file, line and a label, yet its memory goes back through the ordinary
    // delete[]. new int[4] sets no values itself, so the zero checked below comes from the
    // allocator.
    int* tagged = new (__FILE__, __LINE__, "quarn") int[4];
    EXPECT_EQ(0, tagged[3]);
    delete[] tagged;
}
