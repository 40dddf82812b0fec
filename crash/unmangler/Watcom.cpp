/*
 * Decodes one Watcom symbol into declaration text by recursive descent over the shared CallState,
 * whose pos moves on as characters are read. Symbol reads the name first and then its scopes from
 * the inside out; SymbolType reads the type and puts the pieces in C++ order. Type handles
 * modifiers and one type, and calls itself and Arguments for nested ones. Plain names go into one
 * back-reference table as they are met, so a change in reading order would make later digits pick
 * the wrong name. Facts about the symbol collect as bits in result, and malformed input ends in
 * S::Fail.
 */
#include "crash/unmangler/Watcom.h"

#include <algorithm>
#include <string_view>

#include "crash/unmangler/CallState.h"

namespace Unmangler {

namespace {

using S = CallState;

// What Type returns. A function keeps returnType and args apart because the declared name or the
// pointer sign must go between them; its text is filled only below level 0.
struct Typed {
    NameText text;
    int model = -1;  // the model letter read before the type, -1 when none
    bool function = false;
    NameText returnType, args;
};

class WatcomDecoder {
public:
    explicit WatcomDecoder(CallState& s) : m_s(s), m_names(10) {}

    // Looks back two characters, so pos must already stand past the opening of the symbol. After a
    // 'T' there, four characters are taken as a label and put before the decoded text, followed by
    // a colon.
    NameText Entry() {
        NameText prefix;
        if (m_s.CharAt(m_s.pos - 2) == 'T') {
            if (m_s.Left() < 4) S::Fail(-3);
            prefix = m_s.TakeChars(4);
            S::Append(prefix, ": ");
            m_s.result |= 0x08000000;
        }
        NameText t = Symbol();
        S::Prefix(t, prefix);
        return t;
    }

private:
    enum Special { None, Ctor, Dtor, Conversion };

    // The mangled order is name, innermost scope, outer scopes, type. Each new scope is therefore
    // joined in front of those already read: f, then B, then A comes out as A, B, f.
    NameText Symbol() {
        Special special = None;
        NameText name;
        if (m_s.Peek() == '$') {
            m_s.Next();
            name = SpecialName(special);
        } else {
            name = NameComponent();
        }
        NameText scope, lastScope;
        while (m_s.Peek() == ':') {
            m_s.Next();
            NameText component;
            if (m_s.Peek() == '$') {
                m_s.Next();
                component = m_s.ScanName(1);
                if (component.Empty()) S::Fail(-3);
                m_names.Add(component);
            } else {
                component = NameComponent();
            }
            // Only the first scope read is kept here, which is the innermost class and so the one
            // that names a constructor or destructor.
            if (lastScope.Empty()) lastScope = component;
            scope = S::Join(component, scope);
            m_s.result |= 0x80;
        }
        // The special name is still empty for a constructor and "~" for a destructor, so appending
        // the class completes it. Without a scope there is no class to take, hence the syntax
        // error.
        if (special == Ctor || special == Dtor) {
            if (lastScope.Empty()) S::Fail(-3);
            S::Append(name, lastScope);
        }
        NameText full = S::Join(scope, name);
        // DM_OPT_NAME_ONLY stops before the type is read. A conversion has to go on because its
        // target type is part of its name, and other operators go on too.
        if (full.Empty() || (m_s.Opt(0x08) && special != Conversion && !m_operator)) return full;
        return SymbolType(full, special == Conversion);
    }

    // A single digit refers to an earlier name, 0 being the first one stored. Only names spelled
    // out are added; a back reference adds no entry.
    NameText NameComponent() {
        if (IsDigit(m_s.Peek())) return m_names.Get(static_cast<std::size_t>(m_s.Next() - '0'));
        NameText t = m_s.ScanName(1);
        if (t.Empty()) S::Fail(-3);
        m_names.Add(t);
        return t;
    }

    // Reads a two-letter code, ignoring case; the first letter picks the group and the second the
    // entry. For example "ab" is index 1 of the first table and gives "operator*=".
    NameText SpecialName(Special& special) {
        const char group = Lower(m_s.Next());
        const char code = Lower(m_s.Next());
        NameText t;
        auto op = [&](std::string_view text) {
            m_operator = true;
            m_s.result |= 0x00100000;
            S::Append(t, "operator");
            S::Append(t, text);
            return t;
        };
        switch (group) {
            case 'a': {
                static constexpr std::string_view k[] = {
                    "=", "*=", "+=", "-=", "/=", "%=", ">>=", "<<=", "&=", "|=", "^="};
                if (code >= 'a' && code <= 'k') return op(k[code - 'a']);
                break;
            }
            case 'o': {
                static constexpr std::string_view k[] = {">>",  "<<", "!", "[]", "->", "*", "++", "--", "-",  "+", "&",
                                                         "->*", "/",  "%", ",",  "()", "~", "^",  "|",  "&&", "||"};
                if (code >= 'a' && code <= 'u') return op(k[code - 'a']);
                break;
            }
            case 'r': {
                static constexpr std::string_view k[] = {"==", "!=", "<", "<=", ">", ">="};
                if (code >= 'a' && code <= 'f') return op(k[code - 'a']);
                break;
            }
            case 'n':
                if (code == 'w') return op(" new");
                if (code == 'a') return op(" new[]");
                break;
            case 'd':
                if (code == 'l') return op(" delete");
                if (code == 'a') return op(" delete[]");
                if (code == 't') {
                    special = Dtor;
                    m_s.result |= 0x00300000;
                    S::Append(t, "~");
                    return t;
                }
                break;
            case 'c':
                if (code == 't') {
                    special = Ctor;
                    m_s.result |= 0x00200000;
                    return t;
                }
                if (code == 'v') {
                    special = Conversion;
                    m_s.result |= 0x00400000;
                    // Only the word itself can be written here; SymbolType adds the target type
                    // once it has been read as the return type.
                    S::Append(t, "operator");
                    return t;
                }
                break;
            case 't':
                if (code == 'e' && m_s.Peek() == '$') {
                    m_s.Next();
                    m_s.result |= 0x02000000;
                    S::Append(t, "`__anonymous_enum'");
                    return t;
                }
                break;
            case 'w':
                return Generated(code);
            default:
                break;
        }
        S::Fail(-3);
    }

    int Base36(char c) {
        if (IsDigit(c)) return c - '0';
        c = Lower(c);
        if (c >= 'a' && c <= 'z') return c - 'a' + 10;
        S::Fail(-3);
    }

    // Layout after the 'w': two code letters, two base-36 digits giving a length, that many
    // characters to skip, then '$'. Length digits "1a" mean 1 * 36 + 10 = 46.
    NameText Generated(char first) {
        const char second = Lower(m_s.Next());
        // The high digit is read in a statement of its own because C++ does not fix the order in
        // which the operands of + are evaluated.
        const int high = Base36(m_s.Next());
        const int length = high * 36 + Base36(m_s.Next());
        // Must come before pos is moved, or a large length would carry it past the end of the
        // name.
        if (static_cast<std::size_t>(length) > m_s.Left()) S::Fail(-3);
        m_s.pos += static_cast<std::size_t>(length);
        if (m_s.Next() != '$') S::Fail(-3);
        m_s.result |= 0x00080000;
        const std::string code{static_cast<char>(first - 'a' + 'A'), static_cast<char>(second - 'a' + 'A')};
        std::string_view text = "`__internal'";
        if (code == "BI")
            text = "`__onceonly'";
        else if (code == "CM")
            text = "`__stattabcmd'";
        else if (code == "DA")
            text = "`__arrdtorblk'";
        else if (code == "DF")
            text = "`__defarg'";
        else if (code == "DO")
            text = "`__dtorbjblk'";
        else if (code == "MP")
            text = "`__mbrptrthunk'", m_s.result |= 0x01000001;
        else if (code == "SI")
            text = "`__staticinit'";
        else if (code == "ST")
            text = "`__typstattab'";
        else if (code == "TH")
            text = "`__throwblk'";
        else if (code == "TT")
            text = "`__typesig'";
        else if (code == "VB")
            text = "`__vbtbl'";
        else if (code == "VF")
            text = "`__vftbl'", m_s.result |= 0xA0;
        else if (code == "VM")
            text = "`__vmtbl'";
        else if (code == "VT")
            text = "`__vfthunk'", m_s.result |= 0x01000000;
        return m_s.Lit(text);
    }

    // Starts at level 0, which tells Type and Arguments that this is the symbol's own type and not
    // a nested one.
    NameText SymbolType(NameText name, bool conversion) {
        Typed typed = Type(0);
        NameText t;
        if (typed.function) {
            m_s.result = (m_s.result & ~0x1Fu) | 1;
            NameText ret = typed.returnType;
            // For a conversion the return type moves behind "operator" and is cleared, so it is
            // not printed in front as well and survives DM_OPT_NO_RETURN_TYPE.
            if (conversion) {
                S::Append(name, " ");
                S::Append(name, ret);
                ret = NameText{};
            }
            if (!m_s.Opt(0x40)) t = ret;
            if (!(typed.model >= 0 && m_s.WriteModel(t, static_cast<unsigned>(typed.model) | 0x10))) S::AppendBlank(t);
            S::Append(t, name);
            S::Append(t, typed.args);
            return t;
        }
        t = typed.text;
        if (!(typed.model >= 0 && m_s.WriteModel(t, static_cast<unsigned>(typed.model) | 0x10))) S::AppendBlank(t);
        S::Append(t, name);
        return t;
    }

    // Modifiers, then one type; function types keep their parts apart for the caller.
    Typed Type(int level) {
        // Nested types come back through Type, directly or by way of Arguments, so this one guard
        // sees each level of recursion.
        DepthGuard guard(m_s);
        Typed r;
        unsigned quals = 0;
        bool unsignedForm = false;
        NameText based;
        for (bool more = true; more;) {
            switch (Lower(m_s.Peek())) {
                case 'x':
                    quals |= 1;
                    break;
                case 'y':
                    quals |= 2;
                    break;
                case 'n':
                    r.model = 0;
                    break;
                case 'f':
                    r.model = 2;
                    break;
                case 'g':
                    r.model = 3;
                    break;
                case 'h':
                    r.model = 4;
                    break;
                case 'u':
                    if (unsignedForm) S::Fail(-3);
                    unsignedForm = true;
                    break;
                // Two letters long: the 'j' is consumed here and the form letter by the shared
                // Next() below the switch.
                case 'j': {
                    m_s.Next();
                    const char form = Lower(m_s.Peek());
                    if (form != 'v' && form != 's') S::Fail(-3);
                    based = m_s.Lit(m_s.Convention(0));
                    S::Append(based, form == 'v' ? "void" : "__self");
                    S::Append(based, ")");
                    break;
                }
                default:
                    // The continue skips the shared Next(), so the letter that ended the modifiers
                    // is still unread for the type branches below.
                    more = false;
                    continue;
            }
            m_s.Next();
        }
        const char c = m_s.Peek();
        const char l = Lower(c);
        NameText& t = r.text;
        // Only a, i, l and s have an unsigned form; anything else after 'u' is a syntax error.
        if (unsignedForm && std::string_view("ails").find(l) == std::string_view::npos) S::Fail(-3);
        if (l == 'p' || l == 'r') {
            m_s.Next();
            Typed inner = Type(level + 1);
            // The star goes between return type and arguments, as in "void (*)(int)". The result
            // leaves function false, so a function may return such a pointer although it may not
            // return a bare function.
            if (inner.function) {
                t = inner.returnType;
                S::Append(t, " (");
                if (inner.model >= 0) m_s.WriteModel(t, static_cast<unsigned>(inner.model) | 0x10);
                S::Append(t, l == 'p' ? "*)" : "&)");
                S::Append(t, inner.args);
            } else {
                t = inner.text;
                if (!(inner.model >= 0 && m_s.WriteModel(t, static_cast<unsigned>(inner.model) | 0x10)))
                    S::AppendBlank(t);
                S::Append(t, l == 'p' ? "*" : "&");
            }
        } else if (l == 'm') {
            m_s.Next();
            if (m_s.Next() != '$') S::Fail(-3);
            NameText cls = ClassName();
            if (m_s.Peek() == '$') m_s.Next();
            Typed inner = Type(level + 1);
            if (inner.function) {
                t = inner.returnType;
                S::Append(t, " (");
                S::Append(t, cls);
                S::Append(t, "::*)");
                S::Append(t, inner.args);
            } else {
                t = inner.text;
                S::Append(t, " ");
                S::Append(t, cls);
                S::Append(t, "::*");
            }
        } else if (c == '(') {
            m_s.Next();
            // Arguments precede the return type in the mangled name, so they are read first
            // although they are printed last.
            r.args = Arguments(level);
            Typed ret = Type(level + 1);
            if (ret.function) S::Fail(-3);
            r.returnType = ret.text;
            r.function = true;
            if (level > 0) {
                // A bare function type inside another type.
                t = r.returnType;
                S::AppendBlank(t);
                S::Append(t, r.args);
            }
        } else if (c == '[') {
            NameText dims;
            // All dimensions are gathered before the element type is read, which keeps them in
            // source order: "[3][4]i" gives the element text followed by "[3][4]".
            while (m_s.Peek() == '[') {
                m_s.Next();
                const std::size_t start = m_s.pos;
                while (IsDigit(m_s.Peek())) m_s.Next();
                if (m_s.Next() != ']') S::Fail(-3);
                S::Append(dims, "[");
                // pos is now one past the bracket, so the digits span start to pos - 1. For "[12]"
                // with the bracket at 0, start is 1, pos is 4 and the length is 2. Empty brackets
                // stay empty.
                if (m_s.pos - 1 > start) S::Append(dims, m_s.Slice(start, m_s.pos - 1 - start));
                S::Append(dims, "]");
            }
            Typed element = Type(level + 1);
            if (element.function) S::Fail(-3);
            t = element.text;
            S::Append(t, " ");
            S::Append(t, dims);
        } else if (c == '$') {
            m_s.Next();
            t = ClassName();
        } else {
            m_s.Next();
            static constexpr std::string_view kLetters = "abcdeilqstvwz_";
            // Runs parallel to kLetters, so both must change together. For example 'i' is at index
            // 5 and gives 3, and with the 'u' modifier 3 | 0x20 = 0x23.
            static constexpr unsigned kBytes[] = {1, 11, 0x41, 12, 17, 3, 4, 15, 2, 13, 16, 14, 9, 0};
            const std::size_t i = c == '\0' ? std::string_view::npos : kLetters.find(l);
            if (i == std::string_view::npos) S::Fail(-3);
            // Level 1 includes the direct arguments of the symbol's own function; an 'e' in the
            // list of a function pointer passed as argument lies deeper and leaves the bit alone.
            if (l == 'e' && level == 1) m_s.result |= 0x00010000;
            m_s.WriteType(t, kBytes[i] | (unsignedForm ? 0x20 : 0));
        }
        if (!based.Empty() && !m_s.Opt(0xA0)) {
            S::AppendBlank(t);
            S::Append(t, based);
        }
        m_s.WriteQualifiers(t, quals | 8);
        // Callers print args after the name or star, so qualifiers of the function itself have to
        // be written there as well as on the text.
        if (r.function) m_s.WriteQualifiers(r.args, quals);
        return r;
    }

    // Class name closed by "$", with ":" scopes; the opening "$" already read.
    NameText ClassName() {
        NameText t;
        if (IsDigit(m_s.Peek())) {
            t = m_names.Get(static_cast<std::size_t>(m_s.Next() - '0'));
            if (m_s.Peek() == '$') m_s.Next();
        } else {
            t = m_s.ScanName(1);
            if (t.Empty()) S::Fail(-3);
            m_names.Add(t);
        }
        while (m_s.Peek() == ':') {
            m_s.Next();
            if (m_s.Peek() == '$') m_s.Next();
            NameText scope = NameComponent();
            t = S::Join(scope, t);
        }
        return t;
    }

    NameText Arguments(int level) {
        NameText t = m_s.Lit("(");
        unsigned count = 0;
        while (m_s.Peek() != ')') {
            if (m_s.AtEnd()) S::Fail(-3);
            if (count > 0) S::Append(t, m_s.Sep());
            Typed arg = Type(level + 1);  // a function type inside a list has its text already
            S::Append(t, arg.text);
            ++count;
        }
        m_s.Next();
        if (count == 0) S::Append(t, "void");
        S::Append(t, ")");
        // Only the symbol's own list is counted, in bits 8 to 15: three arguments give 0x0300. The
        // clamp to 255 keeps a longer list from spilling into the higher bits.
        if (level == 0) m_s.result = (m_s.result & ~0xFF00u) | (std::min(count, 255u) << 8);
        return t;
    }

    CallState& m_s;
    BackRefTable m_names;
    bool m_operator = false;
};

}  // namespace

// A new decoder for each call starts with an empty back-reference table and m_operator false, so
// nothing carries over between symbols.
NameText DecodeWatcomName(CallState& state) {
    return WatcomDecoder(state).Entry();
}

}  // namespace Unmangler
