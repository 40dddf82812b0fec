/*
 * Checks that values written through SQL parameters come back unchanged, or converted as expected,
 * from columns of different types. A table of cases pairs a column with one function that fills
 * the parameter and one that judges the field read back. The test walks that table twice,
 * inserting first and selecting after a reconnect, and the row's position in the table is the only
 * link between the two passes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "tests/ibx/IbxTestUtil.h"

using IbxTest::DateTimeOf;

namespace {

// One value written through a parameter and read back from its column.
struct TRoundTrip {
    const char* name;
    // Column of T under test; it is pasted into the SQL text, since a parameter can stand for a
    // value but not for an identifier.
    const char* column;
    std::function<void(TIBXSQLVAR&)> set;
    // Runs in the second pass, on the field fetched after the reconnect, so it shares nothing with
    // set but the stored row.
    std::function<void(const TIBXSQLVAR&)> check;
};

std::string AllBytes() {
    std::string s;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// The size is counted in bytes: in UTF-8 the sentence takes 80 (36 two-byte letters, 7 spaces, a
// full stop), so 2500 copies give 200000, more than a 16-bit length can hold.
std::string LongCyrillic() {
    std::string s;
    while (s.size() < 200000) s += "Съешь же ещё этих мягких французских булок. ";
    return s;
}

// The explicit length keeps both zero characters, the trailing one included; built from the bare
// literal the string would end at the first zero and hold just "a".
const std::string kZero("a\0b\0", 4);

// Order matters only in that both passes must see the same one. Some rows read back something
// other than what they wrote: 23:59:59.999 plus 0.0006 s is 59.9996 s, which rounds up to the next
// millisecond and carries through to the next year.
const TRoundTrip kCases[] = {
    {"null_text", "S", [](TIBXSQLVAR& p) { p.Clear(); },
     [](const TIBXSQLVAR& f) {
         EXPECT_TRUE(f.IsNull());
         EXPECT_EQ(f.AsString(), "");
     }},
    {"empty_text_is_not_null", "S", [](TIBXSQLVAR& p) { p.SetAsString(""); },
     [](const TIBXSQLVAR& f) {
         // The text alone can't tell this row from null_text, as both read back as ""; IsNull is
         // what separates them.
         EXPECT_FALSE(f.IsNull());
         EXPECT_EQ(f.AsString(), "");
     }},
    {"cyrillic", "S", [](TIBXSQLVAR& p) { p.SetAsString("Проверка ёЁ «текста»"); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), "Проверка ёЁ «текста»"); }},
    {"zero_character_in_varchar", "S", [](TIBXSQLVAR& p) { p.SetAsString(kZero); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), kZero); }},
    {"zero_character_in_text_blob", "B", [](TIBXSQLVAR& p) { p.SetAsString(kZero); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), kZero); }},
    {"char_loses_padding_only", "C", [](TIBXSQLVAR& p) { p.SetAsString(" ab"); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), " ab"); }},
    {"cyrillic_fills_char", "C", [](TIBXSQLVAR& p) { p.SetAsString("ЖЖЖЖЖЖЖЖЖЖ"); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), "ЖЖЖЖЖЖЖЖЖЖ"); }},
    {"timestamp_milliseconds", "TS", [](TIBXSQLVAR& p) { p.SetAsDateTime(DateTimeOf(2024, 2, 29, 23, 59, 59, 999)); },
     [](const TIBXSQLVAR& f) {
         EXPECT_EQ(f.AsString(), "2024-02-29 23:59:59.999");
         // The tolerance is in days: 1e-10 is about 9 microseconds, far below the millisecond
         // being checked.
         EXPECT_NEAR(f.AsDateTime(), DateTimeOf(2024, 2, 29, 23, 59, 59, 999), 1e-10);
     }},
    {"timestamp_rounds_to_millisecond", "TS",
     [](TIBXSQLVAR& p) { p.SetAsDateTime(DateTimeOf(2024, 12, 31, 23, 59, 59, 999) + 0.0006 / 86400); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), "2025-01-01 00:00:00.000"); }},
    {"timestamp_before_origin", "TS", [](TIBXSQLVAR& p) { p.SetAsDateTime(-1.25); },
     [](const TIBXSQLVAR& f) {
         // The fraction counts forward from midnight even for negative dates: -1 is 1899-12-29 and
         // .25 is 06:00. Plain subtraction from 1899-12-30 would give 18:00 on the 28th.
         EXPECT_EQ(f.AsString(), "1899-12-29 06:00:00.000");
         EXPECT_DOUBLE_EQ(f.AsDateTime(), -1.25);
     }},
    {"timestamp_from_text", "TS", [](TIBXSQLVAR& p) { p.SetAsString("2023-05-01 10:20:30.450"); },
     [](const TIBXSQLVAR& f) { EXPECT_NEAR(f.AsDateTime(), DateTimeOf(2023, 5, 1, 10, 20, 30, 450), 1e-10); }},
    {"date_drops_time", "D", [](TIBXSQLVAR& p) { p.SetAsDateTime(DateTimeOf(2020, 1, 2, 13)); },
     [](const TIBXSQLVAR& f) {
         EXPECT_EQ(f.AsString(), "2020-01-02");
         EXPECT_DOUBLE_EQ(f.AsDateTime(), DateTimeOf(2020, 1, 2));
     }},
    {"time_milliseconds", "TM", [](TIBXSQLVAR& p) { p.SetAsTime(DateTimeOf(2020, 1, 2, 7, 8, 9, 10)); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), "07:08:09.010"); }},
    {"text_blob_long_cyrillic", "B", [](TIBXSQLVAR& p) { p.SetAsString(LongCyrillic()); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), LongCyrillic()); }},
    {"binary_blob_all_bytes", "BIN", [](TIBXSQLVAR& p) { p.SetAsBlob(AllBytes()); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsBlob(), AllBytes()); }},
    {"null_blob", "BIN", [](TIBXSQLVAR& p) { p.Clear(); }, [](const TIBXSQLVAR& f) { EXPECT_TRUE(f.IsNull()); }},
    {"int64_max", "I64", [](TIBXSQLVAR& p) { p.SetAsInt64(std::numeric_limits<int64_t>::max()); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsInt64(), std::numeric_limits<int64_t>::max()); }},
    {"int64_min", "I64", [](TIBXSQLVAR& p) { p.SetAsInt64(std::numeric_limits<int64_t>::min()); },
     [](const TIBXSQLVAR& f) {
         EXPECT_EQ(f.AsInt64(), std::numeric_limits<int64_t>::min());
         // The magnitude 9223372036854775808 does not fit a signed 64-bit integer, so text made by
         // negating the value first would overflow.
         EXPECT_EQ(f.AsString(), "-9223372036854775808");
     }},
    {"integer_from_text", "I32", [](TIBXSQLVAR& p) { p.SetAsString("-42"); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsInteger(), -42); }},
    {"double_exact_bits", "DBL", [](TIBXSQLVAR& p) { p.SetAsDouble(0.1 + 0.2); },
     [](const TIBXSQLVAR& f) {
         // Exact comparison on purpose: the sum differs from 0.3 in its last bits, and the text
         // needs 17 significant digits to show it.
         EXPECT_EQ(f.AsDouble(), 0.1 + 0.2);
         EXPECT_EQ(f.AsString(), "0.30000000000000004");
     }},
    {"double_huge_negative", "DBL", [](TIBXSQLVAR& p) { p.SetAsDouble(-1.5e300); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsDouble(), -1.5e300); }},
    {"numeric_from_double", "N", [](TIBXSQLVAR& p) { p.SetAsDouble(1.23456); },
     [](const TIBXSQLVAR& f) {
         // Four decimals are kept, so 1.23456 is rounded to 1.2346, not cut to 1.2345.
         EXPECT_EQ(f.AsString(), "1.2346");
         EXPECT_DOUBLE_EQ(f.AsDouble(), 1.2346);
     }},
    {"numeric_negative_fraction", "N", [](TIBXSQLVAR& p) { p.SetAsString("-0.05"); },
     [](const TIBXSQLVAR& f) {
         // The whole part is zero and carries no sign, so the minus has to survive on the fraction
         // alone.
         EXPECT_EQ(f.AsString(), "-0.0500");
         EXPECT_EQ(f.AsInt64(), 0);
     }},
    {"numeric_rounds_half_away", "N", [](TIBXSQLVAR& p) { p.SetAsString("-2.5"); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsInt64(), -3); }},
    {"double_into_text", "S", [](TIBXSQLVAR& p) { p.SetAsDouble(-1.5); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), "-1.5"); }},
    {"timestamp_into_text", "S", [](TIBXSQLVAR& p) { p.SetAsDateTime(DateTimeOf(2024, 2, 29, 23, 59, 59, 999)); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), "2024-02-29 23:59:59.999"); }},
    {"integer_into_text", "S", [](TIBXSQLVAR& p) { p.SetAsInt64(-9000000000LL); },
     [](const TIBXSQLVAR& f) { EXPECT_EQ(f.AsString(), "-9000000000"); }},
    {"boolean", "BOOL", [](TIBXSQLVAR& p) { p.SetAsBoolean(true); },
     [](const TIBXSQLVAR& f) {
         EXPECT_TRUE(f.AsBoolean());
         EXPECT_EQ(f.AsString(), "TRUE");
     }},
};

// One database for all rows: every row is written in one transaction and read back through
// a new attachment, so nothing can come from a client-side cache.
TEST(ValueRoundTripTest, EveryRowReadsBackWhatWasWritten) {
    // Declared first so that it is destroyed last, after the transaction and the connection that
    // use it.
    IbxTest::CScratchDatabase scratch;
    auto db = scratch.Open();
    {
        TIBTransaction tr(db.get());
        tr.Params = IbxTest::kWrite;
        tr.StartTransaction();
        // IDs follow the table's order from 1; the second pass counts the same way to find each
        // row.
        int id = 0;
        for (const TRoundTrip& c : kCases) {
            SCOPED_TRACE(c.name);
            TIBSQL ins(&tr);
            ins.SetSQL(std::string("insert into T (ID, ") + c.column + ") values (:ID, :V)");
            ins.ParamByName("ID").SetAsInteger(++id);
            // The SQL spells this parameter :V, so the lookup must ignore case; the second pass
            // does the same with Val and val.
            c.set(ins.ParamByName("v"));
            ins.ExecQuery();
            EXPECT_EQ(ins.RowsAffected(), 1);
        }
        tr.Commit();
    }
    // The writing transaction was committed and its object destroyed with the block above, so
    // nothing still uses the connection when it closes.
    db->Close();
    db->Open();
    TIBTransaction tr(db.get());
    tr.Params = IbxTest::kRead;
    tr.StartTransaction();
    int id = 0;
    for (const TRoundTrip& c : kCases) {
        SCOPED_TRACE(c.name);
        TIBSQL sel(&tr);
        sel.SetSQL(std::string("select ") + c.column + " as Val from T where ID = :ID");
        sel.ParamByName("id").SetAsInteger(++id);
        sel.ExecQuery();
        // An assertion that stops the test, because without a fetched row the check below would
        // have no field to read.
        ASSERT_FALSE(sel.Eof());
        c.check(sel.FieldByName("val"));
        // ID picks out a single row, so stepping on must report the end.
        EXPECT_FALSE(sel.Next());
        EXPECT_TRUE(sel.Eof());
    }
}

}  // namespace
