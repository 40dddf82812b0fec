#pragma once
// The state of one Demangle call shared by the scheme decoders: the input with its cursor and
// cuts, the options and result word, the partial-parse counter, the call's storage, and the
// text builders and scanners every decoder uses. Lives for one call only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace Unmangler {

// ASCII character classes: mangled names know no locale.
inline bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
inline bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
inline bool IsLetter(char c) {
    return IsLower(c) || IsUpper(c);
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
inline char Lower(char c) {
    return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Stands for what a partial parse could not read.
constexpr std::string_view kIncomplete = "`...'";

// One row of a scheme's operator table: the mangled code and the operator's text.
struct Operator {
    std::string_view code;
    std::string_view text;
};

// Thrown by any parser to end the call with a negative result.
struct CallFailure {
    std::int32_t code;
};

// A text built from pieces; pieces are what the final copy never splits.
struct NameText {
    std::vector<std::string_view> pieces;
    std::uint8_t flags = 0;
    bool Empty() const { return pieces.empty(); }
};

// Capped list of stored texts that back references point at.
class BackRefTable {
public:
    explicit BackRefTable(std::uint16_t capacity = 0) : m_capacity(capacity) {}
    void Add(const NameText& text);
    const NameText& Get(std::size_t index) const;  // -3 past the end

private:
    std::vector<NameText> m_entries;
    std::uint16_t m_capacity;
};

class CallState {
public:
    CallState(std::string_view name, std::uint32_t options);

    [[noreturn]] static void Fail(std::int32_t code) { throw CallFailure{code}; }

    // --- input ---
    char Peek(std::size_t ahead = 0) const {
        const std::size_t p = pos + ahead;
        return p < end ? m_name[p] : '\0';
    }
    bool AtEnd() const { return pos >= end; }
    char CharAt(std::size_t p) const { return p < end ? m_name[p] : '\0'; }
    char Next() {
        const char c = Peek();
        if (pos < end) ++pos;
        return c;
    }
    bool LookingAt(std::string_view s) const;
    bool Eat(std::string_view s);  // consumes s when it stands at the cursor
    std::size_t Left() const { return pos < end ? end - pos : 0; }
    std::string_view Rest() const { return std::string_view(m_name).substr(pos, Left()); }

    // Cuts make the parsers see the name as ending at a position.
    void Cut(std::size_t at);
    void UndoCut();
    void UndoCutChecked();  // -3 when the parse did not stop exactly at the cut

    // Replaces the rest of the input by a copy (the lower-cased Borland form).
    void ReplaceRest(const std::string& text);

    bool Opt(std::uint32_t bits) const { return (options & bits) != 0; }

    // --- texts ---
    std::string_view Keep(std::string s);  // characters copied into the call's storage
    NameText Lit(std::string_view s) const;
    NameText Slice(std::size_t from, std::size_t count) const;
    static void Append(NameText& t, std::string_view s);
    static void Append(NameText& t, const NameText& b);
    static void Prefix(NameText& t, std::string_view s);
    static void Prefix(NameText& t, const NameText& b);
    static void AppendBlank(NameText& t);
    static NameText Join(const NameText& scope, const NameText& name);  // scope::name
    static void CheckGrowth(const NameText& t, const NameText& b);
    std::string_view Sep() const;
    NameText Number(std::uint64_t value);
    std::string_view Convention(int index) const;
    void WriteType(NameText& t, unsigned typeByte) const;
    void WriteQualifiers(NameText& t, unsigned set) const;
    bool WriteModel(NameText& t, unsigned code) const;

    // --- scanners ---
    NameText ScanName(int kind);
    std::int32_t ScanDecimal();
    NameText TakeChars(std::size_t n);

    std::size_t pos = 0;
    std::size_t end = 0;
    std::uint32_t options = 0;
    std::uint32_t result = 0;
    int partial = 0;
    char lastTerm = '\0';  // what ended the last ScanName: a terminator or '\0' for the end
    int depth = 0;

private:
    std::string m_name;  // private copy: the caller's string is never touched
    std::vector<std::size_t> m_cuts;
    std::vector<std::size_t> m_cutPositions;
    std::deque<std::string> m_storage;
};

// Bounds the recursion of the decoders on hostile input (each level costs stack).
class DepthGuard {
public:
    explicit DepthGuard(CallState& state) : m_state(state) {
        if (++m_state.depth > 256) CallState::Fail(-3);
    }
    ~DepthGuard() { --m_state.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    CallState& m_state;
};

// Largest single request the call's storage takes, as an arena block would.
constexpr std::size_t kMaxRequest = 508;
// Most pieces one text may hold before the call counts as out of memory (-1).
constexpr std::size_t kMaxPieces = 1u << 14;

}  // namespace Unmangler
