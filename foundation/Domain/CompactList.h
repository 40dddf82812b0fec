#pragma once
// Domain::CCompactList<T>: a doubly linked list for long runs of sizeable values (the points of
// a measurement series). std::list adds two pointers and a heap block header, 24 bytes or more,
// to each item; here items live in blocks of slots linked by 32-bit slot numbers, 8 bytes an
// item. A slot freed by erase is reused by a later insert; emptying the list frees the blocks.
//
// As with std::list, iterators and references stay valid while other items are inserted or
// erased, and they follow the items through swap and move. Unlike it: no splice, merge or sort,
// and at most 2^32 - 2 items.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace Domain {

template <class T>
class CCompactList {
    using TSlotNo = std::uint32_t;
    static constexpr TSlotNo kNone = ~TSlotNo{0};

    struct SSlot {
        alignas(T) unsigned char Storage[sizeof(T)];
        TSlotNo Prev;
        TSlotNo Next;  // in a free slot: the next free slot
        T* Value() { return std::launder(reinterpret_cast<T*>(Storage)); }
    };

    // Blocks of 4 to 8 KB: small enough for a short list, big enough that the allocator's
    // header per block does not count.
    static constexpr unsigned kShift = std::bit_width(std::max<std::size_t>(1, 8192 / sizeof(SSlot))) - 1;
    static constexpr TSlotNo kBlockSlots = TSlotNo{1} << kShift;

    // Everything an iterator needs; on the heap so that it stays put when the list is moved.
    struct SStore {
        std::vector<std::unique_ptr<SSlot[]>> Blocks;
        TSlotNo Head = kNone;
        TSlotNo Tail = kNone;
        TSlotNo FreeHead = kNone;
        TSlotNo Used = 0;  // slots handed out so far; those past it were never written
        std::size_t Size = 0;

        SSlot& At(TSlotNo n) { return Blocks[n >> kShift][n & (kBlockSlots - 1)]; }
        SSlot* Ptr(TSlotNo n) { return n == kNone ? nullptr : &At(n); }
        // The number of a slot in the list, read from its neighbour's link.
        TSlotNo NumberOf(const SSlot& slot) { return slot.Prev == kNone ? Head : At(slot.Prev).Next; }
    };

public:
    template <bool IsConst>
    class TIterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<IsConst, const T*, T*>;
        using reference = std::conditional_t<IsConst, const T&, T&>;

        TIterator() = default;
        template <bool C = IsConst, class = std::enable_if_t<C>>
        TIterator(const TIterator<false>& other) : m_Store(other.m_Store), m_Slot(other.m_Slot) {}

        reference operator*() const { return *m_Slot->Value(); }
        pointer operator->() const { return m_Slot->Value(); }

        TIterator& operator++() {
            m_Slot = m_Store->Ptr(m_Slot->Next);
            return *this;
        }
        TIterator operator++(int) {
            TIterator before = *this;
            ++*this;
            return before;
        }
        // From end(): the last item.
        TIterator& operator--() {
            m_Slot = m_Store->Ptr(m_Slot ? m_Slot->Prev : m_Store->Tail);
            return *this;
        }
        TIterator operator--(int) {
            TIterator before = *this;
            --*this;
            return before;
        }

        friend bool operator==(const TIterator& a, const TIterator& b) { return a.m_Slot == b.m_Slot; }

    private:
        friend class CCompactList;
        friend class TIterator<!IsConst>;
        TIterator(SStore* store, SSlot* slot) : m_Store(store), m_Slot(slot) {}

        SStore* m_Store = nullptr;
        SSlot* m_Slot = nullptr;  // null: end()
    };

    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = TIterator<false>;
    using const_iterator = TIterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CCompactList() : m_Store(std::make_unique<SStore>()) {}
    CCompactList(const CCompactList& other) : CCompactList(other.begin(), other.end()) {}
    template <std::input_iterator It>
    CCompactList(It first, It last) : CCompactList() {
        for (; first != last; ++first) emplace_back(*first);
    }
    CCompactList(std::initializer_list<T> items) : CCompactList(items.begin(), items.end()) {}
    // The source is left empty; its iterators now belong to this list.
    CCompactList(CCompactList&& other) : CCompactList() { swap(other); }
    ~CCompactList() { clear(); }

    // Assigns over the common length, then trims or appends, as std::list does.
    CCompactList& operator=(const CCompactList& other) {
        if (&other == this) return *this;
        iterator mine = begin();
        const_iterator theirs = other.begin();
        for (; mine != end() && theirs != other.end(); ++mine, ++theirs) *mine = *theirs;
        if (theirs == other.end())
            erase(mine, end());
        else
            for (; theirs != other.end(); ++theirs) push_back(*theirs);
        return *this;
    }
    CCompactList& operator=(CCompactList&& other) {
        if (&other == this) return *this;
        clear();
        swap(other);
        return *this;
    }

    void swap(CCompactList& other) noexcept { m_Store.swap(other.m_Store); }
    friend void swap(CCompactList& a, CCompactList& b) noexcept { a.swap(b); }

    iterator begin() { return {m_Store.get(), m_Store->Ptr(m_Store->Head)}; }
    iterator end() { return {m_Store.get(), nullptr}; }
    const_iterator begin() const { return {m_Store.get(), m_Store->Ptr(m_Store->Head)}; }
    const_iterator end() const { return {m_Store.get(), nullptr}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    std::size_t size() const { return m_Store->Size; }
    bool empty() const { return m_Store->Size == 0; }
    std::size_t max_size() const { return kNone - 1; }

    T& front() { return *begin(); }
    const T& front() const { return *begin(); }
    T& back() { return *std::prev(end()); }
    const T& back() const { return *std::prev(end()); }

    template <class... Args>
    iterator emplace(const_iterator pos, Args&&... args) {
        SStore& s = *m_Store;
        const TSlotNo n = TakeSlot();
        SSlot& slot = s.At(n);
        try {
            ::new (static_cast<void*>(slot.Storage)) T(std::forward<Args>(args)...);
        } catch (...) {
            slot.Next = s.FreeHead;
            s.FreeHead = n;
            throw;
        }
        const TSlotNo next = pos.m_Slot ? s.NumberOf(*pos.m_Slot) : kNone;
        const TSlotNo prev = pos.m_Slot ? pos.m_Slot->Prev : s.Tail;
        slot.Prev = prev;
        slot.Next = next;
        (prev == kNone ? s.Head : s.At(prev).Next) = n;
        (next == kNone ? s.Tail : s.At(next).Prev) = n;
        ++s.Size;
        return {&s, &slot};
    }
    iterator insert(const_iterator pos, const T& value) { return emplace(pos, value); }
    iterator insert(const_iterator pos, T&& value) { return emplace(pos, std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return *emplace(end(), std::forward<Args>(args)...);
    }
    template <class... Args>
    T& emplace_front(Args&&... args) {
        return *emplace(begin(), std::forward<Args>(args)...);
    }
    void push_back(const T& value) { emplace(end(), value); }
    void push_back(T&& value) { emplace(end(), std::move(value)); }
    void push_front(const T& value) { emplace(begin(), value); }
    void push_front(T&& value) { emplace(begin(), std::move(value)); }

    // Returns the position after the erased item.
    iterator erase(const_iterator pos) {
        SStore& s = *m_Store;
        SSlot& slot = *pos.m_Slot;
        const TSlotNo n = s.NumberOf(slot);
        (slot.Prev == kNone ? s.Head : s.At(slot.Prev).Next) = slot.Next;
        (slot.Next == kNone ? s.Tail : s.At(slot.Next).Prev) = slot.Prev;
        SSlot* after = s.Ptr(slot.Next);
        slot.Value()->~T();
        slot.Next = s.FreeHead;
        s.FreeHead = n;
        if (--s.Size == 0) ReleaseBlocks();
        return {&s, after};
    }
    iterator erase(const_iterator first, const_iterator last) {
        while (first != last) first = erase(first);
        return {m_Store.get(), last.m_Slot};
    }
    void pop_back() { erase(std::prev(end())); }
    void pop_front() { erase(begin()); }

    void clear() {
        SStore& s = *m_Store;
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (TSlotNo n = s.Head; n != kNone;) {
                SSlot& slot = s.At(n);
                n = slot.Next;
                slot.Value()->~T();
            }
        ReleaseBlocks();
    }

    friend bool operator==(const CCompactList& a, const CCompactList& b) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (!(*i == *j)) return false;
        return true;
    }

private:
    // A free slot (not linked yet); may add a block.
    TSlotNo TakeSlot() {
        SStore& s = *m_Store;
        if (s.FreeHead != kNone) {
            const TSlotNo n = s.FreeHead;
            s.FreeHead = s.At(n).Next;
            return n;
        }
        if (s.Used == kNone - 1) throw std::length_error("CCompactList: too many items");
        if ((s.Used >> kShift) == s.Blocks.size())
            s.Blocks.push_back(std::make_unique_for_overwrite<SSlot[]>(kBlockSlots));
        return s.Used++;
    }

    // For an empty list (its items already destroyed); keeps the store its iterators point to.
    void ReleaseBlocks() {
        SStore& s = *m_Store;
        std::vector<std::unique_ptr<SSlot[]>>().swap(s.Blocks);
        s.Head = s.Tail = s.FreeHead = kNone;
        s.Used = 0;
        s.Size = 0;
    }

    std::unique_ptr<SStore> m_Store;
};

}  // namespace Domain
