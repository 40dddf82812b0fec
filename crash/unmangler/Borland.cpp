/*
 * Decodes Borland-mangled C++ names into readable text with a recursive descent parser over a
 * shared CallState. Entry reads an optional table prefix and the qualified name, picks the special
 * forms that start after a "$", and leaves ordinary functions to FunctionPart, which reads
 * conventions, arguments and return type. What is learnt about the symbol collects as bits in the
 * state's result. A parser that cannot go on calls Stop; callers look at partial after a nested
 * parse and hand back what they have, and PartialName decides whether that counts as a cut-off
 * name or a failure.
 */
#include "crash/unmangler/Borland.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "crash/unmangler/CallState.h"

namespace Unmangler {

namespace {

using S = CallState;

// Codes are compared as a whole, so "rsh" and "rrsh" do not clash. A text that is a word starts
// with a blank, because OperatorName appends it directly to "operator": "new" gives "operator
// new", "add" gives "operator+".
constexpr Operator kOperators[] = {
    {"add", "+"},   {"adr", "&"},    {"and", "&"},        {"arow", "->"},    {"asg", "="},         {"call", "()"},
    {"cmp", "~"},   {"dec", "--"},   {"dele", " delete"}, {"div", "/"},      {"dla", " delete[]"}, {"eql", "=="},
    {"fnc", "()"},  {"geq", ">="},   {"gtr", ">"},        {"inc", "++"},     {"ind", "*"},         {"land", "&&"},
    {"leq", "<="},  {"lor", "||"},   {"lsh", "<<"},       {"lss", "<"},      {"mod", "%"},         {"mul", "*"},
    {"neq", "!="},  {"new", " new"}, {"not", "!"},        {"nwa", " new[]"}, {"or", "|"},          {"rand", "&="},
    {"rdiv", "/="}, {"rlsh", "<<="}, {"rmin", "-="},      {"rmod", "%="},    {"rmul", "*="},       {"ror", "|="},
    {"rplu", "+="}, {"rrsh", ">>="}, {"rsh", ">>"},       {"rxor", "^="},    {"sub", "-"},         {"subs", "[]"},
    {"xor", "^"},   {"?", "_?_"}};

// What ended a qualified name.
enum class NameEnd { Dollar, End, Finished, Partial, Other };

// how tells the caller what follows: after Dollar the "$" is already consumed and the function
// part or a special form comes next; Finished means the text is complete; Partial means the parse
// stopped.
struct QualifiedName {
    NameText text;
    NameText last;  // the last component (a class name for constructors)
    int components = 0;
    NameEnd how = NameEnd::Other;
};

class BorlandDecoder {
public:
    explicit BorlandDecoder(CallState& s) : m_s(s), m_args(36), m_templates(36) {}

    NameText Entry() {
        const std::string_view rest = m_s.Rest();
        // Without a lower-case letter the symbol is treated as upper-cased, and the rest is
        // lowered because the type codes depend on case: "FOO@BAR$QV" is read as "foo@bar$qv".
        // m_upper is remembered for TablePrefix and FunctionPart.
        if (std::none_of(rest.begin(), rest.end(), IsLower)) {
            m_upper = true;
            m_s.result |= 0x08000000;
            std::string lower(rest);
            std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
            m_s.ReplaceRest(lower);
        }
        const std::size_t length = m_s.Left();
        // A 254-character name with "z" at offset 250 is taken as already cut short: its last four
        // characters are dropped and the incomplete bit is set at once. Other names of at least 22
        // characters may stop only within two characters of their end; shorter ones keep m_limit
        // at npos and may not stop at all.
        if (length == 254 && m_s.Peek(250) == 'z') {
            m_s.result |= 0x00800000;
            m_s.Cut(m_s.pos + 250);
            m_limit = m_s.pos + 250;
        } else if (length >= 22) {
            m_limit = m_s.end - 2;
        }

        NameText prefix, main, suffix;
        QualifiedName name;
        if (m_s.Peek() == '$') {
            m_s.Next();
            name.how = NameEnd::Dollar;
        } else {
            if (m_s.Eat("@$cf$@")) {
                S::Append(prefix, "'__vdflg__ ");
                S::Append(suffix, "'");
            } else {
                TablePrefix(prefix);
            }
            name = Qualified(true);
            main = name.text;
        }
        if (name.how == NameEnd::Partial || m_s.partial > 0) return Finish(prefix, PartialName(main), suffix);
        if (name.how == NameEnd::Finished) return Finish(prefix, main, suffix);
        if (name.how == NameEnd::End) {
            // Without a "$" part a single component such as "foo" is refused, while "foo@bar" is
            // accepted. A linkproc name passes with one component.
            if (name.components < 2 && !m_linkproc) S::Fail(-3);
            return Finish(prefix, main, suffix);
        }
        if (name.how != NameEnd::Dollar) S::Fail(-1);
        if ((main.flags & 1) && !m_s.Opt(0x120)) S::Prefix(main, m_s.Convention(3));
        const bool named = name.components > 0;
        if (m_s.Eat("b")) {
            main = S::Join(main, OperatorName(name));
            if (m_s.partial > 0) return Finish(prefix, PartialName(main), suffix);
        } else if (m_s.Eat("o")) {
            // A conversion operator carries its target type between "$o" and the next "$": in
            // "$oi$qv" Type reads "i", then "qv" is left for FunctionPart.
            S::Append(main, "::operator ");
            m_s.result |= 0x00400000;
            NameText type = Type(false);
            if (m_s.partial > 0) {
                S::Append(main, kIncomplete);
                ++m_s.partial;
                return Finish(prefix, PartialName(main), suffix);
            }
            S::Append(main, type);
            if (m_s.Next() != '$') S::Fail(-1);
        } else if (!named && m_s.Eat("vc")) {
            return Finish(prefix, Thunk(), suffix);
        } else if (named && m_s.LookingAt("vsf") && m_s.Left() == 3) {
            m_s.pos += 3;
            m_s.result |= 0x01000000;
            S::Append(main, "::`__vdthk__'");
            return Finish(prefix, main, suffix);
        } else if (!named && (m_s.LookingAt("xp") || m_s.LookingAt("xt"))) {
            // The letter "p" or "t" picks the kind of descriptor. The bit 0x02000000 tells them
            // apart, and it is cleared for "t" because TablePrefix may have set it.
            const bool dp = m_s.Peek(1) == 'p';
            m_s.pos += 2;
            if (dp)
                m_s.result |= 0x02000000;
            else
                m_s.result &= ~0x02000000u;
            m_s.result |= 0x04000000;
            if (m_s.Next() != '$') S::Fail(-3);
            NameText t = m_s.Lit(dp ? "`__DPdsc__'[" : "`__tpdsc__'[");
            NameText type = Type(false);
            S::Append(t, type);
            if (m_s.partial > 0) {
                S::Append(t, kIncomplete);
                ++m_s.partial;
                return Finish(prefix, PartialName(t), suffix);
            }
            S::Append(t, "]");
            return Finish(prefix, t, suffix);
        }
        if (m_s.Opt(0x08)) return Finish(prefix, main, suffix);
        return Finish(prefix, FunctionPart(main), suffix);
    }

private:
    // The limit rule for a parse that stopped early.
    NameText PartialName(const NameText& main) {
        // A stop is accepted only close to the end of the input, where a cut-off name would break.
        // If the input ends at 40, m_limit is 38: a stop at 39 sets the incomplete bit, a stop at
        // 20 fails, as does one with no text yet.
        if ((m_s.result & 0x00800000) == 0) {
            if (m_limit == std::string::npos || m_s.pos < m_limit || main.Empty()) S::Fail(-3);
            m_s.result |= 0x00800000;
        }
        return main;
    }

    NameText Finish(const NameText& prefix, NameText main, const NameText& suffix) {
        if (m_s.partial > 0 && (m_s.result & 0x00800000) == 0) main = PartialName(main);
        // partial is 1 after a bare Stop and higher once a parser has written kIncomplete itself,
        // so the sign is added here only when that has not happened. A parser that writes the sign
        // must therefore also raise partial.
        if ((m_s.result & 0x00800000) && m_s.partial <= 1) S::Append(main, kIncomplete);
        NameText t = prefix;
        S::Append(t, main);
        S::Append(t, suffix);
        return t;
    }

    void Stop() {
        // Keeps a higher count, which says that the incomplete sign is already in the text.
        if (m_s.partial == 0) m_s.partial = 1;
    }

    void TablePrefix(NameText& prefix) {
        // Matches forms such as "_$CH$@" before a name and skips those six characters. Anything
        // else is left unread for Qualified.
        if (!(m_s.Peek() == '_' && m_s.Peek(1) == '$' && IsLetter(m_s.Peek(2)) && IsLetter(m_s.Peek(3)) &&
              m_s.Peek(4) == '$' && m_s.Peek(5) == '@'))
            return;
        const char after = m_s.Peek(6);
        if (!(IsLetter(after) || after == '_' || after == '%')) return;
        char x = m_s.Peek(2), y = m_s.Peek(3);
        // Lower-case letters stop the parse here unless Entry lowered the whole name, in which
        // case they are raised again below. Pairs outside the five known ones still decode: "AB"
        // gives "__unkAB__ ".
        if (!m_upper && (IsLower(x) || IsLower(y))) {
            Stop();
            return;
        }
        auto up = [](char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; };
        x = up(x), y = up(y);
        const std::string xy{x, y};
        std::string_view text;
        if (xy == "CH")
            text = "__chtbl__ ";
        else if (xy == "DC")
            text = "__odtbl__ ";
        else if (xy == "EC")
            text = "__ectbl__ ";
        else if (xy == "FL")
            text = "__frndl__ ";
        else if (xy == "TL")
            text = "__thrwl__ ";
        else
            text = m_s.Keep("__unk" + xy + "__ ");
        S::Append(prefix, text);
        m_s.result |= 0x02000000;
        m_s.pos += 6;
    }

    // Components separated by "@"; templates in "%...%"; code digits after a closing "@".
    QualifiedName Qualified(bool top) {
        // Types, names, templates and argument lists nest in each other as deep as the input says,
        // so each of these parsers opens a DepthGuard first.
        DepthGuard guard(m_s);
        QualifiedName q;
        for (;;) {
            NameText component;
            char term;
            if (m_s.Peek() == '@') {
                m_s.Next();
                m_linkproc = true;
                component = m_s.ScanName(4);
                term = m_s.lastTerm;
                S::Prefix(component, "__linkproc__ ");
            } else if (m_s.Peek() == '%') {
                m_s.Next();
                component = Template();
                if (m_s.partial > 0) {
                    q.text = S::Join(q.text, component);
                    q.how = NameEnd::Partial;
                    return q;
                }
                term = m_s.Peek();
                // Template consumed the closing "%", so the terminator is looked at here by hand:
                // "@" goes on to the next component, "$" ends the name, and the end of the input
                // is accepted too.
                if (term == '@' || term == '$')
                    m_s.Next();
                else if (!m_s.AtEnd()) {
                    Stop();
                    q.how = NameEnd::Partial;
                    q.text = S::Join(q.text, component);
                    return q;
                }
            } else {
                component = m_s.ScanName(2);
                term = m_s.lastTerm;
            }
            if (m_s.partial > 0 || component.Empty()) {
                Stop();
                q.how = NameEnd::Partial;
                return q;
            }
            // Join's flags are replaced by those gathered so far, so that the mark a code digit
            // set earlier still reaches Entry.
            const std::uint8_t flags = q.text.flags;
            q.text = S::Join(q.text, component);
            q.text.flags = flags;
            q.last = component;
            if (++q.components == 2) m_s.result |= 0x80;
            if (term == '$') {
                q.how = NameEnd::Dollar;
                return q;
            }
            if (term != '@' || m_s.AtEnd()) {
                if (term == '@' && top) {
                    // "Name@" at the end: the virtual table of the whole name.
                    NameText t = m_s.Lit("`__vtable__'[");
                    S::Append(t, q.text);
                    S::Append(t, "]");
                    q.text = t;
                    m_s.result |= 0xA0;
                    q.how = NameEnd::Finished;
                    return q;
                }
                q.how = term == '@' ? NameEnd::Other : NameEnd::End;
                return q;
            }
            if (m_s.Peek() == '$') {
                m_s.Next();
                q.how = NameEnd::Dollar;
                return q;
            }
            if (IsDigit(m_s.Peek())) {
                // Maps "0" to "6" onto 1 to 7, read as three bits: 1 for far, 2 for the flag that
                // Entry turns into a convention, 4 for RTTI. "Foo@4" gives 5, so the text becomes
                // "`__vtable__'[Foo],`far',`RTTI'". At the end of the input a code below 5, that
                // is a digit up to "3", stops the parse. Nested names take the digit and go on.
                const int code = m_s.Peek() - '/';
                if (code >= 8) {
                    Stop();
                    q.how = NameEnd::Partial;
                    return q;
                }
                m_s.Next();
                if (code & 2) q.text.flags |= 1;
                if (!top) continue;
                if (m_s.AtEnd()) {
                    if (code < 5) {
                        Stop();
                        q.how = NameEnd::Partial;
                        return q;
                    }
                    NameText t = m_s.Lit("`__vtable__'[");
                    S::Append(t, q.text);
                    S::Append(t, "]");
                    if (code & 1) S::Append(t, ",`far'");
                    if (code & 4) S::Append(t, ",`RTTI'");
                    q.text = t;
                    m_s.result |= 0xA0;
                    q.how = NameEnd::Finished;
                    return q;
                }
                // The suffix must agree with the far bit: "$vsf" needs it set and "$vsn" needs it
                // clear. Otherwise the "$" is handled below as the start of the function part.
                if ((m_s.Rest() == "$vsf" && (code & 1)) || (m_s.Rest() == "$vsn" && !(code & 1))) {
                    m_s.pos += 4;
                    NameText t = q.text;
                    S::Append(t, "::{thunk");
                    m_s.WriteModel(t, (code & 1) ? 2 : 0);
                    S::Append(t, "}");
                    if ((code & 2) && !m_s.Opt(0x120)) S::Prefix(t, m_s.Convention(3));
                    m_s.result = (m_s.result & ~0x1Fu) | 0x00080000 | 0xA0 | ((code & 2) ? 6u : 1u);
                    q.text = t;
                    q.how = NameEnd::Finished;
                    return q;
                }
                if (m_s.Peek() == '$') {
                    m_s.Next();
                    q.how = NameEnd::Dollar;
                    return q;
                }
            }
        }
    }

    // "%name$args%" (the "%" already read); arguments between "<" and ">".
    NameText Template() {
        DepthGuard guard(m_s);
        NameText t = m_s.ScanName(3);
        if (m_s.partial > 0 || t.Empty() || m_s.lastTerm != '$') {
            Stop();
            return t;
        }
        // Back references count within one argument list, so a nested template starts with an
        // empty table, and each way out from here restores the outer one.
        BackRefTable saved = m_templates;
        m_templates = BackRefTable(36);
        S::Append(t, "<");
        bool first = true;
        while (m_s.Peek() != '%') {
            if (m_s.AtEnd()) {
                Stop();
                break;
            }
            if (!first) S::Append(t, m_s.Sep());
            first = false;
            if (m_s.Peek() == '$') m_s.Next();  // the "$" that opens an argument after a value argument
            NameText arg;
            if (m_s.Peek() == 't' && (IsDigit(m_s.Peek(1)) || IsLower(m_s.Peek(1)))) {
                m_s.Next();
                arg = BackReference(m_templates);
            } else {
                arg = Type(false);
            }
            if (m_s.partial > 0) {
                S::Append(t, kIncomplete);
                ++m_s.partial;
                m_templates = saved;
                return t;
            }
            // Stored before a value is attached, so a later back reference yields the type alone.
            // In "%Buf$i$i5$%" Type reads the first "i", the second is skipped, and "5" up to the
            // next "$" becomes "(type)5".
            m_templates.Add(arg);
            if (m_s.Peek() == '$' || (m_s.Peek() == 'i' && m_s.Peek(1) == '$')) {
                // A value argument: "(type)value".
                if (m_s.Peek() == 'i') m_s.Next();
                m_s.Next();
                if (m_s.Peek() == 'i') m_s.Next();
                const std::size_t start = m_s.pos;
                while (!m_s.AtEnd() && m_s.Peek() != '$') m_s.Next();
                if (m_s.AtEnd() || m_s.pos == start) {
                    Stop();
                    S::Append(t, kIncomplete);
                    ++m_s.partial;
                    m_templates = saved;
                    return t;
                }
                NameText value;
                S::Append(value, "(");
                S::Append(value, arg);
                S::Append(value, ")");
                S::Append(value, m_s.Slice(start, m_s.pos - start));
                m_s.Next();
                arg = value;
            }
            S::Append(t, arg);
        }
        m_s.Next();
        S::Append(t, ">");
        m_templates = saved;
        return t;
    }

    NameText BackReference(const BackRefTable& table) {
        const char c = m_s.Next();
        std::size_t index;
        // "1" to "9" are entries 0 to 8 and "a" to "z" entries 9 to 34, so "t1" means the first
        // argument. index has no value on the last branch, which relies on Fail not returning.
        if (c >= '1' && c <= '9')
            index = static_cast<std::size_t>(c - '1');
        else if (c >= 'a' && c <= 'z')
            index = static_cast<std::size_t>(c - 'a' + 9);
        else
            S::Fail(-3);
        return table.Get(index);
    }

    NameText OperatorName(const QualifiedName& scope) {
        const std::size_t start = m_s.pos;
        while (!m_s.AtEnd() && m_s.Peek() != '$' && m_s.pos - start < 8) m_s.Next();
        // Rest() starts at the current position, so the view steps back over the characters just
        // read.
        const std::string_view code = std::string_view(m_s.Rest().data() - (m_s.pos - start), m_s.pos - start);
        if (m_s.Peek() != '$') {
            Stop();
            return NameText{};
        }
        m_s.Next();
        NameText t;
        if (code == "ctr" || code == "dtr") {
            // Constructors and destructors repeat the class name from scope.last, so they need at
            // least one component before them.
            if (scope.components == 0) {
                Stop();
                return t;
            }
            if (code == "dtr") S::Append(t, "~");
            S::Append(t, scope.last);
            m_s.result |= code == "ctr" ? 0x00200000 : 0x00300000;
            return t;
        }
        for (const Operator& op : kOperators) {
            if (op.code == code) {
                S::Append(t, "operator");
                S::Append(t, op.text);
                m_s.result |= 0x00100000;
                return t;
            }
        }
        Stop();
        return t;
    }

    // The convention letters after a "q"; own = the symbol's own function.
    NameText Conventions(bool own) {
        NameText convention, modifiers;
        std::uint32_t code = 1, saveregs = 0;
        // Each pass takes a "q" and a known letter. For "$qqrv" the first "q" is already read,
        // "qr" sets code 5 and "v" is left for Arguments. The last convention wins, while "qg"
        // only adds a modifier, so "qrqg" gives 5 | 0x10 = 0x15. An unknown letter leaves its "q"
        // unread.
        while (m_s.Peek() == 'q') {
            const char c = m_s.Peek(1);
            int index = -1;
            std::uint32_t value = 0;
            switch (c) {
                case 'c':
                    index = 1, value = 2;
                    break;
                case 'f':
                    index = 6, value = 3;
                    break;
                case 'p':
                    index = 2, value = 3;
                    break;
                case 's':
                    index = 4, value = 4;
                    break;
                case 'r':
                    index = 5, value = 5;
                    break;
                case 'y':
                    index = 7, value = 8;
                    break;
                case 'i':
                    index = 8, value = 9;
                    break;
                case 'm':
                    index = 10, value = 10;
                    break;
                case 'g':
                    index = 9;
                    break;
                default:
                    break;
            }
            if (index < 0) break;
            m_s.pos += 2;
            if (c == 'g') {
                saveregs = 0x10;
                S::Append(modifiers, m_s.Convention(9));
            } else {
                code = value;
                convention = m_s.Lit(m_s.Convention(index));
            }
        }
        // The result bits are set even when the option below leaves the convention out of the
        // text.
        if (own) m_s.result = (m_s.result & ~0x1Fu) | code | saveregs;
        if (m_s.Opt(own ? 0x120 : 0x20)) return NameText{};
        S::Append(convention, modifiers);
        return convention;
    }

    // "(" arguments ")"; on a stop the list ends in the incomplete sign instead of ")".
    NameText Arguments(bool top) {
        DepthGuard guard(m_s);
        BackRefTable saved = m_args;
        m_args = BackRefTable(36);
        NameText t = m_s.Lit("(");
        unsigned count = 0;
        // A "v" with no letter or digit after it is the empty list; its argument count stays 0.
        if (m_s.Peek() == 'v' && !IsLetter(m_s.Peek(1)) && !IsDigit(m_s.Peek(1))) {
            m_s.Next();
            S::Append(t, "void");
        } else {
            for (;;) {
                unsigned quals = 0;
                while (m_s.Peek() == 'x' || m_s.Peek() == 'w') quals |= m_s.Next() == 'x' ? 1 : 2;
                NameText arg;
                const bool variadic = m_s.Peek() == 'e';
                if (m_s.Peek() == 't' && (IsDigit(m_s.Peek(1)) || IsLower(m_s.Peek(1)))) {
                    m_s.Next();
                    arg = BackReference(m_args);
                } else {
                    arg = Type(top);
                }
                if (m_s.partial > 0) {
                    S::Append(t, kIncomplete);
                    ++m_s.partial;
                    m_args = saved;
                    return t;
                }
                // The table gets the type without the qualifiers read in front of it, so in "xit1"
                // the second argument is the plain "i" while the first is written with its
                // qualifier.
                m_args.Add(arg);
                if (count > 0) S::Append(t, m_s.Sep());
                NameText written = arg;
                m_s.WriteQualifiers(written, quals | 4);
                S::Append(t, written);
                ++count;
                // An "e" closes the list, as does a character that is neither letter nor digit,
                // such as the "$" before a return type.
                if (variadic || !(IsLetter(m_s.Peek()) || IsDigit(m_s.Peek()))) break;
            }
        }
        S::Append(t, ")");
        // The argument count goes into bits 8 to 15, capped at 255 so that it cannot spill into
        // higher bits: three arguments give 0x0300.
        if (top) m_s.result = (m_s.result & ~0xFF00u) | (std::min(count, 255u) << 8);
        m_args = saved;
        return t;
    }

    // "q" already read: conventions, arguments, "$" and the return type.
    struct Function {
        NameText convention, args, returnType;
        bool complete = false;
    };

    Function FunctionType(bool own) {
        // Reads in the order of the symbol: in "pqi$v" Type has taken "pq", "i" is the argument
        // list and "v" after the "$" the return type. Callers use the parts only when complete is
        // set.
        Function f;
        f.convention = Conventions(own);
        f.args = Arguments(false);
        if (m_s.partial > 0) return f;
        if (m_s.Next() != '$') {
            Stop();
            return f;
        }
        f.returnType = Type(false);
        f.complete = m_s.partial == 0;
        return f;
    }

    // ret conv (modifier)(args)
    NameText FunctionPointer(const Function& f, const NameText& modifier) {
        NameText t = f.returnType;
        S::AppendBlank(t);
        S::Append(t, f.convention);
        S::Append(t, "(");
        S::Append(t, modifier);
        S::Append(t, ")");
        S::Append(t, f.args);
        return t;
    }

    NameText LengthName() {
        const std::int32_t n = m_s.ScanDecimal();
        const std::size_t left = m_s.Left();
        // A length past the end means that the name itself was cut off: what is left is decoded,
        // marked incomplete, and the parse stops. A zero length goes the same way.
        if (static_cast<std::size_t>(n) > left || n == 0) {
            m_s.result |= 0x00800000;
            QualifiedName q = Qualified(false);
            Stop();
            return q.text;
        }
        // The temporary cut makes Qualified see an end of input after n characters: in "3Fooi" it
        // reads "Foo" and leaves "i" for the caller. The cut must be undone before parsing goes
        // on.
        m_s.Cut(m_s.pos + static_cast<std::size_t>(n));
        QualifiedName q = Qualified(false);
        m_s.UndoCutChecked();
        return q.text;
    }

    NameText ArrayDimensions() {
        NameText dims;
        while (m_s.Peek() == 'a') {
            m_s.Next();
            if (m_s.Peek() == '0') m_s.Next();
            // Each dimension must end in "$": "a10$a5$" gives "[10][5]".
            NameText dim = m_s.ScanName(2);
            if (m_s.partial > 0 || m_s.lastTerm != '$') {
                Stop();
                return dims;
            }
            S::Append(dims, "[");
            S::Append(dims, dim);
            S::Append(dims, "]");
        }
        return dims;
    }

    NameText Type(bool top) {
        DepthGuard guard(m_s);
        unsigned quals = 0, sign = 0;
        int model = -1;
        // Prefixes may come in any order, but only one sign is allowed. "u" before "p" sets the
        // model of that pointer, otherwise it marks the next type: "uc" gives 0x20 | 1 = 0x21.
        for (;;) {
            const char c = m_s.Peek();
            if (c == 'x') {
                quals |= 1;
            } else if (c == 'w') {
                quals |= 2;
            } else if (c == 'u' && m_s.Peek(1) == 'p') {
                model = 4;
            } else if (c == 'u' || c == 'z') {
                if (sign) {
                    Stop();
                    return NameText{};
                }
                sign = c == 'u' ? 0x20 : 0x40;
            } else {
                break;
            }
            m_s.Next();
        }
        NameText t;
        const char c = m_s.Peek();
        static constexpr std::string_view kLetters = "bcdefgijlosv";
        // Runs parallel to kLetters: the byte for a letter stands at the letter's index, so a
        // change to one needs the same change to the other.
        static constexpr unsigned kBytes[] = {14, 1, 12, 17, 11, 13, 3, 9, 4, 15, 2, 16};
        const std::size_t basic = c == '\0' ? std::string_view::npos : kLetters.find(c);
        if (basic != std::string_view::npos) {
            if (sign && std::string_view("cijls").find(c) == std::string_view::npos) {
                Stop();
                return t;
            }
            m_s.Next();
            if (c == 'e' && top) m_s.result |= 0x00010000;
            m_s.WriteType(t, kBytes[basic] | sign);
        } else if (sign) {
            Stop();
            return t;
        } else if (IsDigit(c)) {
            t = LengthName();
        } else if (c == 'M' && IsDigit(m_s.Peek(1))) {
            m_s.Next();
            NameText cls = LengthName();
            if (m_s.partial > 0) return t;
            unsigned memberQuals = 0;
            while (m_s.Peek() == 'x' || m_s.Peek() == 'w') memberQuals |= m_s.Next() == 'x' ? 1 : 2;
            if (m_s.Peek() == 'q') {
                m_s.Next();
                Function f = FunctionType(false);
                if (!f.complete) return t;
                // Builds "ret (conv Class::*)(args)"; the class was read first but is written in
                // the middle.
                t = f.returnType;
                S::Append(t, " (");
                S::Append(t, f.convention);
                S::Append(t, cls);
                S::Append(t, "::*)");
                S::Append(t, f.args);
                m_s.WriteQualifiers(t, memberQuals);
            } else {
                t = Type(false);
                if (m_s.partial > 0) return t;
                m_s.WriteQualifiers(t, memberQuals | 8);
                S::Append(t, " ");
                S::Append(t, cls);
                S::Append(t, "::*");
            }
        } else if (c == 'a') {
            // The dimensions come before the element type in the symbol but are written after it.
            NameText dims = ArrayDimensions();
            if (m_s.partial > 0) return t;
            t = Type(false);
            if (m_s.partial > 0) return t;
            S::Append(t, dims);
        } else if (c == 'p' || c == 'r' || c == 'n' || c == 'm' || m_s.LookingAt("ynp")) {
            const bool closure = c == 'y';
            m_s.pos += closure ? 3 : 1;
            const bool reference = c == 'r' || c == 'm';
            if (c == 'n' || c == 'm') model = 2;
            NameText modifier;
            if (closure && !m_s.Opt(0x8000)) S::Append(modifier, "__closure ");
            if (model >= 0) m_s.WriteModel(modifier, static_cast<unsigned>(model) | 0x10);
            S::Append(modifier, reference ? "&" : "*");
            if (m_s.Peek() == 'q') {
                m_s.Next();
                Function f = FunctionType(false);
                if (!f.complete) return t;
                t = FunctionPointer(f, modifier);
            } else if (m_s.Peek() == 'a') {
                NameText dims = ArrayDimensions();
                if (m_s.partial > 0) return t;
                t = Type(false);
                if (m_s.partial > 0) return t;
                S::Append(t, " ");
                S::Append(t, modifier);
                S::Append(t, " ");
                S::Append(t, dims);
            } else {
                t = Type(false);
                if (m_s.partial > 0) return t;
                S::AppendBlank(t);
                S::Append(t, modifier);
            }
        } else if (c == 'q') {
            m_s.Next();
            Function f = FunctionType(false);
            if (!f.complete) return t;
            t = f.returnType;
            S::AppendBlank(t);
            S::Append(t, f.convention);
            S::Append(t, f.args);
        } else {
            Stop();
            return t;
        }
        // Written last, so the qualifiers belong to the type built at this level: in "pxc" the
        // inner call qualifies "c", in "xpc" the pointer itself is qualified.
        m_s.WriteQualifiers(t, quals | 8);
        return t;
    }

    // After the name: member qualifiers, "q", conventions, arguments, "$" return type.
    NameText FunctionPart(NameText main) {
        unsigned memberQuals = 0;
        while (m_s.Peek() == 'x' || m_s.Peek() == 'w') memberQuals |= m_s.Next() == 'x' ? 1 : 2;
        if (m_s.Peek() != 'q') {
            Stop();
            return main;
        }
        m_s.Next();
        NameText convention = Conventions(true);
        if (m_upper && !m_s.Opt(0x120)) S::Prefix(convention, m_s.Convention(2));
        // The text grows outwards from the name: convention before it, arguments after it, then
        // the member qualifiers, though these were read first. A return type comes last in the
        // symbol and is put in front of everything.
        S::Prefix(main, convention);
        S::Append(main, Arguments(true));
        if (m_s.partial > 0) return main;
        m_s.WriteQualifiers(main, memberQuals);
        if (m_s.Peek() == '$') {
            m_s.Next();
            NameText ret = Type(false);
            if (m_s.partial > 0) {
                S::Append(main, kIncomplete);
                ++m_s.partial;
                return main;
            }
            S::Append(ret, " ");
            S::Prefix(main, ret);
        }
        return main;
    }

    // "$vc1$" + letter + three identifiers.
    NameText Thunk() {
        if (m_s.Next() != '1' || m_s.Next() != '$') S::Fail(-3);
        const char letter = m_s.Next();
        std::uint32_t code = 1;
        int index = -1;
        switch (letter) {
            case 'b':
            case 'B':
                index = 1, code = 2;
                break;
            case 'c':
            case 'C':
                index = 2, code = 3;
                break;
            case 'd':
            case 'D':
                index = 5, code = 5;
                break;
            case 'f':
            case 'F':
                index = 4, code = 4;
                break;
            case 'n':
            case 'N':
                break;
            default:
                S::Fail(-3);
        }
        NameText t;
        S::Append(t, "`__vc1$thunk__'[");
        S::Append(t, m_s.Keep(std::string(1, letter)));
        // Only "n" leaves index at -1: it has no convention, and two more characters follow the
        // letter.
        if (index < 0) {
            if (m_s.Left() < 2) S::Fail(-3);
            S::Append(t, m_s.TakeChars(2));
        }
        S::Append(t, ",");
        for (int i = 0; i < 3; ++i) {
            NameText id = m_s.ScanName(2);
            if (m_s.partial > 0 || id.Empty() || m_s.lastTerm != '$') {
                Stop();
                S::Append(t, kIncomplete);
                ++m_s.partial;
                return PartialName(t);
            }
            if (i > 0) S::Append(t, m_s.Sep());
            S::Append(t, id);
        }
        S::Append(t, "]");
        m_s.result = (m_s.result & ~0x1Fu) | code | 0x01000000;
        if (index >= 0 && !m_s.Opt(0x120)) S::Prefix(t, m_s.Convention(index));
        return t;
    }

    CallState& m_s;
    BackRefTable m_args;
    BackRefTable m_templates;
    // Earliest position at which a stop still counts as a cut-off name; npos allows none unless
    // the incomplete bit is already set.
    std::size_t m_limit = std::string::npos;
    bool m_upper = false;
    bool m_linkproc = false;
};

}  // namespace

// Each call uses a fresh decoder, so only the state and the returned text carry anything over to
// the caller.
NameText DecodeBorlandName(CallState& state) {
    return BorlandDecoder(state).Entry();
}

}  // namespace Unmangler
