/*
 * Scans the SQL text once from left to right, copying it out and putting a question mark in place
 * of each named parameter while recording the name. Each pass consumes a whole literal, comment,
 * parameter or word, so a colon inside a literal or comment is never examined. For example, "a =
 * :X or b = :X" gives "a = ? or b = ?" with the names X and X.
 */
#include "platform/ibx/SqlParams.h"

namespace Ibx {

namespace {

// Bytes outside ASCII do not count, so a colon before a Cyrillic letter is no parameter.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// A bracket closes with its counterpart, any other delimiter with itself: q'!it's!' ends at the
// second exclamation mark, because only there does a quote follow it.
char ClosingQuote(char open) {
    switch (open) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '{':
            return '}';
        case '<':
            return '>';
        default:
            return open;
    }
}

}  // namespace

TParsedSQL RewriteParams(const std::string& sql) {
    TParsedSQL out;
    out.Text.reserve(sql.size());
    const size_t n = sql.size();
    size_t i = 0;
    // Moves i to end, so end must lie beyond i or the scan would stand still.
    auto copyTo = [&](size_t end) {
        out.Text.append(sql, i, end - i);
        i = end;
    };
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // '...' or "...", a doubled quote stays inside; an unclosed one runs to the end.
            size_t j = i + 1;
            // In 'it''s' the second quote is followed by another, so both are stepped over; the
            // last one has no twin and ends the literal.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyTo(j < n ? j + 1 : n);
        } else if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' && (i == 0 || !IsNameChar(sql[i - 1]))) {
            // q'<delim>...<delim>' literal: nothing inside is special.
            const char close = ClosingQuote(sql[i + 2]);
            size_t j = i + 3;
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == '\'')) ++j;
            copyTo(j + 1 < n ? j + 2 : n);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const size_t eol = sql.find('\n', i);
            copyTo(eol == std::string::npos ? n : eol);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t close = sql.find("*/", i + 2);
            copyTo(close == std::string::npos ? n : close + 2);
        } else if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
            // Neither colon of "::" gets here: the first has no name character after it, the
            // second has a colon before it.
            size_t j = i + 1;
            while (j < n && IsNameChar(sql[j])) ++j;
            out.Names.push_back(sql.substr(i + 1, j - i - 1));
            out.Text += '?';
            i = j;
        } else if (IsNameChar(c)) {
            // A whole word at once, so the q of "seq'..." is never taken for a q-literal.
            size_t j = i + 1;
            while (j < n && IsNameChar(sql[j])) ++j;
            copyTo(j);
        } else {
            out.Text += c;
            ++i;
        }
    }
    return out;
}

}  // namespace Ibx
