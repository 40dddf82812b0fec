#pragma once
// Decoder of the Gnu mangling scheme, called by Demangle with the cursor placed after the
// scheme's leading mark; returns one text and adds bits to the result word.
namespace Unmangler {
class CallState;
struct NameText;
NameText DecodeGnuName(CallState& state);
}  // namespace Unmangler
