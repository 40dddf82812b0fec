// Table tests of Demangle: every row checks the result word (or error), the text written, and
// that the caller's name is byte for byte unchanged afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crash/unmangler/Unmangler.h"

namespace {

// A marker in the tables, not a value expected from Demangle: rows that carry it accept every r >=
// 0, so they fix the text and leave the word open. An error still fails such a row.
constexpr std::int64_t kAnyResult = -100;  // any non-negative result word

// One case of the tables below. The pointers refer to string literals, so gtest can copy rows
// freely. outSize stands last and has a default, so only the rows about buffer sizes need to give
// it.
struct Row {
    const char* label;
    const char* name;
    // Besides the DM_OPT_ flags, the top hex digit can ask for a scheme: 0x10000000 lets
    // "?f@@YAXXZ" through, while 0x20000000 with the same name gives DM_ERR_EXCLUDED. Zero there
    // leaves the scheme to be found from the name.
    std::uint32_t options;
    // The word can be read against the text. In 0x10000104 for "_MessageBeep@4" the top digit is
    // the scheme, the 01 in bits 8 to 15 is the argument count, and the last 4 goes with
    // __stdcall; 2 goes with __cdecl, 5 with __fastcall and 6 with __thiscall. Higher bits tell
    // the kind: 0x00200000 stands with constructors, 0x00300000 with destructors and 0x00010000
    // with variadic lists.
    std::int64_t result;  // expected result word or error; kAnyResult = any word >= 0
    // Among the error rows only those with DM_ERR_BUFFER expect text: the part that fitted, cut
    // between whole pieces. Size 10 for "void __cdecl f(int)" leaves "void ", although nine
    // characters would fit. The other errors must leave the buffer alone, even DM_ERR_TRAILING,
    // where a complete name comes before the surplus characters.
    const char* text;     // expected text; nullptr = buffer must stay untouched
    // The closing null counts: "void __cdecl f(int)" has 19 characters, so size 20 succeeds, while
    // 19 gives DM_ERR_BUFFER and loses the last parenthesis. Size 1 is refused with DM_ERR_ARGS.
    std::uint32_t outSize = 512;
};

// The label becomes the end of the gtest name, so it may hold only letters, digits and underscores
// and must not repeat within one table. Ctor can stand in several tables because the name of the
// instantiation goes in front of it.
std::string PrintRow(const testing::TestParamInfo<Row>& info) {
    return info.param.label;
}

class DemangleTable : public testing::TestWithParam<Row> {};

TEST_P(DemangleTable, ResultTextAndUnchangedInput) {
    const Row& row = GetParam();
    // Demangle gets a writable copy of the name with its null, so that a stray write shows up in
    // the comparison at the end instead of hitting a string literal.
    std::vector<char> name(row.name, row.name + std::strlen(row.name) + 1);
    const std::vector<char> before = name;
    // The eight characters beyond the size told to Demangle are a guard. The '#' fill shows
    // whether anything was written, which works because no expected text begins with '#'.
    std::vector<char> out(row.outSize + 8, '#');
    const std::int32_t r = Demangle(out.data(), row.outSize, name.data(), row.options);
    if (row.result == kAnyResult)
        EXPECT_GE(r, 0) << row.name;
    else
        EXPECT_EQ(static_cast<std::int64_t>(r), row.result)
            << row.name << " gave 0x" << std::hex << static_cast<std::uint32_t>(r);
    // An empty expected text is not the same as nullptr: BufferTwo expects "", so a null must have
    // been written at the start, while an untouched buffer still begins with '#'.
    if (row.text != nullptr)
        EXPECT_STREQ(out.data(), row.text) << row.name;
    else
        EXPECT_EQ(out[0], '#') << "buffer written for " << row.name;
    // ASSERT stops at the first damaged guard character rather than reporting up to eight of them.
    // With outSize 1 the guard covers indexes 1 to 8.
    for (std::size_t i = row.outSize; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << "written past out_size at " << i;
    EXPECT_EQ(name, before) << "input changed by " << row.name;
}

// The shared entry: stdcall decoration, prefixes, suffixes, scheme field, buffer rules.
const Row kEntryRows[] = {
    {"MessageBeep", "_MessageBeep@4", 0, 0x10000104, "__stdcall MessageBeep(x)"},
    {"StdcallZero", "_foo@0", 0, 0x10000004, "__stdcall foo()"},
    {"Stdcall96", "_foo@96", 0, 0x10001804, "__stdcall foo(x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x)"},
    {"StdcallNotMultiple", "_foo@6", 0, DM_ERR_UNKNOWN, nullptr},
    {"StdcallTooBig", "_foo@100", 0, DM_ERR_UNKNOWN, nullptr},
    {"StdcallUnderscoreName", "__foo@4", 0, kAnyResult, "__stdcall _foo(x)"},
    {"StdcallNameOnly", "_foo@8", DM_OPT_NAME_ONLY, 0x10000204, "__stdcall foo"},
    {"StdcallNoConventions", "_foo@8", DM_OPT_NO_CONVENTIONS, 0x10000204, "foo(x,x)"},
    {"StdcallSpaceAfterComma", "_foo@8", DM_OPT_SPACE_AFTER_COMMA, 0x10000204, "__stdcall foo(x, x)"},
    {"Dllimport", "__imp_?f@@YAXXZ", 0, kAnyResult, "__declspec(dllimport) void __cdecl f(void)"},
    {"DllimportSuppressed", "__imp_?f@@YAXXZ", DM_OPT_NO_DLLIMPORT, kAnyResult, "void __cdecl f(void)"},
    {"DllimportNameOnly", "__imp_?f@@YAXXZ", DM_OPT_NAME_ONLY, kAnyResult, "f"},
    {"JumpWithoutOption", "j_?f@@YAXXZ", 0, DM_ERR_UNKNOWN, nullptr},
    {"JumpStripped", "j_?f@@YAXXZ", DM_OPT_STRIP_JUMP_PREFIX, kAnyResult, "void __cdecl f(void)"},
    {"JumpKept", "j_?f@@YAXXZ", DM_OPT_KEEP_JUMP_PREFIX, kAnyResult, "j_void __cdecl f(void)"},
    {"JumpKeptDllimport", "j___imp_?f@@YAXXZ", DM_OPT_KEEP_JUMP_PREFIX, kAnyResult,
     "j___declspec(dllimport) void __cdecl f(void)"},
    {"SuffixStripped", "?f@@YAXXZ_12", DM_OPT_STRIP_NUMBER_SUFFIX, 0x10000002, "void __cdecl f(void)"},
    {"SuffixThreeDigits", "?f@@YAXXZ_123", DM_OPT_STRIP_NUMBER_SUFFIX, DM_ERR_TRAILING, nullptr},
    {"SuffixWithoutOption", "?f@@YAXXZ_12", 0, DM_ERR_TRAILING, nullptr},
    {"SchemeBorlandOnMicrosoft", "?f@@YAXXZ", 0x20000000, DM_ERR_EXCLUDED, nullptr},
    {"SchemeCfrontOnDollar", "foo$bar", 0x70000000, DM_ERR_EXCLUDED, nullptr},
    {"SchemeFiveOnGnu", "foo__Fi", 0x50000000, DM_ERR_EXCLUDED, nullptr},
    {"SchemeMicrosoftAccepted", "?f@@YAXXZ", 0x10000000, 0x10000002, "void __cdecl f(void)"},
    {"NoSchemeAtAll", "foo", 0, DM_ERR_UNKNOWN, nullptr},
    {"EmptyName", "", 0, DM_ERR_UNKNOWN, nullptr},
    {"OutSizeOne", "?f@@YAXXZ", 0, DM_ERR_ARGS, nullptr, 1},
    {"BufferOneShort", "?f@@YAXH@Z", 0, DM_ERR_BUFFER, "void ", 10},
    {"BufferTwo", "?f@@YAXH@Z", 0, DM_ERR_BUFFER, "", 2},
    {"BufferNineteen", "?f@@YAXH@Z", 0, DM_ERR_BUFFER, "void __cdecl f(int", 19},
    {"BufferExact", "?f@@YAXH@Z", 0, 0x10000102, "void __cdecl f(int)", 20},
    {"BufferStdcall", "_MessageBeep@4", 0, DM_ERR_BUFFER, "__stdcall ", 12},
};
// The number after '@' is a byte count, four to an argument: "_foo@96" gives 96 / 4 = 24 times x
// and 0x18 in the count bits of 0x10001804. 6 is no multiple of four and 100 lies above the
// largest accepted row, so both give DM_ERR_UNKNOWN. DM_OPT_STRIP_NUMBER_SUFFIX takes "_12" off,
// but three digits are left in place and end as DM_ERR_TRAILING.
INSTANTIATE_TEST_SUITE_P(Entry, DemangleTable, testing::ValuesIn(kEntryRows), PrintRow);

// Numbers in these names come in two forms. Letters are hex digits from A = 0 up to P = 15 and end
// at '@': "BA@" is 0x10, printed as 16, and "PPPPPPPM@" is 0xFFFFFFFC, printed as 4294967292. A
// single decimal digit stands for one more than itself: "W3" gives adjustor{4}, and the "?1?" of
// LocalStatic gives `2'.
const Row kMicrosoftRows[] = {
    {"Get", "?Get@Foo@@QAEHXZ", 0, 0x10000026, "public: int __thiscall Foo::Get(void)"},
    {"GlobalData", "?x@@3HA", 0, 0x10000000, "int x"},
    {"StaticData", "?x@Foo@@2HA", 0, 0x10020020, "public: static int Foo::x"},
    {"ConstPointerData", "?x@@3PBDB", 0, kAnyResult, "char const * const x"},
    {"Ctor", "??0Foo@@QAE@XZ", 0, 0x10200026, "public: __thiscall Foo::Foo(void)"},
    {"VirtualDtor", "??1Foo@@UAE@XZ", 0, 0x10340026, "public: virtual __thiscall Foo::~Foo(void)"},
    {"AssignWithBackRef", "??4Foo@@QAEAAV0@ABV0@@Z", 0, kAnyResult,
     "public: class Foo & __thiscall Foo::operator=(class Foo const &)"},
    {"Conversion", "??BFoo@@QAEHXZ", 0, kAnyResult, "public: __thiscall Foo::operator int(void)"},
    {"Vftable", "??_7Foo@@6B@", 0, 0x101800A0, "const Foo::`vftable'"},
    {"VftableFor", "??_7Foo@@6BBar@@@", 0, kAnyResult, "const Foo::`vftable'{for `Bar'}"},
    {"AdjustorThunk", "?f@Foo@@W3AEXXZ", 0, 0x110C0026,
     "[thunk]:public: virtual void __thiscall Foo::f`adjustor{4}' (void)"},
    {"VcallThunk", "??_9Foo@@$BA@AE", 0, kAnyResult, "[thunk]: __thiscall Foo::`vcall'{0,{flat}}"},
    {"VariadicOnly", "?f@@YAXZZ", 0, 0x10010002, "void __cdecl f(...)"},
    {"IntAndVariadic", "?f@@YAXHZZ", 0, kAnyResult, "void __cdecl f(int,...)"},
    {"Namespace", "?f@Ns@@YAXXZ", 0, kAnyResult, "void __cdecl Ns::f(void)"},
    {"TemplateValue", "?f@?$Vec@$0BA@@@QAEXXZ", 0, kAnyResult, "public: void __thiscall Vec<16>::f(void)"},
    {"LocalStatic", "?x@?1??f@@YAXXZ@4HA", 0, kAnyResult, "int `void __cdecl f(void)'::`2'::x"},
    {"Based", "?f@@_Y0AXXZ", 0, kAnyResult, "void __cdecl __based(void) f(void)"},
    {"ConstPointerArg", "?f@@YAXQAH@Z", 0, kAnyResult, "void __cdecl f(int * const)"},
    {"References", "?f@@YAXAAHABHBAH@Z", 0, 0x10000302, "void __cdecl f(int &,int const &,int & volatile)"},
    {"FunctionPointer", "?f@@YAXP6AXH@Z@Z", 0, 0x10000102, "void __cdecl f(void (__cdecl *)(int))"},
    {"HexNumber", "?f@?$Vec@$0PPPPPPPM@@@QAEXXZ", 0, kAnyResult, "public: void __thiscall Vec<4294967292>::f(void)"},
    {"TrailingZ", "?f@@YAXH@ZZ", 0, DM_ERR_TRAILING, nullptr},
    {"NameOnly", "?f@@YAXXZ", DM_OPT_NAME_ONLY, kAnyResult, "f"},
    {"NoAccess", "?Get@Foo@@QAEHXZ", DM_OPT_NO_ACCESS, kAnyResult, "int __thiscall Foo::Get(void)"},
    {"NoUnderscores", "?Get@Foo@@QAEHXZ", DM_OPT_NO_UNDERSCORES, kAnyResult, "public: int thiscall Foo::Get(void)"},
    {"NoReturnType", "?Get@Foo@@QAEHXZ", DM_OPT_NO_RETURN_TYPE, kAnyResult, "public: __thiscall Foo::Get(void)"},
    {"ShortUnsigned", "?f@@YAXEI@Z", DM_OPT_SHORT_UNSIGNED, kAnyResult, "void __cdecl f(uchar,uint)"},
    {"NameBackRefBeforeAny", "?0@@YAXXZ", 0, DM_ERR_SYNTAX, nullptr},
    {"UnknownKind", "?f@@!AXXZ", 0, DM_ERR_SYNTAX, nullptr},
    {"StringLiteral", "??_C@_03KELFBDDI@abc?$AA@", 0, DM_ERR_SYNTAX, nullptr},
    {"CutShort", "?f@@YA", 0, DM_ERR_SYNTAX, nullptr},
};
// Options that leave parts out, each against a name that has the part.
const Row kOptionRows[] = {
    {"ThisConst", "?Get@Foo@@QBEHXZ", 0, 0x10000026, "public: int __thiscall Foo::Get(void)const"},
    {"NoTrailingQualifiers", "?Get@Foo@@QBEHXZ", DM_OPT_NO_TRAILING_QUALIFIERS, 0x10000026,
     "public: int __thiscall Foo::Get(void)"},
    {"NoQualifiers", "?x@@3PBDB", DM_OPT_NO_QUALIFIERS, kAnyResult, "char * x"},
    {"NoStorageClass", "??1Foo@@UAE@XZ", DM_OPT_NO_STORAGE_CLASS, 0x10340026, "public: __thiscall Foo::~Foo(void)"},
    {"NoTagKeywords", "??4Foo@@QAEAAV0@ABV0@@Z", DM_OPT_NO_TAG_KEYWORDS, kAnyResult,
     "public: Foo & __thiscall Foo::operator=(Foo const &)"},
    {"Throw", "?f@@YAXXH@", 0, kAnyResult, "void __cdecl f(void) throw(int)"},
    {"NoThrow", "?f@@YAXXH@", DM_OPT_NO_THROW, kAnyResult, "void __cdecl f(void)"},
    {"NoOwnConvention", "?f@@YAXP6AXH@Z@Z", DM_OPT_NO_OWN_CONVENTION, 0x10000102, "void f(void (__cdecl *)(int))"},
    {"NoConventions", "?f@@YAXP6AXH@Z@Z", DM_OPT_NO_CONVENTIONS, 0x10000102, "void f(void (*)(int))"},
    {"NoBased", "?f@@_Y0AXXZ", DM_OPT_NO_BASED, kAnyResult, "void __cdecl f(void)"},
    {"BorlandSpaceAfterComma", "@f$qii", DM_OPT_SPACE_AFTER_COMMA, 0x20000201, "f(int, int)"},
    {"BorlandNoTrailingQualifiers", "@Foo@Bar$xqqrv", DM_OPT_NO_TRAILING_QUALIFIERS, kAnyResult,
     "__fastcall Foo::Bar(void)"},
    {"BorlandNoConventions", "@Foo@Bar$qqri", DM_OPT_NO_CONVENTIONS, 0x20000185, "Foo::Bar(int)"},
    {"WatcomNameOnly", "W?foo$n()v", DM_OPT_NAME_ONLY, kAnyResult, "foo"},
    {"WatcomNameOnlyConversion", "W?$cv:Foo$n()i", DM_OPT_NAME_ONLY, kAnyResult, "Foo::operator int(void)"},
};
// Where a row here and its plain counterpart both give a word, the two are equal: options shape
// the text only. NoStorageClass drops "virtual" but keeps 0x10340026, as in VirtualDtor, and
// BorlandNoConventions keeps the 5 of __fastcall. NoOwnConvention and NoConventions differ on
// nested types: the first removes only the convention of f itself, the second also the one inside
// the function pointer argument.
INSTANTIATE_TEST_SUITE_P(Options, DemangleTable, testing::ValuesIn(kOptionRows), PrintRow);

// The words tell data from functions: "int x" is 0x10000000, with neither a convention nor a
// count, and the static member adds 0x00020000 for static and the 0x20 that the public functions
// here carry too. VirtualDtor is 0x00300000 for the destructor plus 0x00040000 for virtual. The
// "..." of VariadicOnly is not counted: its word has the variadic bit and a count of 0.
INSTANTIATE_TEST_SUITE_P(Microsoft, DemangleTable, testing::ValuesIn(kMicrosoftRows), PrintRow);

// A back reference is 't' and a position counted from one, going on with letters after 9. In
// ElevenArguments "t9" repeats the ninth argument and "ta" the tenth, which "t9" itself has just
// added, so the count is 0x0B. In "@%Vec$3Foot1%" the "t1" repeats Foo. A reference past the
// arguments read so far, as "tb" in BackRefPastTable, is DM_ERR_SYNTAX.
const Row kBorlandRows[] = {
    {"Fastcall", "@Foo@Bar$qqri", 0, 0x20000185, "__fastcall Foo::Bar(int)"},
    {"Ctor", "@Foo@$bctr$qv", 0, 0x20200001, "Foo::Foo(void)"},
    {"Dtor", "@Foo@$bdtr$qv", 0, 0x20300001, "Foo::~Foo(void)"},
    {"OperatorPlus", "@Foo@$badd$qrx3Foo", 0, kAnyResult, "Foo::operator+(Foo const &)"},
    {"Data", "@Foo@x", 0, 0x20000080, "Foo::x"},
    {"SingleComponent", "@x", 0, DM_ERR_SYNTAX, nullptr},
    {"UpperCase", "@FOO@BAR$QQRV", 0, 0x28000085, "__pascal __fastcall foo::bar(void)"},
    {"Variadic", "@f$qie", 0, 0x20010201, "f(int,...)"},
    {"AfterVariadic", "@f$qiei", 0, DM_ERR_TRAILING, nullptr},
    {"ElevenArguments", "@f$qiiiiiiiiit9ta", 0, 0x20000B01, "f(int,int,int,int,int,int,int,int,int,int,int)"},
    {"BackRefPastTable", "@f$qiiiiiiiiiitb", 0, DM_ERR_SYNTAX, nullptr},
    {"OdtblPrefix", "@_$DC$@Foo@x", 0, 0x22000080, "__odtbl__ Foo::x"},
    {"Vdflg", "@@$cf$@Foo@bar$qv", 0, kAnyResult, "'__vdflg__ Foo::bar(void)'"},
    {"Conversion", "@Foo@$o3Bar$qv", 0, kAnyResult, "Foo::operator Bar(void)"},
    {"Vdthk", "@Foo@$vsf", 0, kAnyResult, "Foo::`__vdthk__'"},
    {"Tpdsc", "@$xt$p3Foo", 0, kAnyResult, "`__tpdsc__'[Foo *]"},
    {"MemberQualifiers", "@Foo@Bar$wxqqrv", 0, kAnyResult, "__fastcall Foo::Bar(void)const volatile"},
    {"ReturnType", "@Foo@Bar$qqrv$pc", 0, kAnyResult, "char * __fastcall Foo::Bar(void)"},
    {"Linkproc", "@@Unit.Name@Initialization$qqrv", 0, kAnyResult,
     "__fastcall __linkproc__ Unit.Name::Initialization(void)"},
    {"LinkprocData", "@@x", 0, kAnyResult, "__linkproc__ x"},
    {"TemplateTypes", "@%Vec$3Foo3Bar%@f$qv", 0, kAnyResult, "Vec<Foo,Bar>::f(void)"},
    {"TemplatePointer", "@%Vec$pci%@f$qv", 0, kAnyResult, "Vec<char *,int>::f(void)"},
    {"TemplateBackRef", "@%Vec$3Foot1%@f$qv", 0, kAnyResult, "Vec<Foo,Foo>::f(void)"},
    {"TemplateValueI", "@%Arr$ii$5$%@f$qv", 0, kAnyResult, "Arr<(int)5>::f(void)"},
    {"TemplateValueDollar", "@%Arr$i$i5$%@f$qv", 0, kAnyResult, "Arr<(int)5>::f(void)"},
    {"TemplateValueClass", "@%Arr$3Foo$i5$%@f$qv", 0, kAnyResult, "Arr<(Foo)5>::f(void)"},
    {"TemplateTwoValues", "@%Arr$i$i5$i$i6$%@f$qv", 0, kAnyResult, "Arr<(int)5,(int)6>::f(void)"},
    {"FunctionTemplate", "@%f$i%$qi$v", 0, kAnyResult, "void f<int>(int)"},
    {"VtableName", "@Foo@Bar@", 0, kAnyResult, "`__vtable__'[Foo::Bar]"},
    {"VtableFarRtti", "@Foo@4", 0, kAnyResult, "`__vtable__'[Foo],`far',`RTTI'"},
    {"VtableRtti", "@Foo@5", 0, kAnyResult, "`__vtable__'[Foo],`RTTI'"},
    {"ThunkFar", "@Foo@4$vsf", 0, kAnyResult, "Foo::{thunk far}"},
    {"ThunkThiscall", "@Foo@6$vsf", 0, kAnyResult, "__thiscall Foo::{thunk far}"},
    {"ConstPointerArg", "@f$qxpi", 0, kAnyResult, "f(const int *)"},
    {"ConstVolatileArg", "@f$qwxi", 0, kAnyResult, "f(const volatile int)"},
    {"MemberFunctionPointer", "@f$qM3Fooqqrv$i", 0, kAnyResult, "f(int (__fastcall Foo::*)(void))"},
    {"Array", "@f$qa3$a4$i", 0, kAnyResult, "f(int[3][4])"},
    {"ArrayZero", "@f$qa0$i", 0, kAnyResult, "f(int[])"},
    {"ArrayEmpty", "@f$qa$i", 0, kAnyResult, "f(int[])"},
    {"PointerToArray", "@f$qpa10$i", 0, kAnyResult, "f(int * [10])"},
    {"ReferenceToPointer", "@f$qrpi", 0, kAnyResult, "f(int * &)"},
    {"PointeeQualifiers", "@f$qpxpxi", 0, kAnyResult, "f(int const * const *)"},
    {"StdcallFunctionPointer", "@f$qpqqsi$v", 0, kAnyResult, "f(void __stdcall (*)(int))"},
    {"HugeFunctionPointer", "@f$qupqv$v", 0, kAnyResult, "f(void (huge *)(void))"},
    {"Closure", "@f$qynpqqrv$v", 0, kAnyResult, "f(void __fastcall (__closure *)(void))"},
    {"ClosureSuppressed", "@f$qynpqqrv$v", DM_OPT_NO_CLOSURE, kAnyResult, "f(void __fastcall (*)(void))"},
    {"Saveregs", "@f$qqgqri", 0, 0x20000115, "__fastcall __saveregs f(int)"},
    {"LengthPastEnd", "@f$q5Foo", 0, kAnyResult, "f(`...'"},
    {"Vc1Thunk", "@$vc1$F1$2$3$", 0, kAnyResult, "__stdcall `__vc1$thunk__'[F,1,2,3]"},
    {"ShortSigned", "@f$qzcuc", DM_OPT_SHORT_SIGNED | DM_OPT_SHORT_UNSIGNED, kAnyResult, "f(schar,uchar)"},
    {"LongSigned", "@f$qzcuc", 0, kAnyResult, "f(signed char,unsigned char)"},
    {"NameOnly", "@Foo@Bar$qqri", DM_OPT_NAME_ONLY, kAnyResult, "Foo::Bar"},
    {"UnknownTypeShortName", "@f$qk", 0, DM_ERR_SYNTAX, nullptr},
};
// A length that runs past the end is no error in this scheme: "5Foo" promises five characters and
// has three, so the text breaks off with `...' and the result stays non-negative. A type after the
// ellipsis is an error, DM_ERR_TRAILING here but DM_ERR_SYNTAX in the Gnu table. The ellipsis is
// counted as an argument: "f(int,...)" has a count of 2. A name all in capitals is printed in
// lower case and sets 0x08000000.
INSTANTIATE_TEST_SUITE_P(Borland, DemangleTable, testing::ValuesIn(kBorlandRows), PrintRow);

// References count from zero here, unlike Borland's. "T0" repeats the first type, and "N20"
// repeats type 0 twice, so "3FooN20" makes three Foo in all; "T1" after a single type has nothing
// to point to and is DM_ERR_SYNTAX. In template values 'm' is the minus sign, so "im5" prints -5,
// and a char is printed as its character: 97 gives 'a', while 0 gives DM_ERR_INTERNAL.
const Row kGnuRows[] = {
    {"Member", "bar__3Fooi", 0, 0x60000181, "Foo::bar(int)"},
    {"ConstMember", "bar__C3Fooi", 0, kAnyResult, "Foo::bar(int)const"},
    {"StaticMember", "f__S3Foo", 0, 0x60020081, "static Foo::f(void)"},
    {"RepeatN", "f__F3FooN20", 0, kAnyResult, "f(Foo,Foo,Foo)"},
    {"RepeatT", "f__FiT0", 0, kAnyResult, "f(int,int)"},
    {"RepeatPastList", "f__FiT1", 0, DM_ERR_SYNTAX, nullptr},
    {"New", "__nw__FUi", 0, kAnyResult, "operator new(unsigned int)"},
    {"Comma", "__cm__3Fooi", 0, kAnyResult, "Foo::operator, (int)"},
    {"OrdinaryDoubleUnderscore", "__apl__3Fooi", 0, kAnyResult, "Foo::__apl(int)"},
    {"Destructor", "_$_3Foo", 0, 0x60300001, "Foo::~Foo(void)"},
    {"Vtable", "_vt$3Foo", 0, 0x600000A0, "Foo::`vtbl'"},
    {"VtableNested", "_vt$3Foo$3Bar", 0, kAnyResult, "Foo::Bar::`vtbl'"},
    {"TemplateType", "f__t3Vec1Zi", 0, kAnyResult, "Vec<int>::f(void)"},
    {"TemplateBool", "f__t3Arr1b1", 0, kAnyResult, "Arr<true>::f(void)"},
    {"TemplateBadBool", "f__t3Arr1b2", 0, DM_ERR_SYNTAX, nullptr},
    {"TemplateTwo", "f__t3Vec2ZiZ3Foo", 0, kAnyResult, "Vec<int,Foo>::f(void)"},
    {"TemplateInt", "f__t3Arr1i10", 0, kAnyResult, "Arr<10>::f(void)"},
    {"TemplateNegative", "f__t3Arr1im5", 0, kAnyResult, "Arr<-5>::f(void)"},
    {"TemplateChar", "f__t3Arr1c97", 0, kAnyResult, "Arr<'a'>::f(void)"},
    {"TemplateCharZero", "f__t3Arr1c0", 0, DM_ERR_INTERNAL, nullptr},
    {"TemplateIntMin", "f__t3Arr1im2147483648", 0, kAnyResult, "Arr<-2147483648>::f(void)"},
    {"Conversion", "__opi__3Foo", 0, kAnyResult, "Foo::operator int(void)"},
    {"Constructor", "__3Fooi", 0, kAnyResult, "Foo::Foo(int)"},
    {"Thunk", "__thunk_4_f__3Fooi", 0, kAnyResult, "`[thunk(-4)]'Foo::f(int)"},
    {"StaticData", "_Q23Foo3Bar$x", 0, kAnyResult, "Foo::Bar::x"},
    {"GlobalCtor", "_GLOBAL_$I$f__Fi", 0, kAnyResult, "`global constructors keyed to'f(int)"},
    {"PointerConst", "f__FPCc", 0, kAnyResult, "f(char const *)"},
    {"PointerVolatile", "f__FPVc", 0, kAnyResult, "f(volatile char *)"},
    {"PointerConstVolatile", "f__FPCVc", 0, kAnyResult, "f(volatile char const *)"},
    {"RefConst", "f__FRCi", 0, kAnyResult, "f(int const &)"},
    {"PointerPointer", "f__FPPc", 0, kAnyResult, "f(char **)"},
    {"RefPointer", "f__FRPc", 0, kAnyResult, "f(char *&)"},
    {"ConstPointer", "f__FCPc", 0, kAnyResult, "f(char *const)"},
    {"RefArray", "f__FRA10_i", 0, kAnyResult, "f(int (&)[10])"},
    {"FunctionPointer", "f__FPFi_v", 0, kAnyResult, "f(void (*)(int))"},
    {"MemberFunctionPointer", "f__FPM3FooCFi_v", 0, kAnyResult, "f(void (Foo::*)(int)const)"},
    {"DataMemberPointer", "f__FPO3Fooi", 0, kAnyResult, "f(int (Foo::*))"},
    {"Qualified", "f__FQ23Foo3Bar", 0, kAnyResult, "f(Foo::Bar)"},
    {"QualifiedUnderscore", "f__FQ2_3Foo3Bar", 0, kAnyResult, "f(Foo::Bar)"},
    {"Variadic", "f__Fie", 0, 0x60010101, "f(int,...)"},
    {"VariadicNotLast", "f__Fiei", 0, DM_ERR_SYNTAX, nullptr},
    {"SecondSign", "f__FUUi", 0, DM_ERR_SYNTAX, nullptr},
    {"SignedInt", "f__FSi", 0, DM_ERR_SYNTAX, nullptr},
    {"CfrontCutSuffix", "f__Fi__123", 0x70000000, kAnyResult, "f(int)`...'"},
    {"CfrontCtor", "__ct__3FooFi", 0x70000000, kAnyResult, "Foo::Foo(int)"},
    {"CfrontVtt", "__vttL5", 0x70000000, kAnyResult, "5`virtual-fn-table-ptr-table'"},
    {"CfrontSinit", "__sinit3__Fv", 0x70000000, kAnyResult, "`static-initialization-fun'(void)"},
    {"CfrontSinitNoNumber", "__sinit", 0x70000000, DM_ERR_SYNTAX, nullptr},
    {"CfrontVft", "__vft3Foo", 0x70000000, kAnyResult, "Foo::`virtual-fn-table-ptr'"},
    {"CfrontKeywordThenJunk", "__tempx", 0x70000000, DM_ERR_SYNTAX, nullptr},
    {"CfrontExcludesDollar", "_vt$3Foo", 0x70000000, DM_ERR_EXCLUDED, nullptr},
    {"LeadingDot", ".foo__Fi", 0, DM_ERR_UNKNOWN, nullptr},
};
// Names with a double underscore decode as scheme 6 when the options name none, so the Cfront rows
// have to pass 0x70000000 to reach the other rules. A name with '$' is excluded under that scheme.
// The ellipsis is left out of the count: Variadic has 1 where the same list has 2 in the Borland
// and Watcom tables.
INSTANTIATE_TEST_SUITE_P(Gnu, DemangleTable, testing::ValuesIn(kGnuRows), PrintRow);

// Scopes run from the inside out, so "foo$:Foo$:Ns$" becomes Ns::Foo::foo. The return type follows
// the closing parenthesis, and '_' there, as in Ctor, prints none. After "T?" the type name is
// exactly four characters and something must follow it: "abcdx$ni" splits into abcd and "x$ni",
// while "abc" and "abcd" alone are DM_ERR_SYNTAX.
const Row kWatcomRows[] = {
    {"Member", "W?foo$:Foo$n(i)v", 0, 0x30000181, "void Foo::foo(int)"},
    {"Void", "W?foo$n()v", 0, 0x30000001, "void foo(void)"},
    {"Variadic", "W?foo$n(ie)v", 0, 0x30010201, "void foo(int,...)"},
    {"TypeNameTooShort", "T?abc", 0, DM_ERR_SYNTAX, nullptr},
    {"TypeNameNothingAfter", "T?abcd", 0, DM_ERR_SYNTAX, nullptr},
    {"TypeName", "T?abcdx$ni", 0, 0x38000000, "abcd: int x"},
    {"Ctor", "W?$ct:Foo$n()_", 0, 0x30200081, "Foo::Foo(void)"},
    {"Dtor", "W?$dt:Foo$n()_", 0, kAnyResult, "Foo::~Foo(void)"},
    {"OperatorTimesAssign", "W?$ab:Foo$n(i)v", 0, kAnyResult, "void Foo::operator*=(int)"},
    {"OperatorOutOfRange", "W?$al:Foo$n()v", 0, DM_ERR_SYNTAX, nullptr},
    {"Vftbl", "W?$wVF00$:Foo$nv", 0, 0x300800A0, "void Foo::`__vftbl'"},
    {"Far", "W?f$f(i)v", 0, kAnyResult, "void far f(int)"},
    {"FarNoModel", "W?f$f(i)v", DM_OPT_NO_MODEL, kAnyResult, "void f(int)"},
    {"FarDefaultModel", "W?f$f(i)v", 2, kAnyResult, "void f(int)"},
    {"MemberPointer", "W?f$n(m$Foo$$(i)v)v", 0, kAnyResult, "void f(void (Foo::*)(int))"},
    {"NestedScope", "W?foo$:Foo$:Ns$n(i)v", 0, kAnyResult, "void Ns::Foo::foo(int)"},
    {"Data", "W?x$:Foo$ni", 0, kAnyResult, "int Foo::x"},
    {"PointeeConst", "W?f$n(pnxi)v", 0, kAnyResult, "void f(int const *)"},
    {"PointerConst", "W?f$n(xpni)v", 0, kAnyResult, "void f(int * const)"},
    {"HugePointer", "W?f$n(phi)v", 0, kAnyResult, "void f(int huge *)"},
    {"Arrays", "W?f$n([10][20]i)v", 0, kAnyResult, "void f(int [10][20])"},
    {"NoReturnType", "W?foo$n()v", DM_OPT_NO_RETURN_TYPE, kAnyResult, "foo(void)"},
    {"Unsigned", "W?f$n(uaui)v", 0, kAnyResult, "void f(unsigned char,unsigned int)"},
    {"UnsignedFloat", "W?f$n(ub)v", 0, DM_ERR_SYNTAX, nullptr},
    {"SecondU", "W?f$n(uui)v", 0, DM_ERR_SYNTAX, nullptr},
    {"UnclosedArguments", "W?f$n(i", 0, DM_ERR_SYNTAX, nullptr},
    {"NameBackRef", "W?f$n($Foo$$1$)v", 0, kAnyResult, "void f(Foo,Foo)"},
    {"NameBackRefMissing", "W?f$n($2$)v", 0, DM_ERR_SYNTAX, nullptr},
    {"Trailing", "W?foo$n()vx", 0, DM_ERR_TRAILING, nullptr},
};
// The place of 'x' decides what is const: after the pointer, as in "pnxi", it belongs to the int,
// and before it, as in "xpni", to the pointer. 'u' makes only some types unsigned: "ua" and "ui"
// work, "ub" and a second 'u' are DM_ERR_SYNTAX. Option value 2 hides "far" just as
// DM_OPT_NO_MODEL does.
INSTANTIATE_TEST_SUITE_P(Watcom, DemangleTable, testing::ValuesIn(kWatcomRows), PrintRow);

// out_size 0: classification by the first characters, nothing written or allocated.
TEST(DemangleClassify, FirstCharactersOnly) {
    // Classification is only a first guess and can differ from a full decode. "foo__Fi" is classed
    // as 0x70000000, though such names decode as scheme 6 without a scheme option. ".foo__Fi" gets
    // the same class, yet decoding it gives DM_ERR_UNKNOWN. A name that fits no scheme gives 0
    // here, not an error.
    struct {
        const char* name;
        std::int32_t result;
    } const rows[] = {
        {"?x@@YAXXZ", 0x10000000}, {"@Foo@bar$qv", 0x20000000},     {"W?x$n()v", 0x30000000},
        {"foo$bar", 0x60000000},   {"foo__Fi", 0x70000000},         {"foo", 0},
        {".foo__Fi", 0x70000000},  {"_foo@4", 0x10000000},          {"", 0},
        {"T?", 0x30000000},        {"__imp_?f@@YAXXZ", 0x10000000},
    };
    for (const auto& row : rows) {
        char out[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(Demangle(out, 0, row.name, 0), row.result) << row.name;
        EXPECT_EQ(out[0], '#') << row.name;
        // Asks again with no buffer and with a scheme that most rows do not have. In a full decode
        // that option would give DM_ERR_EXCLUDED for "?x@@YAXXZ"; with size 0 the answer must stay
        // the same.
        EXPECT_EQ(Demangle(nullptr, 0, row.name, 0x20000000), row.result)
            << "scheme field applied in classification for " << row.name;
    }
}

TEST(DemangleArguments, NullNameAndNullBuffer) {
    char out[64] = "#";
    // A null name is refused at every size tried: 64, the 0 that otherwise asks for
    // classification, and 1. The buffer is compared once, after all three calls, so none of them
    // may have written to it.
    EXPECT_EQ(Demangle(out, 64, nullptr, 0), DM_ERR_ARGS);
    EXPECT_EQ(Demangle(nullptr, 0, nullptr, 0), DM_ERR_ARGS);
    EXPECT_EQ(Demangle(out, 1, nullptr, 0), DM_ERR_ARGS);
    EXPECT_STREQ(out, "#");
    // A null buffer with room decodes fully and reports the word, errors included.
    EXPECT_EQ(Demangle(nullptr, 64, "?f@@YAXH@Z", 0), 0x10000102);
    // The surplus Z is reported although no text can be returned, so a null buffer serves to check
    // a name.
    EXPECT_EQ(Demangle(nullptr, 64, "?f@@YAXH@ZZ", 0), DM_ERR_TRAILING);
    // Read-only input is fine: the name is never written.
    static const char kConst[] = "@Foo@Bar$qqri";
    char text[64];
    EXPECT_EQ(Demangle(text, sizeof text, kConst, 0), 0x20000185);
}

// The name is cut by its length, not by a fault in its form. "Foo@" and 246 times 'a' make the 250
// characters that are decoded; "zbcd" fills the rest up to 254 and must not appear in the text.
TEST(DemangleBorland, LongTruncatedName) {
    // 254 characters after "@" with "z" at index 250: the first 250 decode, marked incomplete.
    std::string rest = "Foo@" + std::string(246, 'a');
    rest += "zbcd";
    // Guards the arithmetic above: with another length the 'z' or the end would move and the case
    // would no longer be the one meant.
    ASSERT_EQ(rest.size(), 254u);
    const std::string name = "@" + rest;
    const std::string copy = name;
    std::vector<char> out(600);
    const std::int32_t r = Demangle(out.data(), static_cast<std::uint32_t>(out.size()), name.c_str(), 0);
    // ASSERT, because a small negative error code also has bit 0x00800000 set and would pass the
    // next check.
    ASSERT_GE(r, 0);
    EXPECT_NE(r & 0x00800000, 0);
    // The mark follows the last decoded character directly: 5 + 246 + 5 makes 256 characters, well
    // within the 600 of the buffer, so the cut cannot come from lack of room.
    EXPECT_EQ(std::string(out.data()), "Foo::" + std::string(246, 'a') + "`...'");
    EXPECT_EQ(name, copy);
}

}  // namespace
