// The compact list against std::list: same items in both directions after any run of inserts
// and erases, positions held across other items' inserts and erases, across slot reuse and the
// freeing of blocks when the list empties, and every item destroyed exactly once.
#include "foundation/Domain/CompactList.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Domain::CCompactList;

// A value with a heap part, counting the live objects, whose copy can be made to fail.
struct Item {
    // Both constructors that finish add one and the destructor takes one away, so the count
    // returns to zero only if destructions match constructions. Item has no move constructor, so a
    // move runs the copy constructor and is counted too.
    static inline int live = 0;
    // Shared by all the tests in the program, so a test that sets it must clear it before the next
    // copy that should succeed.
    static inline bool failCopy = false;

    std::string text;

    // The twenty dots make even the shortest text 26 characters, beyond the in-place buffer of the
    // common std::string implementations.
    explicit Item(int v = 0) : text("item " + std::to_string(v) + std::string(20, '.')) { ++live; }
    Item(const Item& other) : text(other.text) {
        // Thrown before the count is raised, because no destructor runs for an object whose
        // constructor threw; counting first would leave live one too high for good.
        if (failCopy) throw std::runtime_error("copy refused");
        ++live;
    }
    // Assignment starts and ends no object, so live stays as it is.
    Item& operator=(const Item& other) = default;
    ~Item() { --live; }
    bool operator==(const Item& other) const { return text == other.text; }
};

template <class L>
std::vector<std::string> Forward(const L& l) {
    std::vector<std::string> out;
    for (const Item& i : l) out.push_back(i.text);
    return out;
}

// Walks the reverse iterators, so a wrong backward link shows here even when Forward gives the
// right answer.
template <class L>
std::vector<std::string> Backward(const L& l) {
    std::vector<std::string> out;
    for (auto it = l.rbegin(); it != l.rend(); ++it) out.push_back(it->text);
    return out;
}

// Random inserts and erases at random places, in phases that grow the list over several blocks
// and shrink it to empty, mirrored on a std::list. Positions of some items are held throughout.
TEST(CompactList, MatchesStdListThroughInsertsAndErases) {
    // The fixed seed gives the same sequence of draws in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    {
        CCompactList<Item> compact;
        std::list<Item> model;
        struct SHeld {
            CCompactList<Item>::iterator It;
            std::string Text;
        };
        std::vector<SHeld> held;
        int next = 0;
        for (int phase = 0; phase < 6; ++phase) {
            // With 70 inserts in 100 steps an even phase gains about 1500 * 0.4 = 600 items; an
            // odd phase loses about as many.
            const bool grow = phase % 2 == 0;
            for (int step = 0; step < 1500; ++step) {
                const bool insert = compact.empty() || (rng() % 100) < (grow ? 70u : 30u);
                // An insert may also go before end(), so it has one place more than an erase: with
                // 3 items, 0 to 3 against 0 to 2.
                const std::size_t at = compact.empty() ? 0 : rng() % (compact.size() + (insert ? 1 : 0));
                auto c = std::next(compact.begin(), static_cast<long>(at));
                auto m = std::next(model.begin(), static_cast<long>(at));
                if (insert) {
                    const Item value(next++);
                    auto placed = compact.insert(c, value);
                    model.insert(m, value);
                    ASSERT_EQ(placed->text, value.text);
                    if (rng() % 10 == 0) held.push_back({placed, value.text});
                } else {
                    // Must run before the erase: afterwards c names no item, and a held copy of it
                    // would be read by the check below.
                    std::erase_if(held, [&](const SHeld& h) { return h.It == c; });
                    auto after = compact.erase(c);
                    auto modelAfter = model.erase(m);
                    // Both must be at the end or neither, which is settled first because an end
                    // position has no text to compare.
                    ASSERT_EQ(after == compact.end(), modelAfter == model.end());
                    if (after != compact.end()) { ASSERT_EQ(after->text, modelAfter->text); }
                }
                ASSERT_EQ(compact.size(), model.size());
                // Each item lives once in either list; value has already gone out of scope, and
                // held keeps plain strings.
                ASSERT_EQ(Item::live, static_cast<int>(2 * model.size())) << "phase " << phase;
                for (const SHeld& h : held) ASSERT_EQ(h.It->text, h.Text) << "a held position moved";
            }
            // Takes away what a shrinking phase left over, so the next growing phase starts from a
            // truly empty list.
            if (!grow)
                while (!compact.empty()) {
                    held.clear();
                    compact.pop_front();
                    model.pop_front();
                }
            EXPECT_EQ(Forward(compact), Forward(model)) << "phase " << phase;
            EXPECT_EQ(Backward(compact), Backward(model)) << "phase " << phase;
        }
    }
    // Checked outside the block, once both lists are destroyed with whatever they held.
    EXPECT_EQ(Item::live, 0);
}

TEST(CompactList, EndAndBackFollowTheList) {
    CCompactList<Item> l;
    // This one position is used to the end of the test: it must stay the end through 300 appends,
    // the erase of everything and a new first item.
    const auto end = l.end();
    for (int i = 0; i < 300; ++i) l.push_back(Item(i));
    EXPECT_EQ(std::prev(end)->text, Item(299).text) << "end() taken while empty";
    l.push_front(Item(-1));
    EXPECT_EQ(l.front().text, Item(-1).text);
    EXPECT_EQ(std::distance(l.begin(), l.end()), 301);
    l.erase(l.begin(), l.end());
    EXPECT_TRUE(l.empty());
    EXPECT_TRUE(l.begin() == l.end());
    l.emplace_back(5);
    EXPECT_EQ(std::prev(end)->text, Item(5).text) << "after the blocks were freed";
    l.clear();
    EXPECT_EQ(Item::live, 0);
}

TEST(CompactList, PositionsFollowTheItemsThroughMoveAndSwap) {
    CCompactList<Item> a{Item(1), Item(2), Item(3)};
    auto second = std::next(a.begin());
    CCompactList<Item> b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(second->text, Item(2).text);
    // From item 2 the first step reaches item 3 and the second the end, which must now be b's end
    // and not a's.
    EXPECT_TRUE(std::next(second, 2) == b.end());
    EXPECT_TRUE(std::prev(second) == b.begin());

    CCompactList<Item> c{Item(9)};
    c.swap(b);
    EXPECT_EQ(std::next(second)->text, Item(3).text);
    // After the swap the items 1, 2, 3 belong to c, so the position first taken in a is erased
    // through c.
    c.erase(second);
    EXPECT_EQ(Forward(c), (std::vector<std::string>{Item(1).text, Item(3).text}));
    EXPECT_EQ(Forward(b), (std::vector<std::string>{Item(9).text}));

    // Assigns to a list that was moved from, which must still be usable as a target.
    a = std::move(c);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(a.size(), 2u);
}

// Assignment between lengths, as std::list assigns: over the common length in place, then the
// rest trimmed or appended.
TEST(CompactList, AssignmentCopiesEveryLength) {
    struct SCase {
        int Target, Source;
    };
    // The pairs cover filling an empty list, emptying a full one, appending 68, trimming 68, and
    // equal lengths.
    for (const SCase& row : {SCase{0, 3}, SCase{3, 0}, SCase{2, 70}, SCase{70, 2}, SCase{4, 4}}) {
        {
            CCompactList<Item> target, source;
            for (int i = 0; i < row.Target; ++i) target.push_back(Item(i));
            // Numbered from 1000, so that no source text equals a target text and an item left
            // unassigned shows.
            for (int i = 0; i < row.Source; ++i) source.push_back(Item(1000 + i));
            const auto first = target.begin();
            target = source;
            EXPECT_EQ(Forward(target), Forward(source)) << row.Target << " <- " << row.Source;
            EXPECT_EQ(Backward(target), Backward(source)) << row.Target << " <- " << row.Source;
            // With either length zero there is no common item, and for 3 <- 0 the position would
            // name an erased one.
            if (row.Target > 0 && row.Source > 0) {
                EXPECT_TRUE(first == target.begin()) << "the first item is assigned in place";
            }
            CCompactList<Item> copy(target);
            EXPECT_TRUE(copy == source);
        }
        EXPECT_EQ(Item::live, 0) << row.Target << " <- " << row.Source;
    }
}

TEST(CompactList, FailedCopyLeavesTheListAsItWas) {
    {
        CCompactList<Item> l{Item(1), Item(2)};
        // Built before copies start to fail, so the only copy that can throw is the one made
        // inside insert.
        const Item extra(3);
        Item::failCopy = true;
        EXPECT_THROW(l.insert(std::next(l.begin()), extra), std::runtime_error);
        Item::failCopy = false;
        EXPECT_EQ(Forward(l), (std::vector<std::string>{Item(1).text, Item(2).text}));
        // The same insert must now succeed, which shows that the failed one left the list usable
        // as well as unchanged.
        l.insert(std::next(l.begin()), extra);
        EXPECT_EQ(Forward(l), (std::vector<std::string>{Item(1).text, Item(3).text, Item(2).text}));
    }
    EXPECT_EQ(Item::live, 0);
}

}  // namespace
