/*
 * Turns one mangled symbol into readable text, or reports only its scheme when the output size is
 * 0. Prefixes and a numbered suffix are set aside first, then the leading characters pick a
 * decoder; a name with no such mark must contain "$", "." or "__" to go to the Gnu decoder. The
 * decoder works on a CallState whose result word already holds the scheme, and returns its text as
 * a list of pieces. Removed prefixes may be put back on that list before it is copied out. Parse
 * failures travel as CallFailure exceptions and leave as negative return values.
 */
#include "crash/unmangler/Unmangler.h"

#include <cstring>
#include <string_view>

#include "crash/unmangler/Borland.h"
#include "crash/unmangler/CallState.h"
#include "crash/unmangler/Gnu.h"
#include "crash/unmangler/Microsoft.h"
#include "crash/unmangler/Watcom.h"

using namespace Unmangler;

namespace {

// "_name@bytes": returns the position of the "@" and the argument count, or npos.
std::size_t StdcallDecoration(std::string_view name, unsigned& count) {
    if (name.size() < 3 || name[0] != '_' || !(name[1] == '_' || IsLetter(name[1]))) return std::string_view::npos;
    std::size_t i = 2;
    while (i < name.size() && (name[i] == '_' || IsLetter(name[i]) || IsDigit(name[i]))) ++i;
    if (i >= name.size() || name[i] != '@') return std::string_view::npos;
    const std::string_view digits = name.substr(i + 1);
    // Zero counts only as the single digit "0"; "00" and "04" are refused by the leading-zero test
    // below.
    if (digits == "0") {
        count = 0;
        return i;
    }
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::string_view::npos;
    unsigned value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return std::string_view::npos;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The bytes must be a multiple of four: "_Foo@12" gives position 4 and count 3, while
    // "_Foo@10" is no stdcall name.
    if (value % 4 != 0) return std::string_view::npos;
    count = value / 4;
    return i;
}

// 0, 0x60000000 (a "$" or "."), or 0x70000000 (only "__").
std::uint32_t GnuTest(std::string_view name) {
    if (name.empty() || !(name[0] == '_' || IsLetter(name[0]) || IsDigit(name[0]))) return 0;
    // A "$" or "." wins over "__", so a name with both gets the lower scheme value, and Demangle
    // then refuses a request for the higher one.
    if (name.find_first_of("$.") != std::string_view::npos) return DM_SCHEME_GNU;
    if (name.find("__") != std::string_view::npos) return DM_SCHEME_CFRONT;
    return 0;
}

enum class Decoder { Watcom, Microsoft, Stdcall, Borland, Gnu };

// The scheme a name's leading characters mark, the decoder for it and where decoding starts;
// Gnu with scheme 0 when no mark stands there.
struct Marked {
    Decoder decoder = Decoder::Gnu;
    std::uint32_t scheme = 0;
    std::size_t start = 0;
    std::size_t stdcallAt = std::string_view::npos;  // the "@" of a stdcall decoration
    unsigned stdcallCount = 0;
};

// The stdcall test has to match the whole name and runs ahead of any search for "__", so "_a__b@8"
// is stdcall with two arguments.
Marked MarkedScheme(std::string_view name) {
    Marked m;
    if (name.size() >= 2 && (name[0] == 'T' || name[0] == 'W') && name[1] == '?') {
        m.decoder = Decoder::Watcom, m.scheme = DM_SCHEME_WATCOM, m.start = 2;
    } else if (!name.empty() && name[0] == '?') {
        m.decoder = Decoder::Microsoft, m.scheme = DM_SCHEME_MICROSOFT, m.start = 1;
    } else if ((m.stdcallAt = StdcallDecoration(name, m.stdcallCount)) != std::string_view::npos) {
        m.decoder = Decoder::Stdcall, m.scheme = DM_SCHEME_MICROSOFT, m.start = 1;
    } else if (!name.empty() && name[0] == '@') {
        m.decoder = Decoder::Borland, m.scheme = DM_SCHEME_BORLAND, m.start = 1;
    }
    return m;
}

NameText DecodeStdcall(CallState& state, std::size_t at, unsigned count) {
    // With the cut, the "@" becomes the end of the input. Moving pos there then counts as fully
    // consumed, and Demangle does not report the byte count as trailing text.
    state.Cut(at);
    NameText text = state.Slice(state.pos, at - state.pos);
    state.pos = at;
    // The argument count occupies bits 8 to 15 of the result, hence the limit of 255.
    state.result |= 0x04u | (std::min(count, 255u) << 8);
    if (!state.Opt(DM_OPT_NAME_ONLY)) {
        CallState::Append(text, "(");
        // The decoration tells how many arguments there are but not their types, so each one is
        // shown as "x".
        for (unsigned i = 0; i < count; ++i) {
            if (i > 0) CallState::Append(text, state.Sep());
            CallState::Append(text, "x");
        }
        CallState::Append(text, ")");
    }
    if (!state.Opt(0x120)) CallState::Prefix(text, state.Convention(4));
    return text;
}

std::int32_t CopyOut(const NameText& text, char* out, std::uint32_t outSize) {
    // One byte is reserved for the terminator. outSize must not be 0 or this wraps around;
    // Demangle has already returned for sizes 0 and 1.
    const std::size_t room = outSize - 1;
    std::size_t written = 0;
    for (std::string_view piece : text.pieces) {
        // A piece is copied whole or not at all. With outSize 8 and pieces of 5 and 3 characters,
        // the second exceeds the 2 left, so the buffer ends up with the first 5 and a terminator
        // beside the error.
        if (piece.size() > room - written) {
            out[written] = '\0';
            return DM_ERR_BUFFER;
        }
        std::memcpy(out + written, piece.data(), piece.size());
        written += piece.size();
    }
    out[written] = '\0';
    return 0;
}

}  // namespace

extern "C" std::int32_t Demangle(char* out, std::uint32_t out_size, const char* name, std::uint32_t options) {
    if (name == nullptr) return DM_ERR_ARGS;
    std::string_view rest(name);
    bool jump = false;
    // This runs before the "__imp_" test, so "j___imp_X" loses both prefixes, while in "__imp_j_X"
    // the "j_" stays part of the name.
    if ((options & (DM_OPT_STRIP_JUMP_PREFIX | DM_OPT_KEEP_JUMP_PREFIX)) && rest.substr(0, 2) == "j_") {
        rest.remove_prefix(2);
        jump = (options & DM_OPT_KEEP_JUMP_PREFIX) != 0;
    }
    bool dllimport = false;
    if (rest.substr(0, 6) == "__imp_") {
        rest.remove_prefix(6);
        dllimport = true;
    }
    if (out_size == 0) {
        const Marked marked = MarkedScheme(rest);
        if (marked.decoder != Decoder::Gnu) return static_cast<std::int32_t>(marked.scheme);
        return rest.empty() ? 0 : static_cast<std::int32_t>(GnuTest(rest.substr(1)));
    }
    if (out_size == 1) return DM_ERR_ARGS;

    // A numbered copy suffix ("_1", "_12") is cut off before decoding.
    std::size_t suffixCut = std::string_view::npos;
    // One or two digits count as a suffix. In "abcde_12" the index steps back from 7 to 6, finds
    // "_" at 5 and cuts there, leaving "abcde".
    if ((options & DM_OPT_STRIP_NUMBER_SUFFIX) && rest.size() >= 6 && IsDigit(rest.back())) {
        std::size_t i = rest.size() - 1;
        if (IsDigit(rest[i - 1])) --i;
        if (rest[i - 1] == '_') suffixCut = i - 1;
    }
    const std::string_view decoded = rest.substr(0, suffixCut);

    const std::uint32_t field = options & DM_OPT_SCHEME;
    const Marked marked = MarkedScheme(decoded);
    std::uint32_t scheme = marked.scheme;
    if (marked.decoder == Decoder::Gnu) {
        const std::uint32_t found = GnuTest(decoded);
        if (found == 0) return DM_ERR_UNKNOWN;
        if (field == 0) {
            scheme = DM_SCHEME_GNU;
        } else {
            // A name found by "__" alone may be requested as either of the two schemes, one with
            // "$" or "." only as the lower. Without a request the lower is used for both.
            if (field < DM_SCHEME_GNU || field > found) return DM_ERR_EXCLUDED;
            scheme = field;
        }
    }
    if (marked.decoder != Decoder::Gnu && field != 0 && field != scheme) return DM_ERR_EXCLUDED;

    CallState state(rest, options);
    state.result = scheme;
    state.pos = marked.start;
    NameText text;
    try {
        // The state holds the name with its suffix. The cut hides it, and the positions in marked
        // stay valid because decoded is a prefix of the same text.
        if (suffixCut != std::string_view::npos) state.Cut(suffixCut);
        switch (marked.decoder) {
            case Decoder::Watcom:
                text = DecodeWatcomName(state);
                break;
            case Decoder::Microsoft:
                text = DecodeMicrosoftName(state);
                break;
            case Decoder::Stdcall:
                text = DecodeStdcall(state, marked.stdcallAt, marked.stdcallCount);
                break;
            case Decoder::Borland:
                text = DecodeBorlandName(state);
                break;
            case Decoder::Gnu:
                text = DecodeGnuName(state);
                break;
        }
        if (text.Empty()) return DM_ERR_SYNTAX;
        const bool consumed = state.AtEnd();
        // Leftover input is an error unless only the name was wanted or a decoder set 0x00800000
        // for an incomplete name.
        if (!consumed && !(options & DM_OPT_NAME_ONLY) && !(state.result & 0x00800000)) return DM_ERR_TRAILING;
        // A null buffer still gets a full decode, so the caller learns the result word or the
        // error without any text.
        if (out == nullptr) return static_cast<std::int32_t>(state.result);
        if (dllimport && !(options & (DM_OPT_NO_DLLIMPORT | DM_OPT_NAME_ONLY)))
            CallState::Prefix(text, "__declspec(dllimport) ");
        // Added after the dllimport text so that "j_" stands outermost. When both jump options are
        // set, it returns only if the whole input was consumed.
        if (jump && (consumed || (options & (DM_OPT_STRIP_JUMP_PREFIX | DM_OPT_KEEP_JUMP_PREFIX)) !=
                                     (DM_OPT_STRIP_JUMP_PREFIX | DM_OPT_KEEP_JUMP_PREFIX)))
            CallState::Prefix(text, "j_");
        const std::int32_t copied = CopyOut(text, out, out_size);
        return copied < 0 ? copied : static_cast<std::int32_t>(state.result);
    } catch (const CallFailure& failure) {
        // Only -3 and -4 reach the caller as they are; other codes, such as the -1 for too many
        // pieces, become the internal error.
        return failure.code == -3 || failure.code == -4 ? failure.code : DM_ERR_INTERNAL;
    } catch (const std::bad_alloc&) {
        return DM_ERR_INTERNAL;
    }
}
