// The domain-list template against a counting fake "table": how often it reads, what the
// cached list holds after each operation, and that a failing write leaves it untouched.
#include "foundation/Domain/DomainsList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Row {
    int id = -1;  // the no-object value, as a car's
    std::string name;
    int Id() const { return id; }
};

// Rows ordered by name, as an ORDER BY Name query would return them.
class FakeList : public Domain::CDomainsList<Row> {
public:
    // The rows as the database would hold them, apart from the items the list caches; a test
    // changes them directly to act as another user.
    std::vector<Row> table;
    // Starts above the ids the tests write by hand, so a new row never meets one of those.
    int nextId = 100;
    int reads = 0;
    int inserts = 0, removes = 0, updates = 0;
    bool failInsert = false, failRemove = false, failUpdate = false;

    void InsertToDB(Row* obj) override {
        // Refuses before anything changes, so a failed insert leaves the object's id, the table
        // and the counter alone.
        if (failInsert) throw std::runtime_error("insert refused");
        // The id is set on the caller's object before the row is copied, so both carry the same
        // one.
        obj->id = nextId++;
        table.push_back(*obj);
        ++inserts;
    }
    void RemoveFromDB(const Row& obj) override {
        if (failRemove) throw std::runtime_error("remove refused");
        // Matches by id alone. An id not in the table removes nothing, yet the call is still
        // counted.
        std::erase_if(table, [&](const Row& r) { return r.id == obj.id; });
        ++removes;
    }
    void UpdateDB(const Row& obj) override {
        if (failUpdate) throw std::runtime_error("update refused");
        for (Row& r : table)
            if (r.id == obj.id) r = obj;
        ++updates;
    }
    void RefreshFromDB() override {
        // Without this a second read would append the rows after the old items and double the
        // list.
        Clear();
        ++reads;
        std::vector<Row> sorted = table;
        // Sorts a copy: the table keeps its own order, and rows of equal name stay in the order
        // they were added.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
        for (const Row& r : sorted) AppendItem(r);
    }

    std::vector<int> Ids() {
        std::vector<int> ids;
        // Begin() reads a list that is not loaded, so calling Ids() can itself raise the read
        // count.
        for (auto it = Begin(); it != End(); ++it) ids.push_back(it->id);
        return ids;
    }
};

class CountingMonitor : public Domain::CMonitor<Row> {
public:
    int notices = 0;
    void OnListChanged() override { ++notices; }
};

FakeList MakeList() {
    FakeList l;
    // By name the order is alpha, charlie, delta, so a read gives the ids 2, 3, 1, which the tests
    // below expect.
    l.table = {{1, "delta"}, {2, "alpha"}, {3, "charlie"}};
    return l;
}

TEST(DomainsList, CountReadsOnceAndFollowsRefresh) {
    FakeList l = MakeList();
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.reads, 1);

    // Goes round the list, straight into the table, so only a new read can show it.
    l.table.push_back({4, "bravo"});
    EXPECT_EQ(l.Count(), 3) << "a loaded list answers from memory";
    EXPECT_EQ(l.Refresh(), 4);
    EXPECT_EQ(l.reads, 2);
    EXPECT_EQ(l.Ids(), (std::vector<int>{2, 4, 3, 1}));

    l.Clear();
    EXPECT_EQ(l.reads, 2);
    // Clear alone made no read; it is this access that finds the list not loaded.
    l.Begin();
    EXPECT_EQ(l.reads, 3) << "Clear makes the next access read again";
}

TEST(DomainsList, FindAndByIdReadOnlyWhenUnloaded) {
    FakeList l = MakeList();
    EXPECT_EQ(l.Find(3)->name, "charlie");
    EXPECT_EQ(l.reads, 1);
    EXPECT_TRUE(l.Find(42) == l.End()) << "missing id in a loaded list";
    EXPECT_EQ(l.reads, 1);

    // A missing id gives a default Row, hence the id -1 and the empty name.
    Row none = l.ById(42);
    EXPECT_EQ(none.id, -1);
    EXPECT_TRUE(none.name.empty());
    EXPECT_EQ(l.ById(2).name, "alpha");
    EXPECT_EQ(l.reads, 1);

    FakeList fresh = MakeList();
    // The id might be among rows not yet read, so the list must read before it can answer that it
    // is missing.
    EXPECT_EQ(fresh.ById(42).id, -1);
    EXPECT_EQ(fresh.reads, 1) << "a missing id on an unloaded list reads once";
}

TEST(DomainsList, InsertAppendsAtTheEndUntilTheNextRead) {
    FakeList l = MakeList();
    l.Count();
    // The 0 is only a placeholder: InsertToDB writes the new id, 100, through the pointer to this
    // object.
    Row r{0, "aardvark"};
    auto pos = l.InsertItem(r);
    EXPECT_EQ(r.id, 100) << "the object carries its new id";
    EXPECT_EQ(pos->id, 100);
    EXPECT_EQ(l.Ids(), (std::vector<int>{2, 3, 1, 100}));
    EXPECT_EQ(l.reads, 1);
    l.Refresh();
    // Only the new read puts aardvark first by name; until then it stayed last.
    EXPECT_EQ(l.Ids(), (std::vector<int>{100, 2, 3, 1}));
}

TEST(DomainsList, RemoveOfAnUnheldIdStillDeletesTheRow) {
    FakeList loaded = MakeList();
    loaded.Count();
    loaded.table.push_back({7, "zulu"});  // added by someone else after the read
    EXPECT_TRUE(loaded.RemoveItem(Row{7, "zulu"}) == loaded.End());
    EXPECT_EQ(loaded.removes, 1);
    // Three rows, one added and one deleted: the row went although the list never held it.
    EXPECT_EQ(loaded.table.size(), 3u);
    EXPECT_EQ(loaded.reads, 1);

    FakeList unloaded = MakeList();
    EXPECT_TRUE(unloaded.RemoveItem(Row{1, "delta"}) == unloaded.End());
    EXPECT_EQ(unloaded.reads, 1) << "End() of an unloaded list reads it, without the row";
    EXPECT_EQ(unloaded.Ids(), (std::vector<int>{2, 3}));
}

TEST(DomainsList, RemoveKeepsOtherPositionsValid) {
    FakeList l = MakeList();
    // Find loads the list here; the position is then kept while the item before it is removed.
    auto charlie = l.Find(3);
    auto next = l.RemoveItem(Row{2, "alpha"});
    EXPECT_EQ(next->id, 3) << "the position after the removed item";
    EXPECT_EQ(charlie->name, "charlie");
    EXPECT_TRUE(l.Find(2) == l.End());
    EXPECT_EQ(l.Find(1)->name, "delta");
}

TEST(DomainsList, UpdateReplacesInPlaceOrOnlyWrites) {
    FakeList l = MakeList();
    l.Count();
    // The new name would sort last, but the order is settled only by a read, so id 2 stays first.
    auto pos = l.UpdateItem(Row{2, "zz-alpha"});
    EXPECT_EQ(pos->name, "zz-alpha");
    EXPECT_EQ(l.Ids(), (std::vector<int>{2, 3, 1})) << "the item keeps its position";

    CountingMonitor m;
    l.AddMonitor(&m);
    EXPECT_TRUE(l.UpdateItem(Row{9, "nobody"}) == l.End());
    // The write is made for the unheld id as well, and it counts with the first update. The
    // monitor was added between the two, so it has heard only one.
    EXPECT_EQ(l.updates, 2);
    EXPECT_EQ(m.notices, 1) << "notifies also when the id was not held";
    EXPECT_EQ(l.Count(), 3);
}

// One row per write operation that the fake refuses: the cached list, the notices and the
// lock must be as before.
struct FailingCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from row to row.
    const char* name;
    std::function<void(FakeList&)> arm;
    std::function<void(FakeList&)> act;
};

class FailingWrite : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailingWrite, LeavesTheListUnchanged) {
    FakeList l = MakeList();
    // Loads before the monitor is added, so the load's own notice is not counted and the later
    // reads stay at 1.
    l.Count();
    CountingMonitor m;
    l.AddMonitor(&m);
    GetParam().arm(l);
    EXPECT_THROW(GetParam().act(l), std::runtime_error);
    EXPECT_EQ(l.Ids(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(l.ById(2).name, "alpha");
    EXPECT_EQ(l.reads, 1);
    EXPECT_EQ(m.notices, 0);
    EXPECT_EQ(l.Lock().LockCount(), 0) << "the lock is released on the way out";
    bool otherThreadGotLock = false;
    // Tried from another thread, since a lock that lets its owner enter again would admit this one
    // even while held. The same thread must also leave it.
    std::thread([&] {
        otherThreadGotLock = l.Lock().TryEnter();
        if (otherThreadGotLock) l.Lock().Leave();
    }).join();
    EXPECT_TRUE(otherThreadGotLock);
}

INSTANTIATE_TEST_SUITE_P(DomainsList, FailingWrite,
                         ::testing::Values(FailingCase{"Remove", [](FakeList& l) { l.failRemove = true; },
                                                       [](FakeList& l) {
                                                           l.RemoveItem(Row{2, "alpha"});
                                                       }},
                                           FailingCase{"Update", [](FakeList& l) { l.failUpdate = true; },
                                                       [](FakeList& l) {
                                                           l.UpdateItem(Row{2, "changed"});
                                                       }},
                                           FailingCase{"Insert", [](FakeList& l) { l.failInsert = true; },
                                                       [](FakeList& l) {
                                                           Row r{0, "new"};
                                                           l.InsertItem(r);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DomainsList, MonitorsHearEachLoadAndWrite) {
    FakeList l = MakeList();
    CountingMonitor a, b;
    l.AddMonitor(&a);
    l.AddMonitor(&b);
    // Four notices are expected of each monitor: this load, the refresh, the insert and the
    // remove.
    l.Begin();    // load
    l.Begin();    // no load
    l.Refresh();  // reread
    Row r{0, "x"};
    l.InsertItem(r);
    // InsertItem has given r its id, so this removes the item just added.
    l.RemoveItem(r);
    l.Clear();  // no notice
    EXPECT_EQ(a.notices, 4);
    EXPECT_EQ(b.notices, 4);
    l.RemoveMonitor(&a);
    // Only b is still registered, so it goes from 4 to 5 while a stays at 4.
    l.Refresh();
    EXPECT_EQ(a.notices, 4);
    EXPECT_EQ(b.notices, 5);
}

TEST(DomainsList, AssignmentCopiesItemsIndexAndLoadedButNoMonitors) {
    FakeList src = MakeList();
    src.Count();
    FakeList self = MakeList();
    self.Count();
    // Assigns the list to itself; an assignment that cleared the target before copying would lose
    // the items.
    self = *&self;
    EXPECT_EQ(self.Ids(), (std::vector<int>{2, 3, 1}));

    FakeList dst;
    // Four items against the source's three, with no id in common, so a leftover item or index
    // entry would be found.
    dst.table = {{50, "x"}, {51, "y"}, {52, "z"}, {53, "w"}};
    dst.Count();
    CountingMonitor m;
    dst.AddMonitor(&m);
    // Assigns only the base part: dst keeps its own table and counters, so reads still shows its
    // own single read.
    static_cast<Domain::CDomainsList<Row>&>(dst) = src;
    EXPECT_TRUE(dst.IsLoaded());
    EXPECT_EQ(dst.reads, 1);
    for (int id : {1, 2, 3}) EXPECT_EQ(dst.Find(id)->id, id);
    EXPECT_TRUE(dst.Find(50) == dst.End()) << "the surplus items and their index are gone";
    EXPECT_EQ(dst.reads, 1);

    FakeList copy(src);
    // The copy constructor takes over the fake's counters too, so the count starts at the source's
    // value and only a change matters.
    const int readsBefore = copy.reads;
    EXPECT_EQ(copy.Ids(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(copy.reads, readsBefore) << "a copy of a loaded list is loaded";
    copy.Refresh();  // would crash on a dangling monitor pointer if monitors were copied
    EXPECT_EQ(m.notices, 0);

    FakeList unloaded = MakeList();
    FakeList copyOfUnloaded(unloaded);
    EXPECT_FALSE(copyOfUnloaded.IsLoaded());
}

TEST(DomainsList, ConcurrentInsertsAllLand) {
    FakeList l;
    // Loads the empty list first, so the threads add to a loaded list and the final Count answers
    // from memory, not from the table.
    l.Count();
    constexpr int kThreads = 4, kPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                Row r{0, "n"};
                // InsertToDB changes nextId and the table without a lock of its own, so the test
                // relies on InsertItem letting one thread in at a time.
                l.InsertItem(r);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(l.Count(), kThreads * kPerThread);
    // The 200 inserts must have taken exactly the ids 100 to 299; an id given twice would leave
    // another one missing here.
    for (int id = 100; id < 100 + kThreads * kPerThread; ++id) ASSERT_FALSE(l.Find(id) == l.End()) << id;
}

}  // namespace
