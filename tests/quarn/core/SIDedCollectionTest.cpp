// The identified collection: dense ids with the lowest free one reused,
// trimming, forced and unforced removal, renaming, name order and owned names.

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/SIDedCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarn;

namespace {

class CItem : public IReferenceCounted {
public:
    // Starting from zero leaves the intrusive pointers as the only owners: the first ItemPtr
    // brings the count to 1, so the collection can tell from the count whether an entry is held
    // elsewhere.
    CItem() { setReferenceCount(0); }
};
typedef boost::intrusive_ptr<CItem> ItemPtr;

// Properties that record their removal hook and show whether they were reset.
struct SRecordingProperties {
    // Fresh properties start at 0, so a nonzero mark seen later proves that an entry kept its
    // properties.
    int mark = 0;
    void onRemove(void* collection, u16 id) { removed().push_back(std::make_pair(collection, id)); }
    // One list serves every collection and every test in the process, so a test that counts hook
    // calls has to clear it first.
    static std::vector<std::pair<void*, u16> >& removed() {
        static std::vector<std::pair<void*, u16> > calls;
        return calls;
    }
};

typedef core::detail::SIDedCollection<ItemPtr, u16, false, core::detail::sidedcollection::SEmptyProperties,
                                      core::detail::sidedcollection::SValueTraits>
    TPlainCollection;
typedef core::detail::SIDedCollection<ItemPtr, u16, false, SRecordingProperties,
                                      core::detail::sidedcollection::SValueTraits>
    TCollection;

// The largest u16 stands for "no id". It is what failed lookups and insertions return, and so it
// can never be handed out as a real id.
const u16 None = 0xFFFF;

ItemPtr item() { return ItemPtr(new CItem); }

// Walks the collection in name order, not id order, and writes each entry as name=id, so one
// comparison checks both the order and the ids.
std::vector<std::string> namesInOrder(const TCollection& c) {
    std::vector<std::string> names;
    for (TCollection::const_iterator it = c.idBegin(); it != c.idEnd(); ++it)
        names.push_back(std::string(it->first.get()) + "=" + std::to_string(it->second.id));
    return names;
}

} // namespace

TEST(SIDedCollection, EmptyCollection) {
    TPlainCollection c;
    EXPECT_EQ(None, c.getId("anything"));
    EXPECT_EQ(None, c.getMaxID());
    EXPECT_EQ(0, c.size());
    EXPECT_EQ(0, c.getNextId());
    EXPECT_FALSE(c.get(0));
    EXPECT_FALSE(c.get(None));
    EXPECT_FALSE(c.remove(0, true));
    EXPECT_FALSE(c.rename(0, "x"));
}

TEST(SIDedCollection, IdsAreDenseAndTheLowestFreeOneIsReused) {
    TCollection c;
    const char* names[] = {"b", "a", "c", "d"};
    for (u16 i = 0; i < 4; ++i)
        EXPECT_EQ(i, c.insert(names[i], item()));
    // Ids follow insertion while the walk follows the names: "b" went in first and has id 0, yet
    // it comes after "a".
    EXPECT_EQ((std::vector<std::string>{"a=1", "b=0", "c=2", "d=3"}), namesInOrder(c));

    ASSERT_TRUE(c.remove(1));
    EXPECT_EQ(1, c.getNextId());
    EXPECT_EQ(3, c.size());
    // Id 3 is still in use, so the table keeps its length and slot 1 stays behind as a hole. Once
    // "e" fills the hole, the next id lies past the end, at 4.
    EXPECT_EQ(3, c.getMaxID());
    EXPECT_FALSE(c.get(1));
    EXPECT_EQ(None, c.getId("a"));
    EXPECT_EQ(1, c.insert("e", item()));
    EXPECT_EQ(4, c.getNextId());
    EXPECT_EQ(4, c.insert("f", item()));
    EXPECT_EQ(4, c.getId("f"));
}

TEST(SIDedCollection, RemovalTrimsTheTableBackToItsLastEntryInUse) {
    struct SCase {
        const char* what;
        // The order of removal matters. With {3, 4}, removing 3 leaves a hole below the last
        // entry; removing 4 then trims both slots, so the highest id is 2 and the next one 3. With
        // every entry removed in turn, the last step finds no entry in use to trim back to, so the
        // highest id stays 4 while the lowest free one is 0.
        std::vector<u16> removed;
        u16 maxId;
        u16 nextId;
    };
    const SCase cases[] = {
        {"the highest", {4}, 3, 4},
        {"a gap, then the highest", {3, 4}, 2, 3},
        {"the highest behind a gap", {2, 4}, 3, 2},
        {"every entry: the table keeps its length", {0, 1, 2, 3, 4}, 4, 0},
        {"a middle one: nothing to trim", {2}, 4, 2},
    };
    for (const SCase& test : cases) {
        TCollection c;
        for (u16 i = 0; i < 5; ++i)
            c.insert(("n" + std::to_string(i)).c_str(), item());
        for (u16 id : test.removed)
            EXPECT_TRUE(c.remove(id)) << test.what;
        EXPECT_EQ(test.maxId, c.getMaxID()) << test.what;
        EXPECT_EQ(test.nextId, c.getNextId()) << test.what;
        EXPECT_EQ(5 - test.removed.size(), c.size()) << test.what;
        // The insertion has to land on the id that getNextId() announced, whether that is a hole
        // or the slot after the end.
        EXPECT_EQ(test.nextId, c.insert("again", item())) << test.what;
    }
}

TEST(SIDedCollection, EntriesUsedElsewhereAreRemovedOnlyByForce) {
    SRecordingProperties::removed().clear();
    TCollection c;
    ItemPtr held = item();
    const u16 id = c.insert("held", held);
    // One reference is the local pointer and one is the collection's. Removal without force needs
    // the collection to be the only holder.
    EXPECT_EQ(2, held->getReferenceCount());

    EXPECT_FALSE(c.remove(id));
    EXPECT_EQ(held, c.get(id));
    // A refused removal must not run the hook, since the entry and its properties stay in place.
    EXPECT_TRUE(SRecordingProperties::removed().empty());

    EXPECT_TRUE(c.remove(id, true));
    EXPECT_EQ(1, held->getReferenceCount());
    EXPECT_EQ(None, c.getId("held"));
    ASSERT_EQ(1u, SRecordingProperties::removed().size());
    EXPECT_EQ(static_cast<void*>(&c), SRecordingProperties::removed()[0].first);
    EXPECT_EQ(id, SRecordingProperties::removed()[0].second);
    // Force overrides the use count only; an id that is already vacant still gives false.
    EXPECT_FALSE(c.remove(id, true));
}

TEST(SIDedCollection, RemoveAllWithoutForceLeavesEntriesUsedElsewhere) {
    // Two collections are filled alike to show that removeUnused() and removeAll() without force
    // do the same.
    TCollection a, b;
    std::vector<ItemPtr> outside;
    for (TCollection* c : {&a, &b}) {
        for (int i = 0; i < 5; ++i) {
            ItemPtr value = item();
            // Only items 1 and 3 get a holder outside. The others belong to the collection alone
            // as soon as the local pointer goes out of scope.
            if (i == 1 || i == 3)
                outside.push_back(value);
            c->insert(("n" + std::to_string(i)).c_str(), value);
        }
    }
    EXPECT_EQ(3, a.removeUnused());
    EXPECT_EQ(3, b.removeAll());
    for (TCollection* c : {&a, &b}) {
        EXPECT_EQ(2, c->size());
        EXPECT_EQ(1, c->getId("n1"));
        EXPECT_EQ(3, c->getId("n3"));
        // Slot 4 is trimmed, but the entry in slot 3 keeps the empty slots below it, and 0 is the
        // lowest of those.
        EXPECT_EQ(3, c->getMaxID());
        EXPECT_EQ(0, c->getNextId());
    }
    EXPECT_EQ(2, a.removeAll(true));
    EXPECT_EQ(0, a.size());
}

TEST(SIDedCollection, RenameKeepsTheIdAndResetsTheProperties) {
    TCollection c;
    c.insert("first", item());
    const u16 id = c.insert("second", item());
    c.getProperties(id).mark = 7;

    // Three refusals: the entry's own present name, a name held by another entry, and an id not in
    // use. None of them may touch the properties.
    EXPECT_FALSE(c.rename(id, "second"));
    EXPECT_FALSE(c.rename(id, "first"));
    EXPECT_FALSE(c.rename(5, "other"));
    EXPECT_EQ(7, c.getProperties(id).mark);

    ASSERT_TRUE(c.rename(id, "renamed"));
    EXPECT_EQ(id, c.getId("renamed"));
    EXPECT_EQ(None, c.getId("second"));
    EXPECT_STREQ("renamed", c.getName(id));
    // A successful rename starts with fresh properties, so a caller who needs the old values has
    // to save them first.
    EXPECT_EQ(0, c.getProperties(id).mark);
    EXPECT_EQ((std::vector<std::string>{"first=0", "renamed=1"}), namesInOrder(c));
}

TEST(SIDedCollection, NamesAreByteOrderedCaseSensitiveAndOwned) {
    TCollection c;
    std::string buffer = "zeta";
    c.insert(buffer.c_str(), item());
    // The caller's buffer changes; the registered name does not.
    buffer = "Zeta";
    c.insert(buffer.c_str(), item());
    // Passing true hands the array to the collection, so it comes from new[] and is not deleted
    // here. Six bytes hold five letters and the terminator.
    char* handed = new char[6];
    std::strcpy(handed, "alpha");
    c.insert(handed, item(), true);

    // Bytes decide the order: 'Z' is 0x5A and 'a' is 0x61, so "Zeta" comes before "alpha".
    EXPECT_EQ((std::vector<std::string>{"Zeta=1", "alpha=2", "zeta=0"}), namesInOrder(c));
    EXPECT_EQ(0, c.getId("zeta"));
    EXPECT_EQ(None, c.getId("ZETA"));
    EXPECT_TRUE(c.idBegin()->first.isManaged());
}

TEST(SIDedCollection, RefusedInsertionsChangeNothing) {
    TCollection c;
    c.insert("a", item());
    EXPECT_EQ(None, c.insert("a", item()));
    // Nothing here deletes this array afterwards: passing true gives it away even when the name is
    // a duplicate and the insertion is refused.
    char* handed = new char[2];
    std::strcpy(handed, "a");
    EXPECT_EQ(None, c.insert(handed, item(), true));
    EXPECT_EQ(None, c.insert(nullptr, item()));
    EXPECT_EQ(None, c.insert("empty", ItemPtr()));
    EXPECT_EQ(1, c.size());
    EXPECT_EQ(1, c.getNextId());
}

TEST(SIDedCollection, HoldsAtMostOneIdLessThanTheIdRange) {
    TPlainCollection c;
    ItemPtr shared = item();
    // Ids 0 to 0xFFFE make 65,535 entries, and the one value left is None. A single shared item
    // spares the test that many objects.
    for (u32 i = 0; i < 0xFFFF; ++i)
        ASSERT_EQ(i, c.insert(std::to_string(i).c_str(), shared));
    EXPECT_EQ(0xFFFE, c.getMaxID());
    EXPECT_EQ(None, c.insert("one too many", shared));
    // The item is held by the other entries too, so only force can remove this one.
    EXPECT_TRUE(c.remove(77, true));
    EXPECT_EQ(77, c.insert("fits again", shared));
}
