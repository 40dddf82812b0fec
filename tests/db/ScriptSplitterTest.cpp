/*
 * Checks how a script is cut into statements and handed to a callback one by one. The cases cover
 * terminators inside quotes and comments, and SET TERM commands, which change the terminator and
 * are not passed on themselves. Two further tests cover stopping early and the terminator kept by
 * a splitter between calls.
 */
#include "foundation/DB/ScriptSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct SSplitCase {
    const char* name;
    std::string script;
    std::vector<std::pair<std::string, bool>> statements;  // text, ended by ';'
};

// Uses a new splitter per call, because a terminator changed by one case would carry over to the
// next. The callback always agrees to go on, so Split() must return true.
std::vector<std::pair<std::string, bool>> SplitAll(const std::string& script) {
    DB::CScriptSplitter splitter;
    std::vector<std::pair<std::string, bool>> out;
    EXPECT_TRUE(splitter.Split(script, [&](const std::string& s, bool semi) {
        out.emplace_back(s, semi);
        return true;
    }));
    return out;
}

void PrintTo(const SSplitCase& c, std::ostream* os) { *os << c.name; }

class ScriptSplitterTest : public ::testing::TestWithParam<SSplitCase> {};

TEST_P(ScriptSplitterTest, SplitsIntoStatements) {
    EXPECT_EQ(SplitAll(GetParam().script), GetParam().statements);
}

// A passed statement ends in ';' whatever ended it in the script: "end^" arrives as "end;" with
// the flag false. Blanks and line breaks before a statement are kept, text after the last
// terminator is dropped.
const SSplitCase kSplitCases[] = {
    {"TwoStatementsAndTrailingTextDropped",
     "create table A (x int);\ninsert into A values (1);\nselect 1 from rdb$database",
     {{"create table A (x int);", true}, {"\ninsert into A values (1);", true}}},
    {"TerminatorInsideQuotedTextIsText",
     "insert into T values ('a;b', \"c;d\");",
     {{"insert into T values ('a;b', \"c;d\");", true}}},
    {"DoubledQuoteStaysInsideLiteral",
     "insert into T values ('it''s;here');",
     {{"insert into T values ('it''s;here');", true}}},
    {"TerminatorInsideCommentsIsText",
     "-- first; comment\ncreate table B (y int); /* a;b */ drop table B;",
     {{"-- first; comment\ncreate table B (y int);", true}, {" /* a;b */ drop table B;", true}}},
    {"ProcedureBodyBetweenTerminatorChanges",
     "SET TERM ^ ;\ncreate procedure P as declare x int; begin x = 1; end^\nSET TERM ; ^\ncommit;",
     {{"\ncreate procedure P as declare x int; begin x = 1; end;", false}, {"\ncommit;", true}}},
    {"LowerCaseSetTermWithComment",
     "set /* c */ term # ;\nexecute block as begin end#\nset term ;#",
     {{"\nexecute block as begin end;", false}}},
    {"UpdateOfTerminalColumnIsAStatement",
     "UPDATE Devices SET TERMINAL = 1;",
     {{"UPDATE Devices SET TERMINAL = 1;", true}}},
    {"SetTermWithoutNewTerminatorIsAStatement",
     "SET TERM;",
     {{"SET TERM;", true}}},
    {"BlankChunkIsNotSent",
     "create table C (z int);;\n",
     {{"create table C (z int);", true}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptSplitterTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptSplitter, StopsWhenTheCallbackSaysSo) {
    DB::CScriptSplitter splitter;
    int calls = 0;
    // The callback refuses at its second call, so "c;" is never passed and Split() returns false.
    EXPECT_FALSE(splitter.Split("a;b;c;", [&](const std::string&, bool) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(ScriptSplitter, TerminatorCarriesOverToTheNextScript) {
    DB::CScriptSplitter splitter;
    EXPECT_TRUE(splitter.Split("SET TERM ^ ;", [](const std::string&, bool) { return true; }));
    std::vector<std::string> got;
    // With '^' still in force the inner ';' is plain text, so one statement arrives, not two.
    EXPECT_TRUE(splitter.Split("a; b^", [&](const std::string& s, bool) {
        got.push_back(s);
        return true;
    }));
    EXPECT_EQ(got, std::vector<std::string>{"a; b;"});
}

}  // namespace
