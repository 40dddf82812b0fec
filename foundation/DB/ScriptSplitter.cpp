/*
 * Cuts a script into statements in one pass, collecting characters in a chunk that is closed at
 * each terminator outside quotes and comments. A closed chunk is first tried as a terminator
 * change; if it is none and holds real text, the callback gets it. The terminator is a member, so
 * a change lasts into later chunks and later calls of Split.
 */
#include "foundation/DB/ScriptSplitter.h"

#include <cctype>

namespace DB {

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Skips blanks and comments from pos; returns the first position of real text.
size_t SkipBlanksAndComments(const std::string& s, size_t pos) {
    while (pos < s.size()) {
        if (IsBlank(s[pos])) {
            ++pos;
        } else if (s.compare(pos, 2, "--") == 0) {
            const auto eol = s.find('\n', pos);
            pos = eol == std::string::npos ? s.size() : eol + 1;
        } else if (s.compare(pos, 2, "/*") == 0) {
            const auto end = s.find("*/", pos + 2);
            // A comment left open swallows the rest of the text, so the result is s.size().
            pos = end == std::string::npos ? s.size() : end + 2;
        } else {
            break;
        }
    }
    return pos;
}

// The word must be given in upper case, as only the script's letters are raised. The character
// after it must not continue an identifier: "SET" matches in "set term" but not in "SETTLE".
bool MatchWord(const std::string& s, size_t pos, const char* word) {
    size_t i = 0;
    for (; word[i]; ++i) {
        if (pos + i >= s.size() || std::toupper(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
    }
    const size_t after = pos + i;
    return after >= s.size() || !(std::isalnum(static_cast<unsigned char>(s[after])) || s[after] == '_' || s[after] == '$');
}

}  // namespace

bool CScriptSplitter::CheckSetTerm(const std::string& chunk) {
    // On an empty chunk, size() - 1 below would wrap round.
    if (chunk.empty()) return false;
    // The chunk without its terminator.
    const std::string body = chunk.substr(0, chunk.size() - 1);
    size_t pos = SkipBlanksAndComments(body, 0);
    if (!MatchWord(body, pos, "SET")) return false;
    pos += 3;
    const size_t afterSet = pos;
    pos = SkipBlanksAndComments(body, pos);
    if (pos == afterSet || !MatchWord(body, pos, "TERM")) return false;
    pos += 4;
    const size_t afterTerm = pos;
    pos = SkipBlanksAndComments(body, pos);
    // A blank or comment must part TERM from the new terminator. "SET TERM ^ ;" leaves the body
    // "SET TERM ^ ", where pos is now 9, the '^'.
    if (pos == afterTerm || pos >= body.size()) return false;
    const char newTerm = body[pos];
    // Nothing but blanks may follow the new terminator.
    if (SkipBlanksAndComments(body, pos + 1) != body.size()) return false;
    // Set only after every test has passed, so a refused chunk leaves the old terminator in force.
    m_Terminator = newTerm;
    return true;
}

bool CScriptSplitter::Split(const std::string& script, const TStatementFn& fn) {
    enum class EState { Text, Quote, DoubleQuote, LineComment, BlockComment };
    EState state = EState::Text;
    std::string chunk;
    for (size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        chunk += c;
        switch (state) {
        case EState::Quote:
            if (c == '\'') state = EState::Text;  // a doubled quote re-enters at once
            continue;
        case EState::DoubleQuote:
            if (c == '"') state = EState::Text;
            continue;
        case EState::LineComment:
            if (c == '\n') state = EState::Text;
            continue;
        case EState::BlockComment:
            if (c == '/' && chunk.size() >= 2 && chunk[chunk.size() - 2] == '*') state = EState::Text;
            continue;
        case EState::Text:
            break;
        }
        if (c == '\'') { state = EState::Quote; continue; }
        if (c == '"') { state = EState::DoubleQuote; continue; }
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') { state = EState::LineComment; continue; }
        if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            chunk += script[++i];
            state = EState::BlockComment;
            continue;
        }
        if (c != m_Terminator) continue;
        if (CheckSetTerm(chunk)) {
            chunk.clear();
            continue;
        }
        // Read before the next line overwrites the terminator. Under '^', a ';' inside a body is
        // plain text and the closing '^' gives false here.
        const bool bySemicolon = chunk.back() == ';';
        chunk.back() = ';';
        // A chunk of blanks and comments only has nothing for the server.
        if (SkipBlanksAndComments(chunk, 0) < chunk.size() - 1) {
            if (!fn(chunk, bySemicolon)) return false;
        }
        chunk.clear();
    }
    return true;
}

}  // namespace DB
