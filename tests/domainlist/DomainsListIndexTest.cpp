// The id index of a domain list, built at the first lookup, against lists whose ids repeat or
// come out of order: what Find answers after each kind of change, over both item containers.
#include "foundation/Domain/CompactList.h"
#include "foundation/Domain/DomainsList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
    int id = -1;
    std::string name;
    int Id() const { return id; }
};

// Rows ordered by name; inserts take the next id, which a case may set to one already held.
template <class Items>
class IdList : public Domain::CDomainsList<Row, Items> {
public:
    std::vector<Row> table;
    int nextId = 100;

    void InsertToDB(Row* obj) override {
        obj->id = nextId++;
        table.push_back(*obj);
    }
    void RemoveFromDB(const Row& obj) override {}
    void UpdateDB(const Row& obj) override {}
    void RefreshFromDB() override {
        this->Clear();
        std::vector<Row> sorted = table;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
        for (const Row& r : sorted) this->AppendItem(r);
    }

    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (auto it = this->Begin(); it != this->End(); ++it) out.push_back(it->name);
        return out;
    }
    // The name ById gives for each id, "-" for none; on a loaded list Find must agree (on one
    // not loaded, End() would read it and leave Find's position dangling).
    std::map<int, std::string> Found(const std::vector<int>& ids) {
        std::map<int, std::string> out;
        for (int id : ids) {
            const Row copy = this->ById(id);
            out[id] = copy.id == -1 ? "-" : copy.name;
            if (!this->IsLoaded()) continue;
            auto it = this->Find(id);
            EXPECT_EQ(it == this->End() ? "-" : it->name, out[id]) << "Find of " << id;
        }
        return out;
    }
};

// The table is read in name order: "a5" is id 5 and comes first. Ids 3, 5, 9 are looked up.
const std::vector<Row> kTable = {{9, "c9"}, {5, "a5"}, {3, "d3"}, {5, "b5"}, {9, "e9"}};

template <class Items>
struct SCase {
    const char* Name;
    bool LookUpFirst;  // a Find before the change, so that the index exists while it happens
    std::function<void(IdList<Items>&)> Change;
    std::vector<std::string> Names;
    std::map<int, std::string> Found;
};

template <class Items>
std::vector<SCase<Items>> Cases() {
    using L = IdList<Items>;
    return {
        {"read: the last of each id in list order",
         false,
         [](L&) {},
         {"a5", "b5", "c9", "d3", "e9"},
         {{3, "d3"}, {5, "b5"}, {9, "e9"}}},
        {"insert of a held id wins",
         false,
         [](L& l) {
             l.nextId = 5;
             Row r{0, "f5"};
             l.InsertItem(r);
         },
         {"a5", "b5", "c9", "d3", "e9", "f5"},
         {{3, "d3"}, {5, "f5"}, {9, "e9"}}},
        {"insert of a held id wins, index built before",
         true,
         [](L& l) {
             l.nextId = 3;
             Row r{0, "f3"};
             l.InsertItem(r);
         },
         {"a5", "b5", "c9", "d3", "e9", "f3"},
         {{3, "f3"}, {5, "b5"}, {9, "e9"}}},
        {"remove drops the indexed item and its id",
         false,
         [](L& l) {
             l.RemoveItem(Row{5, "?"});
         },
         {"a5", "c9", "d3", "e9"},
         {{3, "d3"}, {5, "-"}, {9, "e9"}}},
        {"remove drops the indexed item and its id, index built before",
         true,
         [](L& l) {
             l.RemoveItem(Row{9, "?"});
         },
         {"a5", "b5", "c9", "d3"},
         {{3, "d3"}, {5, "b5"}, {9, "-"}}},
        {"update replaces the indexed item in place",
         false,
         [](L& l) {
             l.UpdateItem(Row{5, "z5"});
         },
         {"a5", "z5", "c9", "d3", "e9"},
         {{3, "d3"}, {5, "z5"}, {9, "e9"}}},
        {"refresh after a remove indexes the read again",
         true,
         [](L& l) {
             l.RemoveItem(Row{5, "?"});
             l.Refresh();
         },
         {"a5", "b5", "c9", "d3", "e9"},
         {{3, "d3"}, {5, "b5"}, {9, "e9"}}},
        {"a copy indexes its own items",
         true,
         [](L& l) {
             l.RemoveItem(Row{3, "?"});
             L copy;
             copy = l;
             Row r{0, "f9"};
             l.nextId = 9;
             l.InsertItem(r);
             static_cast<Domain::CDomainsList<Row, Items>&>(l) = copy;
         },
         {"a5", "b5", "c9", "e9"},
         {{3, "-"}, {5, "b5"}, {9, "e9"}}},
        {"an item added before the read is found without a read",
         false,
         [](L& l) {
             l.Clear();
             l.nextId = 3;
             Row r{0, "x3"};
             l.InsertItem(r);
             l.table.clear();  // so the read that a missing id starts finds nothing
         },
         {},
         {{3, "x3"}, {5, "-"}, {9, "-"}}},
    };
}

template <class Items>
class DomainsListIndex : public ::testing::Test {};

using Containers = ::testing::Types<std::list<Row>, Domain::CCompactList<Row>>;
TYPED_TEST_SUITE(DomainsListIndex, Containers);

TYPED_TEST(DomainsListIndex, FindFollowsEveryChange) {
    for (const auto& c : Cases<TypeParam>()) {
        SCOPED_TRACE(c.Name);
        IdList<TypeParam> l;
        l.table = kTable;
        l.Count();
        if (c.LookUpFirst) l.Find(3);
        c.Change(l);
        EXPECT_EQ(l.Found({3, 5, 9}), c.Found);
        EXPECT_EQ(l.Names(), c.Names);
    }
}

}  // namespace
