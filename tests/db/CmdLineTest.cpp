/*
 * Checks how a switch is looked up in a list of command-line arguments and how its value is taken
 * out, one table row per named test, and that the process's own arguments come without the
 * program.
 */
#include "foundation/Helper/CmdLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SSwitchCase {
    const char* name;
    std::vector<std::string> args;
    const char* sw;
    bool found;
    std::string value;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// its bytes.
void PrintTo(const SSwitchCase& c, std::ostream* os) { *os << c.name; }

class CmdLineTest : public ::testing::TestWithParam<SSwitchCase> {};

TEST_P(CmdLineTest, FindsWholeArgumentSwitches) {
    const auto& c = GetParam();
    // A marker: a miss leaves it alone, which tells it from a switch found with an empty value.
    std::string value = "untouched";
    EXPECT_EQ(Helper::CmdLineSwitchValue(c.sw, &value, c.args), c.found);
    EXPECT_EQ(value, c.value);
}

// The value is the rest of the matching argument or, when nothing is left, the next argument:
// "-ifile.rpl" and "-i", "file.rpl" both give "file.rpl".
const SSwitchCase kSwitchCases[] = {
    {"ValueInNextArgument", {"-i", "file.rpl"}, "-i", true, "file.rpl"},
    {"ValueInSameArgument", {"-ifile.rpl"}, "-i", true, "file.rpl"},
    {"SwitchInsideAnotherArgumentIsNoSwitch", {"x-auto"}, "-auto", false, "untouched"},
    {"SwitchInsideAFileNameIsNoSwitch", {"-u", "my-auto.rpl"}, "-auto", false, "untouched"},
    {"LastArgumentGivesEmptyValue", {"a", "-auto"}, "-auto", true, ""},
    {"FirstOfTwoWins", {"-Dir:/a", "-Dir:/b"}, "-Dir:", true, "/a"},
    {"CaseSensitive", {"-AUTO"}, "-auto", false, "untouched"},
    {"TrailingCarriageReturnDropped", {"-Dir:/maps\r"}, "-Dir:", true, "/maps"},
    {"NoArguments", {}, "-auto", false, "untouched"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CmdLineTest, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CmdLine, ProcessArgumentsLeaveOutTheProgram) {
    // The test runner is started without "-IgnoreServer".
    EXPECT_FALSE(Helper::HasCmdLineSwitch("-IgnoreServer", nullptr));
    for (const auto& a : Helper::ProcessArguments()) EXPECT_EQ(a.find("test_db"), std::string::npos) << a;
}

}  // namespace
