// The two tests on a tracker's identifier that the import uses.
#include "calccore/import/DomainAdditions.h"

#include <gtest/gtest.h>

namespace {

TEST(IdentifierPrefix, Table) {
    struct Row {
        const char* Identifier;
        bool DayFolder;
        bool CoordinatesOnly;
    } rows[] = {
        {"20", false, false},  // two characters are too short for both
        {"203", true, true},   {"301", true, false},  {"101", true, false},
        {"010", false, false}, {"401", false, false}, {"2", false, false},
        {"", false, false},    {"20ABC", true, true}, {" 203", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Torvel::HasDayFolderPrefix(row.Identifier), row.DayFolder) << '"' << row.Identifier << '"';
        EXPECT_EQ(Torvel::HasCoordinatesOnlyPrefix(row.Identifier), row.CoordinatesOnly)
            << '"' << row.Identifier << '"';
    }
}

}  // namespace
