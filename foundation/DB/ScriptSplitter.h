#pragma once
// Splits a schema script into statements. A statement ends at the current terminator (';' at
// first); "SET TERM x <terminator>" changes it and is not a statement. The terminator is only
// looked for outside quoted text and comments.
#include <functional>
#include <string>

namespace DB {

class CScriptSplitter {
public:
    // Called with each statement, its terminator already replaced by ';', and whether it was
    // ended by ';' (false: a changed terminator, a PSQL body whose ":name" are variables).
    // Returning false stops the split.
    using TStatementFn = std::function<bool(const std::string& statement, bool endedBySemicolon)>;

    // Returns false when fn stopped it. Text after the last terminator is dropped.
    bool Split(const std::string& script, const TStatementFn& fn);

    // When chunk (ending in the current terminator) is a terminator change, sets the new
    // terminator and returns true.
    bool CheckSetTerm(const std::string& chunk);

    char Terminator() const { return m_Terminator; }
    void SetTerminator(char t) { m_Terminator = t; }

private:
    char m_Terminator = ';';
};

}  // namespace DB
