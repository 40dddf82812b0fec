/*
 * Decodes names that carry their types behind a "__", in two dialects told apart by the scheme
 * bits in the result word. Entry first tries the special forms of the dialect, then reads a
 * function name and its signature. The parsers descend recursively over the cursor in CallState,
 * appending text pieces and setting result bits as they go. They also share the decoder's own
 * fields: the list of argument types for back references, the last class component for naming
 * constructors and destructors, and a flag that stops the parse when the input ends too early.
 * Malformed input throws -3 out of the whole descent.
 */
#include "crash/unmangler/Gnu.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "crash/unmangler/CallState.h"

namespace Unmangler {

namespace {

using S = CallState;

// Codes are compared as a whole, so the order of rows does not matter. Texts that are words start
// with a blank because they are appended directly to "operator".
constexpr Operator kOperators[] = {
    {"aa", "&&"},      {"ad", "&"},   {"as", "="},   {"cl", "()"},    {"cm", ", "}, {"cn", "?:"}, {"co", "~"},
    {"dl", " delete"}, {"dv", "/"},   {"eq", "=="},  {"er", "^"},     {"ge", ">="}, {"gt", ">"},  {"le", "<="},
    {"ls", "<<"},      {"lt", "<"},   {"md", "%"},   {"mi", "-"},     {"ml", "*"},  {"mm", "--"}, {"mn", "<?"},
    {"mx", ">?"},      {"ne", "!="},  {"nt", "!"},   {"nw", " new"},  {"oo", "||"}, {"or", "|"},  {"pl", "+"},
    {"pp", "++"},      {"pt", "->"},  {"rf", "->"},  {"rm", "->*"},   {"rs", ">>"}, {"vc", "[]"}, {"vd", " delete[]"},
    {"vn", " new[]"},  {"max", ">?"}, {"min", "<?"}, {"new", " new"}, {"nop", "="}};

// A type and whether its text ends in a pointer or reference mark.
struct Typed {
    NameText text;
    bool endsInMark = false;
};

class GnuDecoder {
public:
    // The scheme must be in s.result before construction. The test compares the masked value
    // instead of looking for a nonzero one, since 0x60000000 shares bits with 0x70000000.
    explicit GnuDecoder(CallState& s) : m_s(s), m_cfront((s.result & 0x70000000) == 0x70000000) {}

    NameText Entry() {
        bool cut = false;
        if (m_cfront) {
            const std::string_view rest = m_s.Rest();
            const std::size_t n = rest.size();
            // Two underscores and exactly three digits at the end mark a shortened name.
            // "foo__Fi__123" has 12 characters, so the cut falls at 7 and "foo__Fi" is parsed,
            // with "`...'" added at the end. The cut is left in place so that Demangle sees the
            // input as consumed.
            if (n > 9 && rest[n - 5] == '_' && rest[n - 4] == '_' && IsDigit(rest[n - 3]) && IsDigit(rest[n - 2]) &&
                IsDigit(rest[n - 1])) {
                m_s.Cut(m_s.pos + n - 5);
                m_s.result |= 0x00800000;
                cut = true;
            }
        }
        NameText t;
        const bool special = m_cfront ? CfrontSpecial(t) : GnuSpecial(t);
        if (special && m_cfront && !m_s.AtEnd()) S::Fail(-3);  // a keyword followed by anything it does not take
        if (!special) {
            // FunctionName must run first: it leaves the cursor on the "__" that Signature
            // expects, and tells it through kind whether the name has to come from the class. It
            // also sets m_global, which is read below.
            Member member = FunctionName();
            t = Signature(member);
        }
        if (m_global != '\0') {
            m_s.result |= 0x00080000;
            S::Prefix(t, m_global == 'I' ? "`global constructors keyed to'" : "`global destructors keyed to'");
        }
        if (cut || m_truncated) S::Append(t, kIncomplete);
        return t;
    }

private:
    struct Member {
        NameText name;
        enum Kind { Plain, Ctor, Dtor, Conversion, Operator } kind = Plain;
    };

    // --- special forms ---

    bool GnuSpecial(NameText& t) {
        // The class is the only input here; its last component is repeated as the destructor's
        // name, so "_$_3Foo" becomes "Foo::~Foo(void)". ClassName has to run before m_lastClass is
        // read.
        if (m_s.LookingAt("_$_") || m_s.LookingAt("_._")) {
            m_s.pos += 3;
            NameText cls = ClassName();
            t = cls;
            S::Append(t, "::~");
            S::Append(t, m_lastClass);
            S::Append(t, "(void)");
            m_s.result = (m_s.result & ~0x1Fu) | 0x00300000 | 1;
            return true;
        }
        if (m_s.LookingAt("_vt$") || m_s.LookingAt("_vt.") || m_s.LookingAt("__vt_")) {
            // The second character tells "__vt_" with its five characters from the two forms with
            // four.
            m_s.pos += m_s.Peek(1) == '_' ? 5 : 4;
            // Components are joined as scopes until the input ends: "_vt$3Foo$3Bar" gives
            // "Foo::Bar::`vtbl'". A component that does not start like an encoded class is taken
            // as it stands up to the next "$" or ".".
            for (bool first = true;; first = false) {
                NameText component;
                const char c = m_s.Peek();
                if (IsDigit(c) || c == 'Q' || c == 't') {
                    component = ClassName();
                } else {
                    const std::size_t start = m_s.pos;
                    while (!m_s.AtEnd() && m_s.Peek() != '$' && m_s.Peek() != '.') m_s.Next();
                    component = m_s.Slice(start, m_s.pos - start);
                }
                if (component.Empty()) S::Fail(-3);
                t = first ? component : S::Join(t, component);
                if (m_s.AtEnd()) break;
                if (m_s.Peek() != '$' && m_s.Peek() != '.') S::Fail(-3);
                m_s.Next();
            }
            S::Append(t, "::`vtbl'");
            m_s.result |= 0xA0;
            return true;
        }
        if (m_s.Eat("__thunk_")) {
            if (!IsDigit(m_s.Peek())) S::Fail(-3);
            // The number is the amount shown behind the minus sign, and the function that follows
            // is decoded in the usual way. "__thunk_16_" therefore puts "`[thunk(-16)]'" in front
            // of that function's text.
            const std::int32_t n = m_s.ScanDecimal();
            if (m_s.Next() != '_') S::Fail(-3);
            Member member = FunctionName();
            t = Signature(member);
            NameText thunk = m_s.Lit("`[thunk(-");
            S::Append(thunk, m_s.Number(static_cast<std::uint64_t>(n)));
            S::Append(thunk, ")]'");
            S::Prefix(t, thunk);
            m_s.result = (m_s.result & ~0x1Fu) | 0x01000001;
            return true;
        }
        const char c = m_s.Peek(1);
        // A static data member: "_3Foo$bar" becomes "Foo::bar". Everything behind the separator
        // belongs to the member name, so the cursor jumps straight to the end.
        if (m_s.Peek() == '_' && (IsDigit(c) || c == 'Q' || c == 't')) {
            m_s.Next();
            NameText cls = ClassName();
            if (m_s.Peek() != '$' && m_s.Peek() != '.') S::Fail(-3);
            m_s.Next();
            const std::size_t start = m_s.pos;
            m_s.pos = m_s.end;
            NameText member = m_s.Slice(start, m_s.pos - start);
            if (member.Empty()) S::Fail(-3);
            t = S::Join(cls, member);
            m_s.result |= 0x80;
            return true;
        }
        // No test above moves the cursor unless its form matched, so FunctionName can start from
        // the same position.
        return false;
    }

    bool CfrontSpecial(NameText& t) {
        struct Keyword {
            std::string_view word, text;
        };
        // The first row that is a prefix of the input wins, so "vbpcf" has to stand before "vbp".
        // The other way round, "cf" would be left over and Entry would fail the call.
        static constexpr Keyword kKeywords[] = {{"sinit", "`static-initialization-fun'"},
                                                {"sterm", "`static-termination-fun'"},
                                                {"temp", "`temp-'"},
                                                {"copy", "`copy-region-'"},
                                                {"vbpcf", "::`base-conversion-fun::'"},
                                                {"vbase", "`virtual-base-instance'"},
                                                {"base", "`base-instance'"},
                                                {"vtt", "`virtual-fn-table-ptr-table'"},
                                                {"vft", "`virtual-fn-table-ptr'"},
                                                {"vbp", "`virtual-base-ptr'"}};
        if (!m_s.LookingAt("__")) return false;
        const std::string_view rest = m_s.Rest().substr(2);
        const Keyword* found = nullptr;
        for (const Keyword& k : kKeywords) {
            if (rest.substr(0, k.word.size()) == k.word) {
                found = &k;
                break;
            }
        }
        if (found == nullptr) return false;
        m_s.pos += 2 + found->word.size();
        m_s.result |= 0x00080000;
        const std::string_view w = found->word;
        if (w == "sinit" || w == "sterm") {
            if (!IsDigit(m_s.Peek())) S::Fail(-3);
            // The number must be present but does not appear in the text. An argument list may
            // follow: "__sinit80__Fv" gives "`static-initialization-fun'(void)".
            m_s.ScanDecimal();
            t = m_s.Lit(found->text);
            if (m_s.Eat("__F")) {
                S::Append(t, Arguments(true));
                m_s.result = (m_s.result & ~0x1Fu) | 1;
            }
            return true;
        }
        if (w == "vtt" || w == "vbase" || w == "base" || w == "vbp") {
            // An optional "L" and number go in front of the text, so "__vbpL2" reads
            // "2`virtual-base-ptr'".
            if (m_s.Eat("L")) {
                if (!IsDigit(m_s.Peek())) S::Fail(-3);
                t = m_s.Number(static_cast<std::uint64_t>(m_s.ScanDecimal()));
            }
            S::Append(t, found->text);
            return true;
        }
        if (w == "vft") {
            m_s.result |= 0xA0;
            // The class is optional: "__vft3Foo" gives "Foo::`virtual-fn-table-ptr'", and "__vft"
            // alone gives the text without a scope.
            if (!m_s.AtEnd()) {
                NameText cls = ClassName();
                t = S::Join(cls, m_s.Lit(found->text));
            } else {
                t = m_s.Lit(found->text);
            }
            return true;
        }
        t = m_s.Lit(found->text);
        return true;
    }

    // --- function name and signature ---

    static bool IsSignatureStart(char c) {
        return IsDigit(c) || c == 'C' || c == 'V' || c == 'S' || c == 'Q' || c == 't' || c == 'F' || c == 'G';
    }

    // Position of the "__" that opens the signature, from a start index; npos when none.
    std::size_t SignatureAt(std::size_t from) const {
        // The leftmost pair followed by a signature character wins. In "a___3Foo" the pair at 1 is
        // followed by "_" and passed over, so 2 is returned and the name keeps its own underscore
        // as "a_". CharAt gives a zero character past the end, so a pair in last place never
        // matches.
        for (std::size_t i = from; i + 1 < m_s.end; ++i) {
            if (m_s.CharAt(i) == '_' && m_s.CharAt(i + 1) == '_' && IsSignatureStart(m_s.CharAt(i + 2))) return i;
        }
        return std::string_view::npos;
    }

    // Reads up to the "__" of the signature, or to the end when there is none, and leaves the
    // cursor there. Constructors and destructors come back with an empty name because the class is
    // not known until Signature has read it.
    Member FunctionName() {
        Member m;
        const std::string_view rest = m_s.Rest();
        if (rest.size() >= 11 && rest.substr(0, 8) == "_GLOBAL_" && (rest[8] == '$' || rest[8] == '.') &&
            rest[10] == rest[8] && (rest[9] == 'I' || rest[9] == 'D')) {
            // The marker is 11 characters long, as in "_GLOBAL_$I$", with the same separator on
            // both sides of the letter. Only the letter is kept; Entry turns it into text once the
            // remaining name is decoded.
            m_global = rest[9];
            m_s.pos += 11;
        }
        if (m_s.LookingAt("__")) {
            const std::size_t start = m_s.pos;
            // The cursor stays on the "__" because it opens the signature: "__3Foo" reaches
            // Signature untouched and becomes "Foo::Foo(void)".
            if (IsSignatureStart(m_s.Peek(2))) {
                m.kind = Member::Ctor;  // "__" + class: a constructor with no name of its own
                return m;
            }
            // The search starts behind the leading "__", so in "__eq__3Foo" it finds position 4
            // and the code between is "eq".
            const std::size_t sig = SignatureAt(start + 2);
            const std::size_t codeEnd = sig == std::string_view::npos ? m_s.end : sig;
            const std::string_view code = m_s.Rest().substr(2, codeEnd - start - 2);
            if (code == "ct" || code == "dt") {
                m.kind = code == "ct" ? Member::Ctor : Member::Dtor;
                m_s.pos = codeEnd;
                return m;
            }
            for (const Operator& op : kOperators) {
                if (op.code == code) {
                    m.kind = Member::Operator;
                    m.name = m_s.Lit("operator");
                    S::Append(m.name, op.text);
                    m_s.result |= 0x00100000;
                    m_s.pos = codeEnd;
                    return m;
                }
            }
            const bool op = code.substr(0, 2) == "op";
            const bool type = code.size() > 5 && code.substr(0, 4) == "type" && (code[4] == '$' || code[4] == '.');
            if ((op && code.size() > 2) || type) {
                m_s.pos += op ? 4 : 7;
                // The cut keeps Type from reading into the signature. UndoCutChecked then demands
                // that the type filled the space exactly, which also leaves the cursor on the "__"
                // for Signature.
                m_s.Cut(codeEnd);
                Typed target = Type();
                m_s.UndoCutChecked();
                m.kind = Member::Conversion;
                m.name = m_s.Lit("operator ");
                S::Append(m.name, target.text);
                m_s.result |= 0x00400000;
                return m;
            }
            m.name = m_s.Slice(start, codeEnd - start);
            m_s.pos = codeEnd;
            return m;
        }
        const std::size_t start = m_s.pos;
        // Starting one character in makes sure the name has at least one character before its
        // signature.
        std::size_t sig = SignatureAt(start + 1);
        if (sig == std::string_view::npos) sig = m_s.end;
        m.name = m_s.Slice(start, sig - start);
        m_s.pos = sig;
        return m;
    }

    NameText Signature(Member& member) {
        NameText t = member.name;
        if (m_s.AtEnd()) {
            // Without a signature only a plain name makes sense, such as what follows a "_GLOBAL_"
            // marker. Constructors, destructors, operators and conversions need one and fail.
            if (member.kind != Member::Plain || t.Empty()) S::Fail(-3);
            return t;
        }
        if (!m_s.Eat("__")) S::Fail(-3);
        unsigned quals = 0;
        bool isStatic = false;
        // These letters stand in front of the class and may come in any order or repeat. They
        // describe the member function as a whole, so the qualifiers are written behind the
        // argument list.
        for (;;) {
            if (m_s.Peek() == 'C')
                quals |= 1;
            else if (m_s.Peek() == 'V')
                quals |= 2;
            else if (m_s.Peek() == 'S')
                isStatic = true;
            else
                break;
            m_s.Next();
        }
        const char c = m_s.Peek();
        NameText args;
        if (IsDigit(c) || c == 'Q' || c == 't' || c == 'G') {
            NameText cls = ClassName();
            m_s.result |= 0x80;
            // ClassName has just set m_lastClass, so for a nested class the name is the innermost
            // component: "__Q23Foo3Bar" gives "Foo::Bar::Bar(void)".
            if (member.kind == Member::Ctor) {
                t = m_lastClass;
                m_s.result |= 0x00200000;
            } else if (member.kind == Member::Dtor) {
                t = m_s.Lit("~");
                S::Append(t, m_lastClass);
                m_s.result |= 0x00300000;
            }
            t = S::Join(cls, t);
            // In this dialect an "F" separates the class from the arguments; in the other the
            // arguments follow directly.
            if (m_cfront && !m_s.AtEnd() && m_s.Next() != 'F') S::Fail(-3);
            args = Arguments(true);
        } else if (c == 'F') {
            // A signature that opens with "F" has no class, so there is nothing to name a
            // constructor or destructor after.
            if (member.kind == Member::Ctor || member.kind == Member::Dtor) S::Fail(-3);
            m_s.Next();
            args = Arguments(true);
        } else {
            S::Fail(-3);
        }
        if (isStatic) {
            m_s.result |= 0x00020000;
            if (!m_s.Opt(0x1000)) S::Prefix(t, "static ");
        }
        m_s.result = (m_s.result & ~0x1Fu) | 1;
        // The arguments have been parsed even when they are not wanted, because that moves the
        // cursor to the end and stores their count in the result.
        if (!m_s.Opt(0x08)) {
            S::Append(t, args);
            m_s.WriteQualifiers(t, quals);
        }
        return t;
    }

    // --- arguments and types ---

    std::size_t SmallNumber() {
        if (!IsDigit(m_s.Peek())) S::Fail(-3);
        std::size_t digits = 0;
        while (IsDigit(m_s.Peek(digits))) ++digits;
        // A number of several digits needs a closing "_"; without one only the first digit belongs
        // to it. "12_" is 12, while "20" at the end of the input is 2 and leaves the "0" for the
        // next read.
        if (digits > 1 && m_s.Peek(digits) == '_') {
            const std::int32_t n = m_s.ScanDecimal();
            if (m_s.Next() != '_') S::Fail(-3);
            return static_cast<std::size_t>(n);
        }
        return static_cast<std::size_t>(m_s.Next() - '0');
    }

    // An array's bound, "<digits>_": the digits as they stand.
    NameText Dimension() {
        const std::size_t start = m_s.pos;
        while (IsDigit(m_s.Peek())) m_s.Next();
        NameText dim = m_s.Slice(start, m_s.pos - start);
        if (m_s.Next() != '_') S::Fail(-3);
        return dim;
    }

    // Indexes count from 0. The reference points into m_types and is good only until the next type
    // is added, so Arguments copies it into items before pushing anything.
    const NameText& Remembered(std::size_t index) {
        if (index >= m_types.size()) S::Fail(-3);
        return m_types[index];
    }

    // Writes a list in parentheses and stops at "_" or the end, leaving the "_" to the caller.
    // With own set, the list belongs to the decoded function itself, and its count and variadic
    // flag go into the result word; lists inside function types leave that word alone.
    NameText Arguments(bool own) {
        DepthGuard guard(m_s);
        NameText t = m_s.Lit("(");
        unsigned count = 0;
        // An empty list and a single "v" both mean no arguments. "v" must be alone, followed by
        // the end or by "_".
        if (m_s.AtEnd() || m_s.Peek() == '_' || (m_s.Peek() == 'v' && (m_s.Left() == 1 || m_s.Peek(1) == '_'))) {
            if (m_s.Peek() == 'v') m_s.Next();
            S::Append(t, "void");
        } else {
            bool variadic = false;
            while (!m_s.AtEnd() && m_s.Peek() != '_') {
                if (variadic) S::Fail(-3);
                std::vector<NameText> items;
                if (m_s.Peek() == 'T') {
                    m_s.Next();
                    items.push_back(Remembered(SmallNumber()));
                } else if (m_s.Peek() == 'N') {
                    m_s.Next();
                    // "N" is followed by a count and an index. In "foo__FiN20" the "i" is type 0,
                    // then 2 and 0 are read, and the list holds three arguments of that type.
                    const std::size_t times = SmallNumber();
                    const NameText& repeated = Remembered(SmallNumber());
                    if (times == 0 || times > 255) S::Fail(-3);
                    items.assign(times, repeated);
                } else if (m_s.Peek() == 'e') {
                    m_s.Next();
                    variadic = true;
                    if (own) m_s.result |= 0x00010000;
                    items.push_back(m_s.Lit("..."));
                } else {
                    items.push_back(Type().text);
                }
                for (const NameText& item : items) {
                    // Repeated arguments are remembered as well, so each position in the list has
                    // its own index. The "..." is left out.
                    if (!variadic) m_types.push_back(item);
                    if (count > 0) S::Append(t, m_s.Sep());
                    S::Append(t, item);
                    ++count;
                }
                if (m_truncated) break;
            }
            // The "..." was counted for the separators but is no argument: "foo__Fie" reports 1.
            if (variadic) --count;
        }
        // A truncated list stays open so that Entry can put "`...'" where the text breaks off:
        // "foo__F9Bar" gives "foo(Bar`...'".
        if (!m_truncated) S::Append(t, ")");
        if (own) m_s.result = (m_s.result & ~0xFF00u) | (std::min(count, 255u) << 8);
        return t;
    }

    // A length and that many characters; a length past the end keeps what is there.
    NameText LengthName() {
        const std::int32_t n = m_s.ScanDecimal();
        const std::size_t left = m_s.Left();
        if (n == 0) S::Fail(-3);
        if (static_cast<std::size_t>(n) > left) {
            // The name is kept as far as it goes. m_truncated makes the callers stop reading, and
            // the result bit lets Demangle accept the incomplete parse.
            m_s.partial = 1;
            m_truncated = true;
            m_s.result |= 0x00800000;
            return m_s.TakeChars(left == 0 ? 1 : left);
        }
        return m_s.TakeChars(static_cast<std::size_t>(n));
    }

    // Class by length, "Q" qualified or "t" template; the last component goes to m_lastClass.
    NameText ClassName() {
        DepthGuard guard(m_s);
        const char c = m_s.Peek();
        if (c == 'G' && IsDigit(m_s.Peek(1))) m_s.Next();
        if (IsDigit(m_s.Peek())) {
            m_lastClass = LengthName();
            return m_lastClass;
        }
        if (c == 't') {
            m_s.Next();
            if (m_cfront) S::Fail(-3);
            NameText t = Template();
            return t;
        }
        if (c == 'Q') {
            m_s.Next();
            const char n = m_s.Next();
            // The number of components is a single digit from 1 to 9 with an optional "_" behind
            // it. "Q23Foo3Bar" is two components, giving "Foo::Bar" with "Bar" as the last class.
            if (n < '1' || n > '9') S::Fail(-3);
            if (m_s.Peek() == '_') m_s.Next();
            NameText t;
            for (int i = 0; i < n - '0'; ++i) {
                NameText component;
                if (m_s.Peek() == 't') {
                    m_s.Next();
                    if (m_cfront) S::Fail(-3);
                    component = Template();
                } else if (IsDigit(m_s.Peek())) {
                    component = LengthName();
                    m_lastClass = component;
                } else {
                    S::Fail(-3);
                }
                t = i == 0 ? component : S::Join(t, component);
                if (m_truncated) break;
            }
            return t;
        }
        S::Fail(-3);
    }

    // Expects the "t" to be consumed already, then reads the name, the argument count and the
    // arguments. "Z" introduces a type; without it a type and a value of that type follow.
    // "t3Box1Z3Foo" gives "Box<Foo>".
    NameText Template() {
        NameText t = LengthName();
        if (m_truncated) return t;
        NameText name = t;
        if (!IsDigit(m_s.Peek())) S::Fail(-3);
        const std::int32_t count = m_s.ScanDecimal();
        S::Append(t, "<");
        for (std::int32_t i = 0; i < count; ++i) {
            if (i > 0) S::Append(t, m_s.Sep());
            if (m_s.Peek() == 'Z') {
                m_s.Next();
                S::Append(t, Type().text);
            } else {
                S::Append(t, TemplateValue());
            }
            if (m_truncated) return t;
        }
        S::Append(t, ">");
        // Set only after the arguments, since reading a class among them overwrites m_lastClass.
        // It holds the arguments too, so a constructor reads "Box<Foo>::Box<Foo>".
        m_lastClass = t;
        return t;
    }

    NameText TemplateValue() {
        Typed type = Type();
        if (m_truncated) return type.text;
        const std::string_view last = type.text.pieces.empty() ? std::string_view() : type.text.pieces.back();
        NameText t;
        // The value of a pointer or reference argument is a symbol, stored as a length and a name
        // like a class.
        if (type.endsInMark) {
            S::Append(t, LengthName());
            return t;
        }
        bool negative = m_s.Eat("m");
        if (!IsDigit(m_s.Peek())) S::Fail(-3);
        // The magnitude 2147483648 is one more than a 32-bit signed integer can hold, so the
        // lowest value is matched as text before ScanDecimal could see it. The digit test keeps
        // longer numbers out.
        if (negative && m_s.LookingAt("2147483648") && !IsDigit(m_s.Peek(10))) {
            m_s.pos += 10;
            return m_s.Lit("-2147483648");
        }
        const std::int32_t value = m_s.ScanDecimal();
        if (last == "bool") {
            if (negative || value > 1) S::Fail(-3);
            return m_s.Lit(value ? "true" : "false");
        }
        if (last == "char") {
            if (negative || value > 255) S::Fail(-3);
            // Demangle reports this code as an internal error, not as a syntax error.
            if (value == 0) S::Fail(-1);  // a piece may not start with a zero byte
            S::Append(t, "'");
            // Pieces are views, so the character is placed in the call's storage, where it
            // outlives this function. A value of 65 reads 'A' in quotes.
            S::Append(t, m_s.Keep(std::string(1, static_cast<char>(value))));
            S::Append(t, "'");
            return t;
        }
        if (negative) S::Append(t, "-");
        S::Append(t, m_s.Number(static_cast<std::uint64_t>(value)));
        return t;
    }

    // "ret (mark)(args)" for pointers and references to functions.
    NameText FunctionBehind(std::string_view mark, const NameText& cls, unsigned memberQuals) {
        // The arguments are encoded before the return type but printed after it, so they wait in a
        // local text. "PF3Foo_3Bar" becomes "Bar (*)(Foo)".
        NameText args = Arguments(false);
        if (m_truncated) return args;
        if (m_s.Next() != '_') S::Fail(-3);
        Typed ret = Type();
        NameText t = ret.text;
        S::Append(t, " (");
        if (!cls.Empty()) {
            S::Append(t, cls);
            S::Append(t, "::");
        }
        S::Append(t, mark);
        S::Append(t, ")");
        S::Append(t, args);
        m_s.WriteQualifiers(t, memberQuals);
        return t;
    }

    // Reads one type and leaves the cursor behind it. Modifier letters come before what they
    // modify, so each branch first decodes the inner type by recursion and then adds its own text;
    // DepthGuard limits how deep such a chain may go.
    Typed Type() {
        DepthGuard guard(m_s);
        Typed r;
        NameText& t = r.text;
        const char c = m_s.Peek();
        if (c == 'P' || c == 'R') {
            m_s.Next();
            const std::string_view mark = c == 'P' ? "*" : "&";
            const char n = m_s.Peek();
            if (n == 'F') {
                m_s.Next();
                t = FunctionBehind(mark, NameText{}, 0);
            } else if (n == 'M') {
                m_s.Next();
                NameText cls = ClassName();
                unsigned q = 0;
                while (m_s.Peek() == 'C' || m_s.Peek() == 'V') q |= m_s.Next() == 'C' ? 1 : 2;
                // Qualifiers of the member function stand between its class and the "F", and
                // FunctionBehind writes them after the argument list.
                if (m_s.Next() != 'F') S::Fail(-3);
                t = FunctionBehind(mark, cls, q);
            } else if (n == 'O') {
                m_s.Next();
                NameText cls = ClassName();
                t = Type().text;
                S::Append(t, " (");
                S::Append(t, cls);
                S::Append(t, "::");
                S::Append(t, mark);
                S::Append(t, ")");
            } else if (n == 'A') {
                m_s.Next();
                // The parentheses bind the mark to the array as a whole: "PA10_3Foo" gives "Foo
                // (*)[10]", while "A10_P3Foo" is an array of pointers. endsInMark stays false
                // since the text ends in a bracket.
                NameText dim = Dimension();
                t = Type().text;
                S::Append(t, " (");
                S::Append(t, mark);
                S::Append(t, ")[");
                S::Append(t, dim);
                S::Append(t, "]");
            } else {
                Typed inner = Type();
                t = inner.text;
                // Only the first mark is set off by a blank, so "PP3Foo" gives "Foo **".
                if (!inner.endsInMark) S::Append(t, " ");
                S::Append(t, mark);
                r.endsInMark = true;
            }
            return r;
        }
        if (c == 'C') {
            m_s.Next();
            Typed inner = Type();
            t = inner.text;
            m_s.WriteQualifiers(t, inner.endsInMark ? 1u : 1u | 8u);
            return r;
        }
        if (c == 'V') {
            m_s.Next();
            Typed inner = Type();
            t = inner.text;
            m_s.WriteQualifiers(t, 2 | 4);
            r.endsInMark = inner.endsInMark;
            return r;
        }
        if (c == 'A') {
            m_s.Next();
            NameText dim = Dimension();
            t = Type().text;
            S::Append(t, " [");
            S::Append(t, dim);
            S::Append(t, "]");
            return r;
        }
        if (c == 'F') {
            m_s.Next();
            // Same order as in FunctionBehind but with no mark, so "F3Foo_3Bar" gives "Bar (Foo)".
            NameText args = Arguments(false);
            if (m_truncated) return r;
            if (m_s.Next() != '_') S::Fail(-3);
            t = Type().text;
            S::Append(t, " ");
            S::Append(t, args);
            return r;
        }
        if (IsDigit(c) || c == 'Q' || c == 't' || (c == 'G' && IsDigit(m_s.Peek(1)))) {
            t = ClassName();
            return r;
        }
        unsigned sign = 0;
        while (m_s.Peek() == 'U' || m_s.Peek() == 'S') {
            // At most one sign letter is accepted. It is held back until the base letter is known,
            // because the checks below allow "U" only with c, i, l, s and x, and "S" only with c.
            if (sign) S::Fail(-3);
            sign = m_s.Next() == 'U' ? 0x20 : 0x40;
        }
        static constexpr std::string_view kLetters = "bcdfilrsvwx";
        // Runs parallel to kLetters, so both must change together. "i" is at index 4 and gives 3;
        // with "U" in front, WriteType receives 0x23.
        static constexpr unsigned kBytes[] = {15, 1, 12, 11, 3, 4, 13, 2, 16, 14, 5};
        const char l = m_s.Next();
        const std::size_t i = l == '\0' ? std::string_view::npos : kLetters.find(l);
        if (i == std::string_view::npos) S::Fail(-3);
        if (sign == 0x20 && std::string_view("cilsx").find(l) == std::string_view::npos) S::Fail(-3);
        if (sign == 0x40 && l != 'c') S::Fail(-3);
        m_s.WriteType(t, kBytes[i] | sign);
        return r;
    }

    CallState& m_s;
    const bool m_cfront;
    // 'I' or 'D' once a "_GLOBAL_" marker was read, otherwise zero.
    char m_global = '\0';
    // Set when a length ran past the end of the input and never cleared. Parsers test it after
    // reading a part and return what they have.
    bool m_truncated = false;
    // Argument types in the order they were read; "T" and "N" refer to them by position.
    std::vector<NameText> m_types;
    // Innermost class component read last. Any call of ClassName may replace it, so it has to be
    // used before more types are parsed.
    NameText m_lastClass;
};

}  // namespace

// The remembered types and the truncation flag belong to one name and are not reset, so each call
// builds a new decoder and uses it once.
NameText DecodeGnuName(CallState& state) {
    return GnuDecoder(state).Entry();
}

}  // namespace Unmangler
