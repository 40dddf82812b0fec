#pragma once
// Headless LibreOffice as the tests run it: one run converting many files (starting it is slow),
// with a profile and home of its own in the caller's temporary folder and the Russian locale
// of the operator's desktop.
#include <string>
#include <vector>

namespace Test {

bool HasLibreOffice();

// Converts every file into outDir with one `soffice --convert-to target` run ("pdf", "xls",
// "fods", a CSV filter string); `home` is a folder of the caller's that takes the profile.
// Returns the converted files' names (outDir/<stem>.<extension of target>) in the given order;
// a failed run is a test failure.
std::vector<std::string> ConvertWithLibreOffice(const std::vector<std::string>& files, const std::string& target,
                                                const std::string& outDir, const std::string& home);

}  // namespace Test
