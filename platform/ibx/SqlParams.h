#pragma once
// Turning ":Name" parameters of an SQL text into the positional "?" that Firebird takes.
#include <string>
#include <vector>

namespace Ibx {

struct TParsedSQL {
    std::string Text;                // the text with each parameter replaced by "?"
    std::vector<std::string> Names;  // one entry per occurrence, in order, as written
};

// A parameter is a colon followed by a letter, digit, "_" or "$" and the further such
// characters. Skipped: '...' literals (with '' inside), q'<...>' literals, "..." identifiers,
// -- comments to the end of the line and /* */ comments. A colon followed by anything else
// (a blank, a second colon, a quote) stays as it is.
TParsedSQL RewriteParams(const std::string& sql);

}  // namespace Ibx
