/*
 * Turns the rest of a Microsoft mangled symbol into readable text by recursive descent, setting
 * bits in the call's result word along the way. Entry picks the form, Symbol reads the name and
 * its scopes, and Kind reads the letter that says whether data, a function or a thunk follows,
 * then pulls in the types. All of these read through the one cursor in CallState, so calls must
 * follow the order of the encoding; parts printed in another order are held as NameText until
 * needed. Two back-reference tables carry earlier names and argument types. The code counts on
 * Fail not returning: several branches end in it without a return value.
 */
#include "crash/unmangler/Microsoft.h"

#include <string_view>

#include "crash/unmangler/CallState.h"

namespace Unmangler {

namespace {

using S = CallState;

// kBased is added to a function descriptor when '_' precedes its letter. kFar is the bit by which
// the second letter of each pair in kLetters differs from the first.
constexpr std::uint32_t kFar = 0x2000, kBased = 0x4000;

// What KindDescriptor hands to Kind. For functions the descriptor packs 0x4000 for based, 0x0800
// for member, 0x0F00 for the member kind and 0xC0 for access; for data, Kind goes by dataLetter.
struct MsKind {
    std::uint16_t descriptor;
    bool data;
    int dataLetter;  // '0'..'8' for data kinds
};

class MicrosoftDecoder {
public:
    // A back reference is a single digit, so ten entries are all that can be addressed.
    explicit MicrosoftDecoder(CallState& s) : m_s(s), m_names(10), m_args(10) {}

    NameText Entry() {
        if (m_s.Peek() == '$') {
            m_s.Next();
            m_s.result |= 0x04000000;
            return TemplateName();
        }
        // Both the '@' and the '?' after it are skipped, so Symbol starts on the name itself.
        if (m_s.Peek() == '@') {
            if (m_s.Peek(1) != '?') S::Fail(-3);
            m_s.result |= 0x08000000;
            m_s.pos += 2;
        }
        return Symbol();
    }

private:
    // Constructors and destructors take their name from the enclosing class and conversions take
    // it from the return type, so neither is complete when its code is read.
    enum Special { None, Ctor, Dtor, Conversion };

    // The name comes first and its scopes follow from the innermost outwards, ended by '@'. In
    // "f@b@a@@" the name is f, then scope becomes b, then a joined in front of b, and f is joined
    // on last. The character after the closing '@' belongs to Kind.
    NameText Symbol() {
        DepthGuard guard(m_s);
        Special special = None;
        NameText name;
        // "?$" opens a template name, which NameComponent handles; any other '?' opens an operator
        // or special code.
        if (m_s.Peek() == '?' && m_s.Peek(1) != '$') {
            m_s.Next();
            name = SpecialName(special);
        } else {
            name = NameComponent(false);
        }
        NameText scope;
        NameText firstScope;
        if (m_s.Peek() != '@') {
            bool first = true;
            while (m_s.Peek() != '@') {
                if (m_s.AtEnd()) S::Fail(-3);
                NameText component = NameComponent(true);
                // The first scope read is the class itself, needed below as the constructor's or
                // destructor's name.
                if (first) firstScope = component;
                first = false;
                scope = S::Join(component, scope);
            }
        }
        if (special == Ctor || special == Dtor) {
            // Without a class there is nothing to name the constructor after. For a destructor,
            // name already holds "~", so appending gives "~" plus the class.
            if (firstScope.Empty()) S::Fail(-3);
            S::Append(name, firstScope);
        }
        NameText full = S::Join(scope, name);
        // Kind tests bit 2 in the flags, so the joined name must carry those of the unqualified
        // name, not whatever Join left.
        full.flags = name.flags;
        // Option 0x08 stops after the name, except for a conversion operator: its target type is
        // only found in the return type, so Kind must still run.
        if (!full.Empty() && ((full.flags & 2) || !m_s.Opt(0x08))) {
            if (!m_s.AtEnd() && m_s.Peek() != '@') S::Fail(-3);
            m_s.Next();
            return Kind(full);
        }
        return full;
    }

    // Maps the code after '?' to text. Digits index kOps at 0 to 9 and letters at 10 to 35, so 'H'
    // gives 7 + 10 = 17, "operator+". The entries for '0', '1' and 'B' are blank because those
    // codes return before the table is used.
    NameText SpecialName(Special& special) {
        static constexpr std::string_view kOps[36] = {"",   "",    " new", " delete", "=",  ">>", "<<", "!",  "==",
                                                      "!=", "[]",  "",     "->",      "*",  "++", "--", "-",  "+",
                                                      "&",  "->*", "/",    "%",       "<",  "<=", ">",  ">=", ",",
                                                      "()", "~",   "^",    "|",       "&&", "||", "*=", "+=", "-="};
        const char c = m_s.Next();
        NameText t;
        if (c == '0' || c == '1') {
            special = c == '0' ? Ctor : Dtor;
            m_s.result |= c == '0' ? 0x00200000 : 0x00300000;
            if (c == '1') S::Append(t, "~");
            return t;
        }
        m_s.result |= 0x00100000;
        if (c == 'B') {
            special = Conversion;
            // The line above has just set 0x00100000; the exclusive or clears it again and, where
            // 0x00400000 was clear, sets that, so a conversion is not reported as an ordinary
            // operator.
            m_s.result ^= 0x00500000;
            S::Append(t, "operator");
            // Tells Symbol to go on to Kind whatever option 0x08 says, and tells Kind to move the
            // return type into the name.
            t.flags |= 2;
            return t;
        }
        int index = -1;
        if (IsDigit(c))
            index = c - '0';
        else if (c >= 'A' && c <= 'Z')
            index = c - 'A' + 10;
        if (index >= 0) {
            S::Append(t, "operator");
            S::Append(t, kOps[index]);
            return t;
        }
        // '_' leads to a second set of codes. '0' to '6' are the remaining compound assignments,
        // which keep the plain operator bits; the rest are generated entities and also get
        // 0x00080000.
        if (c != '_') S::Fail(-3);
        const char d = m_s.Next();
        static constexpr std::string_view kAssign[7] = {"/=", "%=", ">>=", "<<=", "&=", "|=", "^="};
        if (d >= '0' && d <= '6') {
            S::Append(t, "operator");
            S::Append(t, kAssign[d - '0']);
            return t;
        }
        m_s.result |= 0x00080000;
        std::string_view text;
        switch (d) {
            case '7':
                text = "`vftable'";
                m_s.result |= 0xA0;
                break;
            case '8':
                text = "`vbtable'";
                break;
            case '9':
                text = "`vcall'";
                break;
            case 'A':
                text = "`typeof'";
                break;
            case 'B':
                text = "`local static guard'";
                break;
            case 'D':
                text = "`vbase destructor";
                break;
            case 'E':
                text = "`vector deleting destructor'";
                break;
            case 'F':
                text = "`default constructor closure'";
                break;
            case 'G':
                text = "`scalar deleting destructor'";
                break;
            case 'H':
                text = "`vector constructor iterator'";
                break;
            case 'I':
                text = "`vector destructor iterator'";
                break;
            case 'J':
                text = "`vector vbase constructor iterator'";
                break;
            case 'L':
                text = "`eh vector constructor iterator'";
                break;
            case 'M':
                text = "`eh vector destructor iterator'";
                break;
            case 'N':
                text = "`eh vector vbase constructor iterator'";
                break;
            case 'O':
                text = "`copy constructor closure'";
                break;
            case 'R':
                return Rtti();
            default:
                S::Fail(-3);  // includes the string literals "_C"
        }
        S::Append(t, text);
        return t;
    }

    NameText Rtti() {
        const char k = m_s.Next();
        NameText t;
        switch (k) {
            case '0':
                // The described type stands inside the name, before any scope. The kind letter '8'
                // that may follow makes DataKind return this text as it is.
                t = Type();
                S::Append(t, " `RTTI Type Descriptor'");
                return t;
            case '1':
                S::Append(t, "`RTTI Base Class Descriptor at (");
                for (int i = 0; i < 3; ++i) {
                    if (i > 0) S::Append(t, ",");
                    S::Append(t, NumberText(true));
                }
                S::Append(t, ")'");
                return t;
            case '2':
                S::Append(t, "`RTTI Base Class Array'");
                return t;
            case '3':
                S::Append(t, "`RTTI Class Hierarchy Descriptor'");
                return t;
            case '4':
                S::Append(t, "`RTTI Complete Object Locator'");
                return t;
            default:
                S::Fail(-3);
        }
    }

    // One component of a qualified name; scope-only forms are allowed when inScope.
    NameText NameComponent(bool inScope) {
        // A digit repeats an earlier component, counted from 0 in the order they were added to
        // m_names.
        const char c = m_s.Peek();
        if (IsDigit(c)) {
            m_s.Next();
            return m_names.Get(static_cast<std::size_t>(c - '0'));
        }
        if (c == '?') {
            const char d = m_s.Peek(1);
            if (d == '$') {
                m_s.pos += 2;
                NameText t = TemplateName();
                // TemplateName has put the caller's tables back by now, so the whole text,
                // arguments included, takes one slot in the outer table.
                m_names.Add(t);
                return t;
            }
            if (inScope && d == '%') {
                m_s.pos += 2;
                while (!m_s.AtEnd() && m_s.Peek() != '@') m_s.Next();
                // The loop also stops at the end of the input; this check tells a closed component
                // from a truncated one.
                if (m_s.Next() != '@') S::Fail(-3);
                m_s.result |= 0x02000000;
                return m_s.Lit("`anonymous namespace'");
            }
            if (inScope && d == '?') {
                m_s.pos += 2;
                // Here the scope is itself a complete symbol, such as the function around a local.
                // Its kind, access and convention bits describe that function and not the name
                // being decoded, so the result word is put back afterwards, as are the tables.
                const std::uint32_t savedResult = m_s.result;
                BackRefTable savedNames = m_names, savedArgs = m_args;
                m_names = BackRefTable(10);
                m_args = BackRefTable(10);
                NameText inner = Symbol();
                m_names = savedNames;
                m_args = savedArgs;
                m_s.result = savedResult;
                NameText t;
                S::Append(t, "`");
                S::Append(t, inner);
                S::Append(t, "'");
                return t;
            }
            if (inScope) {
                m_s.Next();
                NameText t;
                S::Append(t, "`");
                // A numbered local scope. Digits stand for one more than their value, so "?1"
                // prints as `2'.
                S::Append(t, NumberText(false));
                S::Append(t, "'");
                return t;
            }
            S::Fail(-3);
        }
        NameText t = m_s.ScanName(0);
        if (t.Empty()) S::Fail(-3);
        m_names.Add(t);
        return t;
    }

    // Name and template arguments up to "@"; the arguments have their own tables.
    NameText TemplateName() {
        DepthGuard guard(m_s);
        // References inside the argument list count from the template's own name, which becomes
        // entry 0 below. The caller's numbering must go on unchanged after the list, hence the
        // copies.
        BackRefTable savedNames = m_names, savedArgs = m_args;
        m_names = BackRefTable(10);
        m_args = BackRefTable(10);
        NameText t = m_s.ScanName(0);
        if (t.Empty()) S::Fail(-3);
        m_names.Add(t);
        S::Append(t, "<");
        bool first = true;
        while (m_s.Peek() != '@') {
            if (m_s.AtEnd()) S::Fail(-3);
            if (!first) S::Append(t, m_s.Sep());
            first = false;
            // An integer argument: "$04" gives 5, "$0?0" gives -1 and "$0A@" gives 0.
            if (m_s.LookingAt("$0")) {
                m_s.pos += 2;
                S::Append(t, NumberText(true));
            } else if (m_s.LookingAt("$1")) {
                m_s.pos += 2;
                // The argument names another symbol, which must start with its own '?'. It is
                // decoded in full, and the result word is then restored because its bits belong to
                // the argument.
                if (m_s.Next() != '?') S::Fail(-3);
                const std::uint32_t savedResult = m_s.result;
                S::Append(t, Symbol());
                m_s.result = savedResult;
            } else if (IsDigit(m_s.Peek())) {
                S::Append(t, m_args.Get(static_cast<std::size_t>(m_s.Next() - '0')));
            } else {
                NameText arg = Type();
                m_args.Add(arg);
                S::Append(t, arg);
            }
        }
        m_s.Next();
        S::Append(t, ">");
        m_names = savedNames;
        m_args = savedArgs;
        return t;
    }

    // Components up to the closing "@" (consumed), innermost first.
    NameText QualifiedName() {
        // The innermost component must be a real name, a template or a back reference; passing
        // false rejects anonymous namespaces and numbered scopes there.
        NameText t = NameComponent(false);
        while (m_s.Peek() != '@') {
            if (m_s.AtEnd()) S::Fail(-3);
            t = S::Join(NameComponent(true), t);
        }
        m_s.Next();
        return t;
    }

    // A digit encodes 1 to 10 as value plus one. Other values are hexadecimal with 'A' to 'P' as
    // the digits, ended by '@': "BA@" is 1 * 16 + 0 = 16, and zero is "A@" or a bare "@". With
    // count set, the end of input yields 0, which Dimensions rejects.
    std::uint64_t Number(bool count) {
        const char c = m_s.Peek();
        if (count && m_s.AtEnd()) return 0;
        if (IsDigit(c)) {
            m_s.Next();
            return static_cast<std::uint64_t>(c - '0') + 1;
        }
        std::uint64_t value = 0;
        int digits = 0;
        for (;;) {
            const char d = m_s.Next();
            if (d >= 'A' && d <= 'P') {
                // Sixteen hexadecimal digits fill 64 bits; one more would push the top digit out
                // unnoticed.
                if (++digits > 16) S::Fail(-3);
                value = value * 16 + static_cast<std::uint64_t>(d - 'A');
                continue;
            }
            if (d == '@') return value;
            // In a dimension count these letters get their own error code, -1, apart from the -3
            // of malformed input.
            if (count && d >= 'Q' && d <= 'Z') S::Fail(-1);
            S::Fail(-3);
        }
    }

    // A leading '?' is the minus sign. When signs are not allowed it is left in place, and Number
    // fails on it.
    NameText NumberText(bool allowSign) {
        NameText t;
        if (allowSign && m_s.Peek() == '?') {
            m_s.Next();
            S::Append(t, "-");
        }
        S::Append(t, m_s.Number(Number(false)));
        return t;
    }

    // 'A' to 'D' become 0 to 3, with bit 0 for const and bit 1 for volatile. Callers add 4 or 8 on
    // top to steer WriteQualifiers, so the result must stay within the two low bits.
    unsigned QualifierLetter() {
        const char c = m_s.Next();
        if (c < 'A' || c > 'D') S::Fail(-3);
        return static_cast<unsigned>(c - 'A');
    }

    // The descriptor of the symbol kind letter(s).
    MsKind KindDescriptor() {
        // Indexed by letter, so the order is fixed. 'Q' is entry 16, 0x8800: a member with no
        // access bits, hence public. 'E' is entry 4, 0x8940: a private virtual member. 'Y' is
        // entry 24, 0x8000: not a member.
        static constexpr std::uint16_t kLetters[26] = {0x8840, 0xA840, 0x8A40,        0xAA40, 0x8940, 0xA940, 0x8C40,
                                                       0xAC40, 0x8880, 0x8880 | kFar, 0x8A80, 0xAA80, 0x8980, 0xA980,
                                                       0x8C80, 0xAC80, 0x8800,        0xA800, 0x8A00, 0xAA00, 0x8900,
                                                       0xA900, 0x8C00, 0xAC00,        0x8000, 0xA000};
        static constexpr std::uint16_t kData[9] = {0x0800, 0x1000, 0x0000, 0x4000, 0x2000,
                                                   0x6000, 0x6800, 0x7000, 0x7800};
        std::uint16_t based = 0;
        if (m_s.Peek() == '_') {
            m_s.Next();
            based = kBased;
        }
        const char c = m_s.Next();
        if (c >= 'A' && c <= 'Z') return {static_cast<std::uint16_t>(kLetters[c - 'A'] | based), false, 0};
        // The '_' prefix is accepted only in front of a function letter.
        if (based) S::Fail(-3);
        if (c >= '0' && c <= '8') return {kData[c - '0'], true, c};
        if (c == '$') {
            const char d = m_s.Next();
            // The pairs are private, protected and public, all with member kind 0xD00, which makes
            // Kind read two displacement numbers.
            static constexpr std::uint16_t kDisp[6] = {0x8D40, 0xAD40, 0x8D80, 0xAD80, 0x8D00, 0xAD00};
            if (d >= '0' && d <= '5') return {kDisp[d - '0'], false, 0};
            if (d == 'B') return {0x9800, false, 0};
            // "$A", "$C", "$D" have no settled text form.
        }
        S::Fail(-3);
    }

    // Access fills a two-bit field in the result word: 0x20 public, 0x40 private, 0x60 protected.
    // Option 0x400 drops only the word; the bits are recorded regardless.
    void Access(NameText& prefix, unsigned access) {
        std::string_view word;
        if (access == 0x40)
            m_s.result |= 0x40, word = "private: ";
        else if (access == 0x80)
            m_s.result |= 0x60, word = "protected: ";
        else
            m_s.result |= 0x20, word = "public: ";
        if (!m_s.Opt(0x400)) S::Append(prefix, word);
    }

    // The encoding gives based, displacements, qualifiers of this, convention, return type,
    // arguments and throw list, in that order, while the text starts with the return type. Each
    // part is therefore read into its own variable first. In "QAEHH@Z", 'Q' is a public member,
    // 'A' an unqualified this, 'E' the convention, 'H' the return type, "H@" the arguments and 'Z'
    // no throw list.
    NameText Kind(NameText name) {
        const MsKind kind = KindDescriptor();
        if (kind.data) return DataKind(name, kind.dataLetter);
        const std::uint16_t d = kind.descriptor;
        // 0x9800 is a marker and must be caught before the bits are taken apart: masked with
        // 0x0F00 it would pass for an ordinary member function.
        if (d == 0x9800) return VcallThunk(name);
        const unsigned memberKind = d & 0x0F00;
        const bool member = (memberKind & 0x800) != 0;
        const bool isStatic = memberKind == 0xA00;
        const bool thunk = memberKind == 0xC00 || memberKind == 0xD00;
        // Both thunk kinds, 0xC00 and 0xD00, are also reported and printed as virtual.
        const bool isVirtual = memberKind == 0x900 || thunk;
        NameText prefix;
        if (thunk) {
            m_s.result |= 0x01080000;
            S::Append(prefix, "[thunk]:");
        }
        if (member) Access(prefix, d & 0xC0);
        if (isStatic) {
            m_s.result |= 0x00020000;
            if (!m_s.Opt(0x1000)) S::Append(prefix, "static ");
        }
        if (isVirtual) {
            m_s.result |= 0x00040000;
            if (!m_s.Opt(0x1000)) S::Append(prefix, "virtual ");
        }
        NameText based;
        if (d & kBased) {
            based = Based();
        }
        NameText thunkText;
        if (memberKind == 0xD00) {
            S::Append(thunkText, "`vtordisp{");
            S::Append(thunkText, NumberText(true));
            S::Append(thunkText, ",");
            S::Append(thunkText, NumberText(true));
            S::Append(thunkText, "}' ");
        } else if (memberKind == 0xC00) {
            S::Append(thunkText, "`adjustor{");
            S::Append(thunkText, NumberText(true));
            S::Append(thunkText, "}' ");
        }
        unsigned thisQualifiers = 0;
        // Only non-static members carry this letter. Reading it for any other function would
        // swallow the convention letter.
        if (member && !isStatic) thisQualifiers = QualifierLetter();
        // The letter is consumed and its code recorded whatever the options say; they only decide
        // whether the text is written.
        NameText convention = Convention(true, !m_s.Opt(0x120));
        NameText returnType;
        // '@' stands for no return type at all, as with constructors and destructors.
        if (m_s.Peek() == '@')
            m_s.Next();
        else
            returnType = Type();
        // For a conversion the return type completes the name, "operator" plus a blank and the
        // type, and is then cleared so that it is not printed in front as well.
        if (name.flags & 2) {
            S::Append(name, " ");
            S::Append(name, returnType);
            returnType = NameText{};
        }
        NameText args = Arguments(true);
        NameText t;
        if (!returnType.Empty() && !m_s.Opt(0x40)) {
            t = returnType;
            S::Append(t, " ");
        }
        S::Append(t, convention);
        if (!based.Empty()) {
            S::Append(t, based);
            S::Append(t, " ");
        }
        S::Append(t, name);
        S::Append(t, thunkText);
        S::Append(t, args);
        // Qualifiers of the member function itself go without the extra bit 8 that is passed for
        // qualifiers of a type; Pointer makes the same distinction.
        m_s.WriteQualifiers(t, thisQualifiers);
        S::Append(t, ThrowSpec());
        // Done last so that access, static and virtual stand before the return type.
        S::Prefix(t, prefix);
        return t;
    }

    NameText Based() {
        const char c = m_s.Next();
        NameText inner;
        if (c == '0')
            S::Append(inner, "void");
        else if (c == '2')
            inner = QualifiedName();
        else
            S::Fail(-3);
        // Checked only after the operand has been read, since the cursor must pass it even when
        // nothing is printed.
        if (m_s.Opt(0xA0)) return NameText{};
        NameText t;
        S::Append(t, m_s.Convention(0));
        S::Append(t, inner);
        S::Append(t, ")");
        return t;
    }

    // Layout is a number, the letter 'A' and a convention letter. "3AE" after "$B" gives
    // "{4,{flat}}" behind the name, as the digit 3 stands for 4.
    NameText VcallThunk(const NameText& name) {
        NameText number = NumberText(false);
        if (m_s.Next() != 'A') S::Fail(-3);
        NameText t;
        m_s.result |= 0x01000000;
        S::Append(t, "[thunk]: ");
        S::Append(t, Convention(true, !m_s.Opt(0x120)));
        S::Append(t, name);
        S::Append(t, "{");
        S::Append(t, number);
        S::Append(t, ",{flat}}");
        return t;
    }

    NameText DataKind(const NameText& name, int letter) {
        if (letter == '5') S::Fail(-3);  // no settled text form
        if (letter == '8') return name;
        // These two kinds are tables, with a qualifier letter and then a list of classes up to
        // '@'. "6B@" has an empty list; "6BA@@@" adds "{for `A'}", its three '@' closing the name,
        // the qualified name and the list.
        if (letter == '6' || letter == '7') {
            NameText t = name;
            const unsigned q = QualifierLetter();
            m_s.WriteQualifiers(t, q | 4);
            while (m_s.Peek() != '@') {
                if (m_s.AtEnd()) S::Fail(-3);
                S::Append(t, "{for `");
                S::Append(t, QualifiedName());
                S::Append(t, "'}");
            }
            m_s.Next();
            return t;
        }
        NameText prefix;
        // '5' to '8' have returned by now, so this takes exactly the static members: '0' private,
        // '1' protected, '2' public. '3' and '4' get no prefix.
        if (letter <= '2') {
            Access(prefix, letter == '0' ? 0x40 : letter == '1' ? 0x80 : 0);
            m_s.result |= 0x00020000;
            if (!m_s.Opt(0x1000)) S::Append(prefix, "static ");
        }
        NameText t = Type();
        // The variable's own qualifier letter follows its type, so in "3HA" the 'H' is the type
        // and the 'A' the qualifiers.
        m_s.WriteQualifiers(t, QualifierLetter() | 8);
        S::Append(t, " ");
        S::Append(t, name);
        S::Prefix(t, prefix);
        return t;
    }

    // Writes the convention's text when asked; the symbol's own sets the result code.
    NameText Convention(bool own, bool write) {
        static constexpr std::uint32_t kCode[6] = {2, 3, 6, 4, 5, 1};
        const char c = m_s.Next();
        if (c < 'A' || c > 'K') S::Fail(-3);
        const int group = (c - 'A') / 2;
        const bool saveregs = c != 'K' && ((c - 'A') & 1);
        NameText t;
        if (own) {
            // The low five bits are replaced, not merged, because codes combined with one another
            // would read as a different convention. Pointed-to functions pass own as false and
            // leave them alone.
            m_s.result = (m_s.result & ~0x1Fu) | kCode[group] | (saveregs ? 0x10u : 0u);
        }
        if (write && !m_s.Opt(0x20)) {
            if (c != 'K') {
                // A..J: cdecl, pascal, thiscall, stdcall, fastcall
                static constexpr int kNames[5] = {1, 2, 3, 4, 5};
                S::Append(t, m_s.Convention(kNames[group]));
            }
            if (saveregs) S::Append(t, m_s.Convention(9));
        }
        return t;
    }

    // A lone 'X' is "(void)" and a leading 'Z' is "(...)". Otherwise types follow until '@' for a
    // fixed list or 'Z' for one ending in "...". Only the symbol's own list sets the variadic bit
    // and the count.
    NameText Arguments(bool own) {
        NameText t;
        S::Append(t, "(");
        unsigned count = 0;
        if (m_s.Peek() == 'X') {
            m_s.Next();
            S::Append(t, "void");
        } else if (m_s.Peek() == 'Z') {
            m_s.Next();
            S::Append(t, "...");
            if (own) m_s.result |= 0x00010000;
        } else {
            // Running out of input ends the loop without an error; in Kind and PointedFunction the
            // ThrowSpec call that follows fails on it.
            while (!m_s.AtEnd() && m_s.Peek() != '@' && m_s.Peek() != 'Z') {
                if (count > 0) S::Append(t, m_s.Sep());
                if (IsDigit(m_s.Peek())) {
                    S::Append(t, m_args.Get(static_cast<std::size_t>(m_s.Next() - '0')));
                } else {
                    NameText arg = Type();
                    m_args.Add(arg);
                    S::Append(t, arg);
                }
                ++count;
            }
            if (m_s.Peek() == '@') {
                m_s.Next();
            } else if (m_s.Peek() == 'Z') {
                m_s.Next();
                S::Append(t, m_s.Sep());
                S::Append(t, "...");
                if (own) m_s.result |= 0x00010000;
            }
        }
        S::Append(t, ")");
        // The count has one byte, bits 8 to 15, so two arguments store 0x0200. Capping at 255
        // keeps a longer list from spilling into the flag bits above.
        if (own) m_s.result = (m_s.result & ~0xFF00u) | (std::min(count, 255u) << 8);
        return t;
    }

    // 'Z' means no list. Anything else has the form of an argument list and is read in full before
    // option 0x800 may discard its text.
    NameText ThrowSpec() {
        if (m_s.AtEnd()) S::Fail(-3);
        if (m_s.Peek() == 'Z') {
            m_s.Next();
            return NameText{};
        }
        NameText list = Arguments(false);
        if (m_s.Opt(0x800)) return NameText{};
        NameText t;
        S::Append(t, " throw");
        S::Append(t, list);
        return t;
    }

    // Dimensions of an array: a count, then that many numbers.
    NameText Dimensions(bool firstSpaced) {
        // "149" is a count of 2 followed by 5 and 10, giving "[5][10]". A count of 0, also what
        // Number returns at the end of input, fails, and 64 is the upper limit.
        const std::uint64_t count = Number(true);
        if (count == 0 || count > 64) S::Fail(-3);
        NameText t;
        for (std::uint64_t i = 0; i < count; ++i) {
            S::Append(t, i == 0 && firstSpaced ? " [" : "[");
            S::Append(t, m_s.Number(Number(false)));
            S::Append(t, "]");
        }
        return t;
    }

    // Nested types are read through here and not through TypeInner directly, so the guard is taken
    // once for each level.
    NameText Type() {
        DepthGuard guard(m_s);
        return TypeInner();
    }

    NameText TypeInner() {
        const char c = m_s.Next();
        NameText t;
        if (IsDigit(c)) return m_args.Get(static_cast<std::size_t>(c - '0'));
        if (c >= 'C' && c <= 'O') {
            // Codes for WriteType, in letter order. An unsigned type is its signed partner plus
            // 0x20, such as 2 for 'F' and 0x22 for 'G'; kExt below follows the same pattern.
            static constexpr unsigned kBasic[13] = {0x41, 1, 0x21, 2, 0x22, 3, 0x23, 4, 0x24, 18, 11, 12, 13};
            m_s.WriteType(t, kBasic[c - 'C']);
            return t;
        }
        switch (c) {
            case 'X':
                m_s.WriteType(t, 16);
                return t;
            case '_': {
                const char d = m_s.Next();
                static constexpr unsigned kExt[10] = {6, 0x26, 7, 0x27, 8, 0x28, 9, 0x29, 10, 0x2A};
                if (d >= 'D' && d <= 'M')
                    m_s.WriteType(t, kExt[d - 'D']);
                else if (d == 'N')
                    m_s.WriteType(t, 15);
                else if (d == 'W')
                    m_s.WriteType(t, 14);
                else
                    S::Fail(-3);
                return t;
            }
            case 'T':
            case 'U':
            case 'V': {
                if (!m_s.Opt(0x2000 | 0x08)) S::Append(t, c == 'T' ? "union " : c == 'U' ? "struct " : "class ");
                S::Append(t, QualifiedName());
                return t;
            }
            case 'W': {
                const char d = m_s.Next();
                // The digit gives the underlying type. '4' is plain int, the usual case, and so
                // prints nothing.
                static constexpr std::string_view kEnum[8] = {"char ", "unsigned char ", "short ", "unsigned short ",
                                                              "",      "unsigned int ",  "long ",  "unsigned long "};
                if (d < '0' || d > '7') S::Fail(-3);
                if (!m_s.Opt(0x2000 | 0x08)) S::Append(t, "enum ");
                S::Append(t, kEnum[d - '0']);
                S::Append(t, QualifiedName());
                return t;
            }
            case 'A':
            case 'B': {
                // The letter qualifies the type referred to and comes before it in the input but
                // is written after it. 'B' additionally makes the reference itself volatile.
                const unsigned q = QualifierLetter();
                t = Type();
                m_s.WriteQualifiers(t, q | 8);
                S::AppendBlank(t);
                S::Append(t, "&");
                if (c == 'B') m_s.WriteQualifiers(t, 2 | 8);
                return t;
            }
            case 'P':
            case 'Q':
            case 'R':
            case 'S':
                return Pointer(static_cast<unsigned>(c - 'P'));
            case '$':
                // The first '$' is already consumed, so these match the rest of "$$BY", an array,
                // and "$$C", a qualified type.
                if (m_s.Eat("$BY")) {
                    NameText dims = Dimensions(true);
                    t = Type();
                    S::Append(t, dims);
                    return t;
                }
                if (m_s.Eat("$C")) {
                    const unsigned q = QualifierLetter();
                    t = Type();
                    m_s.WriteQualifiers(t, q | 8);
                    return t;
                }
                S::Fail(-3);
            case '?': {
                // A by-value class type with its qualifiers (return types, RTTI descriptors).
                const unsigned q = QualifierLetter();
                t = Type();
                m_s.WriteQualifiers(t, q | 8);
                return t;
            }
            default:
                S::Fail(-3);
        }
    }

    // A pointed-to function's convention, return type ("@": none), arguments and throw list.
    struct FunctionParts {
        NameText convention, ret, args, throwSpec;
    };
    // Reads in the same order as Kind but passes own as false throughout, so a function type
    // inside a signature does not overwrite the symbol's convention and argument count.
    FunctionParts PointedFunction() {
        FunctionParts f;
        f.convention = Convention(false, true);
        if (m_s.Peek() == '@')
            m_s.Next();
        else
            f.ret = Type();
        f.args = Arguments(false);
        f.throwSpec = ThrowSpec();
        return f;
    }

    // own holds the pointer's own qualifiers, 0 to 3 from 'P' to 'S'. The next character selects
    // the target: '6' a function, '8' a member function, 'Q' to 'S' a data member, and 'A' to 'D'
    // an ordinary type with those qualifiers.
    NameText Pointer(unsigned own) {
        const char c = m_s.Peek();
        NameText t;
        if (c == '6') {
            m_s.Next();
            const FunctionParts f = PointedFunction();
            // The return type goes in front and the arguments behind, because the "*" must stand
            // in parentheses between them.
            t = f.ret;
            S::Append(t, " (");
            S::Append(t, f.convention);
            S::Append(t, "*)");
            S::Append(t, f.args);
            S::Append(t, f.throwSpec);
            return t;
        }
        if (c == '8') {
            m_s.Next();
            NameText cls = QualifiedName();
            const unsigned q = QualifierLetter();
            const FunctionParts f = PointedFunction();
            t = f.ret;
            S::Append(t, " (");
            S::Append(t, f.convention);
            S::Append(t, cls);
            S::Append(t, "::*)");
            S::Append(t, f.args);
            m_s.WriteQualifiers(t, q);
            S::Append(t, f.throwSpec);
            return t;
        }
        if (c == 'Q' || c == 'R' || c == 'S') {
            m_s.Next();
            NameText cls = QualifiedName();
            t = Type();
            // The letter doubles as the qualifiers of the member pointed to: 'Q' none, 'R' const,
            // 'S' volatile. The class is read before the type but printed after it.
            m_s.WriteQualifiers(t, (c == 'Q' ? 0u : c == 'R' ? 1u : 2u) | 8);
            S::Append(t, " ");
            S::Append(t, cls);
            S::Append(t, "::*");
            m_s.WriteQualifiers(t, own | 8);
            return t;
        }
        const unsigned q = QualifierLetter();
        // A pointer to an array. The dimensions precede the element type in the input but must end
        // the text: in "PAY01H", '0' is one dimension, '1' is size 2 and 'H' is the element,
        // giving the type, " (*)" and "[2]".
        if (m_s.Peek() == 'Y') {
            m_s.Next();
            NameText dims = Dimensions(false);
            t = Type();
            m_s.WriteQualifiers(t, q | 8);
            S::Append(t, " (*)");
            S::Append(t, dims);
            return t;
        }
        t = Type();
        m_s.WriteQualifiers(t, q | 8);
        S::AppendBlank(t);
        S::Append(t, "*");
        m_s.WriteQualifiers(t, own | 8);
        return t;
    }

    CallState& m_s;
    // Names and argument types are numbered separately, so the same digit means different things
    // depending on whether a name or a type is expected.
    BackRefTable m_names;
    BackRefTable m_args;
};

}  // namespace

// The decoder and its tables last for this one call, so back references never reach into an
// earlier symbol; the cursor and result word stay behind in state.
NameText DecodeMicrosoftName(CallState& state) {
    return MicrosoftDecoder(state).Entry();
}

}  // namespace Unmangler
