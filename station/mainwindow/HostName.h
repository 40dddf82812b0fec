#pragma once
#include <string>

namespace Station {

// The computer's name for the journal: the canonical name of the host name's address lookup
// (possibly fully qualified); the plain host name when the lookup finds nothing; empty when
// the host name cannot be read.
std::string CanonicalHostName();

}  // namespace Station
