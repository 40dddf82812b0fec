/*
 * Walks a mangled name with a cursor, pos, that moves towards a movable limit, end, and builds
 * readable text as lists of string pieces. Scanners consume input and return slices of the stored
 * name, while writers add type, qualifier and convention words to a NameText. The pieces are views
 * into m_name, m_storage or literals, so the CallState must outlive the texts built from it.
 * Malformed input either ends in Fail or, where the scanner allows it, sets partial and carries on
 * with what is there.
 */
#include "crash/unmangler/CallState.h"

#include <string>

namespace Unmangler {

namespace {

bool IsIdent(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}

constexpr std::string_view kConventions[] = {"__based(",     "__cdecl ",    "__pascal ",    "__thiscall ",
                                             "__stdcall ",   "__fastcall ", "__fortran ",   "__syscall ",
                                             "__interrupt ", "__saveregs ", "__msfastcall "};

// Indexed by the low five bits of a type byte, so the order is fixed. WriteType also relies on
// char to long long sitting at 1 to 5.
constexpr std::string_view kBasicTypes[] = {
    "",         "char",  "short",  "int",         "long",    "long long", "__int8", "__int16", "__int32",  "__int64",
    "__int128", "float", "double", "long double", "wchar_t", "bool",      "void",   "...",     "__segment"};

constexpr std::string_view kModels[] = {"near", "_seg", "far", "far16", "huge"};

}  // namespace

// Empty texts and those beyond capacity are dropped without taking an index, so existing
// references keep their meaning.
void BackRefTable::Add(const NameText& text) {
    if (text.Empty() || m_entries.size() >= m_capacity) return;
    m_entries.push_back(text);
}

const NameText& BackRefTable::Get(std::size_t index) const {
    if (index >= m_entries.size()) CallState::Fail(-3);
    return m_entries[index];
}

CallState::CallState(std::string_view name, std::uint32_t opts) : end(name.size()), options(opts), m_name(name) {}

// A remainder shorter than s compares unequal, so no separate length check is needed.
bool CallState::LookingAt(std::string_view s) const {
    return Rest().substr(0, s.size()) == s;
}

bool CallState::Eat(std::string_view s) {
    if (!LookingAt(s)) return false;
    pos += s.size();
    return true;
}

// Narrows the limit but never widens it. With end 20, Cut(12) sets end to 12, and a nested Cut(15)
// leaves it there. Both are recorded, because each cut needs its own undo, in reverse order.
void CallState::Cut(std::size_t at) {
    m_cuts.push_back(end);
    m_cutPositions.push_back(at);
    if (at < end) end = at;
}

void CallState::UndoCut() {
    if (m_cuts.empty()) return;
    end = m_cuts.back();
    m_cuts.pop_back();
    m_cutPositions.pop_back();
}

// A complete parse must stop exactly at the cut. A partial one may stop short, and an overshoot is
// pulled back to the cut before the old end returns.
void CallState::UndoCutChecked() {
    if (m_cuts.empty()) return;
    const std::size_t at = m_cutPositions.back();
    if (partial == 0 && pos != at) Fail(-3);
    if (pos > at) pos = at;
    UndoCut();
}

// Overwrites as many characters as text holds, so the name keeps its length, and end and the saved
// cuts stay valid, as long as text fits behind pos.
void CallState::ReplaceRest(const std::string& text) {
    if (text.size() + 1 > kMaxRequest) Fail(-1);
    m_name.replace(pos, text.size(), text);
}

std::string_view CallState::Keep(std::string s) {
    if (s.empty() || s.size() > kMaxRequest) Fail(-1);
    m_storage.push_back(std::move(s));
    return m_storage.back();
}

NameText CallState::Lit(std::string_view s) const {
    NameText t;
    Append(t, s);
    return t;
}

NameText CallState::Slice(std::size_t from, std::size_t count) const {
    NameText t;
    if (count > 0) t.pieces.push_back(std::string_view(m_name).substr(from, count));
    return t;
}

void CallState::Append(NameText& t, std::string_view s) {
    if (!s.empty()) t.pieces.push_back(s);
}

void CallState::Append(NameText& t, const NameText& b) {
    CheckGrowth(t, b);
    t.pieces.insert(t.pieces.end(), b.pieces.begin(), b.pieces.end());
}

void CallState::CheckGrowth(const NameText& t, const NameText& b) {
    // Back references can double a text at every use; past this the call's memory is spent.
    if (t.pieces.size() + b.pieces.size() > kMaxPieces) Fail(-1);
}

void CallState::Prefix(NameText& t, std::string_view s) {
    if (!s.empty()) t.pieces.insert(t.pieces.begin(), s);
}

void CallState::Prefix(NameText& t, const NameText& b) {
    CheckGrowth(t, b);
    t.pieces.insert(t.pieces.begin(), b.pieces.begin(), b.pieces.end());
}

void CallState::AppendBlank(NameText& t) {
    if (!t.Empty()) t.pieces.push_back(" ");
}

// The result takes its flags from name, not from scope, and the "::" appears only when both sides
// have text.
NameText CallState::Join(const NameText& scope, const NameText& name) {
    NameText t = scope;
    if (!scope.Empty() && !name.Empty()) Append(t, "::");
    Append(t, name);
    t.flags = name.flags;
    return t;
}

std::string_view CallState::Sep() const {
    return Opt(0x00040000) ? ", " : ",";
}

// The digits go through Keep because a piece only views its characters, and the temporary string
// would be gone after this statement.
NameText CallState::Number(std::uint64_t value) {
    return Lit(Keep(std::to_string(value)));
}

// The index must be 0 to 10, as it is not checked here. Option 0x10 turns "__cdecl " into "cdecl
// "; the trailing space or parenthesis stays.
std::string_view CallState::Convention(int index) const {
    std::string_view s = kConventions[index];
    if (Opt(0x10) && s.substr(0, 2) == "__") s.remove_prefix(2);
    return s;
}

// Bits 0x20 and 0x40 select unsigned and signed. For example, 0x23 has index 3 and gives "unsigned
// int", or "uint" under option 0x00020000. That short form covers indexes 1 to 5 only, so 0x26
// stays "unsigned __int8". Index 0 and those past the table write nothing.
void CallState::WriteType(NameText& t, unsigned typeByte) const {
    const unsigned index = typeByte & 0x1F;
    if (index == 0 || index >= std::size(kBasicTypes)) return;
    if (typeByte & 0x20) {
        Append(t, "u");
        if (!(Opt(0x00020000) && index >= 1 && index <= 5)) {
            Append(t, "ns");
            Append(t, "igned ");
        }
    }
    if (typeByte & 0x40) {
        Append(t, "s");
        if (!Opt(0x00010000)) Append(t, "igned ");
    }
    Append(t, kBasicTypes[index]);
}

// Bits 1 and 2 choose the words; bits 4 and 8 choose the place. On "int", 5 gives "const int" and
// 9 gives "int const". With neither place bit the words are appended without a blank, and option
// 0x200 suppresses them.
void CallState::WriteQualifiers(NameText& t, unsigned set) const {
    if (Opt(0x4000)) return;
    if (!(set & 0xC) && Opt(0x200)) return;
    NameText words;
    if (set & 1) Append(words, "const");
    if (set & 2) {
        if (set & 1) Append(words, " ");
        Append(words, "volatile");
    }
    if (words.Empty()) return;
    if (set & 4) {
        if (!t.Empty()) Append(words, " ");
        Prefix(t, words);
    } else if (set & 8) {
        AppendBlank(t);
        Append(t, words);
    } else {
        Append(t, words);
    }
}

bool CallState::WriteModel(NameText& t, unsigned code) const {
    const unsigned size = code & 7;
    // A model equal to the default in option bits 2 and 4 is left out. With those bits equal to 2,
    // code 2 writes nothing and code 0x10 writes "near ". The false result tells the caller that t
    // is unchanged.
    if (Opt(0x1) || size == (options & 6) || size >= std::size(kModels)) return false;
    AppendBlank(t);
    if (size == 3) {
        Append(t, "far1");
        Append(t, "6");
    } else {
        Append(t, kModels[size]);
    }
    if (code & 0x10) Append(t, " ");
    return true;
}

// Kind selects which extra characters belong to the name and which end it. The terminator is
// consumed and kept in lastTerm, but is not part of the slice: kind 0 on "Foo@x" returns "Foo" and
// leaves pos at x.
NameText CallState::ScanName(int kind) {
    const std::size_t start = pos;
    for (;;) {
        const char c = Peek();
        const auto u = static_cast<unsigned char>(c);
        if (c != '\0' && u < 0x80 && IsIdent(c)) {
            ++pos;
            continue;
        }
        bool member = false;
        bool terminator = false;
        switch (kind) {
            case 0:
                member = c == '$';
                terminator = c == '@';
                break;
            case 1:
                member = c == '.';
                terminator = c == '$';
                break;
            case 2:
                terminator = c == '$' || c == '@' || AtEnd();
                break;
            case 3:
                terminator = c == '$' || c == '%' || c == '@' || AtEnd();
                break;
            default:
                terminator = c == '$' || c == '@' || AtEnd();
                member = !terminator && u >= 0x20 && u < 0x80 &&
                         std::string_view("<>:/\\*?=|\"").find(c) == std::string_view::npos;
                break;
        }
        if (member) {
            ++pos;
            continue;
        }
        if (terminator) {
            const std::size_t length = pos - start;
            lastTerm = c;
            if (!AtEnd()) ++pos;
            return Slice(start, length);
        }
        // Kinds 0 and 1 insist on their terminator. The other kinds discard the name, step over
        // the offending character and mark the result partial.
        if (kind <= 1) Fail(-3);
        partial = 1;
        lastTerm = c;
        if (!AtEnd()) ++pos;
        return NameText{};
    }
}

std::int32_t CallState::ScanDecimal() {
    // The 64-bit accumulator lets the limit be tested after each digit without overflow:
    // 2147483647 passes, 2147483648 fails on its last digit.
    std::int64_t value = 0;
    if (!IsDigit(Peek())) Fail(-3);
    do {
        const char c = Next();
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) Fail(-3);
    } while (IsDigit(Peek()));
    return static_cast<std::int32_t>(value);
}

NameText CallState::TakeChars(std::size_t n) {
    const std::size_t left = Left();
    // A zero or oversized count is an error unless the parse is already partial. Then all
    // remaining characters are taken, so n = 5 with 3 left yields 3.
    if (n == 0 || n > left) {
        if (partial == 0) Fail(-3);
        partial = 1;
        n = left;
    }
    const std::size_t start = pos;
    pos += n;
    return Slice(start, n);
}

}  // namespace Unmangler
