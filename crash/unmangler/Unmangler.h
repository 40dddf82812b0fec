#pragma once
// Public contract of the Unmangler library: one entry that turns a compiler-mangled C++ symbol
// name (Borland, Microsoft, GNU v2/cfront or Watcom scheme) into readable declaration text.
// Not re-entrant across threads by contract: callers serialise their calls.
#include <cstdint>

extern "C" {

enum DemangleOptions : std::uint32_t {
    DM_OPT_NO_MODEL = 0x00000001,
    DM_OPT_DEFAULT_MODEL = 0x00000006,
    DM_OPT_NAME_ONLY = 0x00000008,
    DM_OPT_NO_UNDERSCORES = 0x00000010,
    DM_OPT_NO_CONVENTIONS = 0x00000020,
    DM_OPT_NO_RETURN_TYPE = 0x00000040,
    DM_OPT_NO_BASED = 0x00000080,
    DM_OPT_NO_OWN_CONVENTION = 0x00000100,
    DM_OPT_NO_TRAILING_QUALIFIERS = 0x00000200,
    DM_OPT_NO_ACCESS = 0x00000400,
    DM_OPT_NO_THROW = 0x00000800,
    DM_OPT_NO_STORAGE_CLASS = 0x00001000,
    DM_OPT_NO_TAG_KEYWORDS = 0x00002000,
    DM_OPT_NO_QUALIFIERS = 0x00004000,
    DM_OPT_NO_CLOSURE = 0x00008000,
    DM_OPT_SHORT_SIGNED = 0x00010000,
    DM_OPT_SHORT_UNSIGNED = 0x00020000,
    DM_OPT_SPACE_AFTER_COMMA = 0x00040000,
    DM_OPT_STRIP_NUMBER_SUFFIX = 0x00080000,
    DM_OPT_STRIP_JUMP_PREFIX = 0x00100000,
    DM_OPT_KEEP_JUMP_PREFIX = 0x00200000,
    DM_OPT_NO_DLLIMPORT = 0x00400000,
    DM_OPT_SCHEME = 0x70000000
};

// Scheme codes as they appear in the result word and in DM_OPT_SCHEME.
enum DemangleResult : std::uint32_t {
    DM_SCHEME_MICROSOFT = 0x10000000,
    DM_SCHEME_BORLAND = 0x20000000,
    DM_SCHEME_WATCOM = 0x30000000,
    DM_SCHEME_GNU = 0x60000000,
    DM_SCHEME_CFRONT = 0x70000000,
    DM_SCHEME_MASK = 0x70000000
};

enum DemangleError : std::int32_t {
    DM_ERR_INTERNAL = -1,
    DM_ERR_ARGS = -2,
    DM_ERR_SYNTAX = -3,
    DM_ERR_BUFFER = -4,
    DM_ERR_TRAILING = -5,
    DM_ERR_UNKNOWN = -6,
    DM_ERR_EXCLUDED = -7
};

// out may be null (decode without writing); out_size counts the terminator, 0 = classify only.
// name is never written to. Returns the result word (>= 0) or a DemangleError.
__attribute__((visibility("default"))) std::int32_t Demangle(char* out, std::uint32_t out_size, const char* name,
                                                             std::uint32_t options);
}
