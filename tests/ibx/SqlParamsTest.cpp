/*
 * Runs a table of SQL texts through Ibx::RewriteParams, which turns :Name markers into ? and
 * returns the names in order of appearance. Each row becomes a test of its own and no database is
 * needed.
 */
#include <gtest/gtest.h>

#include "platform/ibx/SqlParams.h"

namespace {

// The name field becomes part of the test name, so it must be unique and hold just letters, digits
// and underscores.
struct TCase {
    const char* name;
    std::string sql;
    std::string text;
    std::vector<std::string> names;
};

// googletest finds this by argument type, so it must stay in the namespace of TCase; failures then
// show the case name and not raw bytes.
void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.name;
}

// Names keep their spelling and are listed once per occurrence: ":Car" and ":car" give two
// entries. Colons inside literals, quoted identifiers and comments are left alone, and an unclosed
// one runs to the end of the text. In Q'!it's :X!' the inner quote ends nothing, since just !'
// closes it. A double colon, a lone colon and a Cyrillic name are no parameters, and a ? already
// present stays without adding a name.
const TCase kCases[] = {
    {"plain", "select * from T where A = :A and B=:B", "select * from T where A = ? and B=?", {"A", "B"}},
    {"repeated_any_case", "where A = :Car or B = :car", "where A = ? or B = ?", {"Car", "car"}},
    {"name_chars", ":Car_Id + :x$1 + :9a", "? + ? + ?", {"Car_Id", "x$1", "9a"}},
    {"adjacent", ":A:B", "??", {"A", "B"}},
    {"at_both_ends", ":First||:Last", "?||?", {"First", "Last"}},
    {"literal", "where A = ':X' and B = :Y", "where A = ':X' and B = ?", {"Y"}},
    {"doubled_quote_in_literal", "'it''s :X' || :Y", "'it''s :X' || ?", {"Y"}},
    {"colon_in_literal_then_param", "'10:30' || :T", "'10:30' || ?", {"T"}},
    {"unclosed_literal", "select 'abc :X", "select 'abc :X", {}},
    {"quoted_identifier", "select \":X\" from T where a = :P", "select \":X\" from T where a = ?", {"P"}},
    {"doubled_quote_in_identifier", "select \"a\"\":X\" , :P", "select \"a\"\":X\" , ?", {"P"}},
    {"line_comment", "select 1 -- :X\n, :Y", "select 1 -- :X\n, ?", {"Y"}},
    {"line_comment_at_end", "select :A -- :X", "select ? -- :X", {"A"}},
    {"block_comment", "/* :X\n :Z */ :Y", "/* :X\n :Z */ ?", {"Y"}},
    {"unclosed_block_comment", "select 1 /* :X", "select 1 /* :X", {}},
    {"q_literal", "q'{a :X '}' || :Y", "q'{a :X '}' || ?", {"Y"}},
    {"q_literal_same_delimiter", "Q'!it's :X!' || :Y", "Q'!it's :X!' || ?", {"Y"}},
    {"word_ending_in_q", "select seq||':X' from T", "select seq||':X' from T", {}},
    {"double_colon", "select a::int, :B", "select a::int, ?", {"B"}},
    {"lonely_colon", "select a : b, :C", "select a : b, ?", {"C"}},
    {"cyrillic_literal", "'Ошибка :X' || :Имя || :Y", "'Ошибка :X' || :Имя || ?", {"Y"}},
    {"question_mark_kept", "select ? , :A", "select ? , ?", {"A"}},
};

class RewriteParamsTest : public ::testing::TestWithParam<TCase> {};

TEST_P(RewriteParamsTest, Rewrites) {
    const TCase& c = GetParam();
    const Ibx::TParsedSQL r = Ibx::RewriteParams(c.sql);
    EXPECT_EQ(r.Text, c.text);
    // Compared apart from the text, which would look the same if names were lost or swapped.
    EXPECT_EQ(r.Names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Table, RewriteParamsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
