// The printouts of every report module, as the modules' tests saved them into
// <build>/report-pdfs, read back the way a person reads paper: numbers with no more decimals than
// their columns allow and the user's decimal comma, no text below 6 pt, and axis titles on every
// page that carries a chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::filesystem::path Folder() {
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    return std::filesystem::path(binary ? binary : ".") / "report-pdfs";
}

struct CModule {
    const char* Name;
    int Decimals;  // the most decimals any of its number columns prints
    bool Charts;   // has pages of charts
    // Words of headers that need their column's whole width, blank-separated: they print
    // whole, never cut in two.
    const char* Whole = "";
};

// Distances to the metre (501-503) or to a tenth of a kilometre, litres to a tenth, speeds and
// counts whole.
const CModule kModules[] = {
    {"ShiftStatsReport", 3, false},  {"FleetSummaryReport", 3, false},
    {"PaceWatch", 3, true},          {"Graphics", 1, true},
    {"ActionJournal", 0, false},     {"Leadings", 1, true},
    {"TankerFills", 1, false},       {"WaybillReport", 1, false},
    {"RosterPrintReport", 1, false}, {"HaltRoster", 1, false, "Длительность, час:мин"},
    {"TripCountReport", 0, false},
};

// A number with a decimal part: digits, one separator, digits, standing alone (dates, times and
// version numbers have more than one separator and are no such number).
struct CDecimal {
    std::string Text;
    char Separator;
    size_t Decimals;
};

// A chart's time axis prints each label as the date over the time ("01.12" over "06:00"): a
// line of day.month labels right above a line of times is dates, not decimals.
std::string WithoutDateAxes(const std::string& text) {
    static const std::regex dates(R"(\s*([0-3][0-9]\.[01][0-9]\s*)+)");
    static const std::regex times(R"(\s*([0-2][0-9]:[0-5][0-9]\s*)+)");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool dateAxis = i + 1 < lines.size() && std::regex_match(lines[i], dates) &&
                              std::regex_match(lines[i + 1], times);
        if (!dateAxis) kept += lines[i] + "\n";
    }
    return kept;
}

std::vector<CDecimal> Decimals(const std::string& all) {
    const std::string text = WithoutDateAxes(all);
    std::vector<CDecimal> found;
    static const std::regex token("[0-9][0-9.,]*[0-9]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it) {
        const std::string t = it->str();
        const size_t at = t.find_first_of(".,");
        if (at == std::string::npos || t.find_first_of(".,", at + 1) != std::string::npos) continue;
        // Part of a longer dotted run ("1.2.3" split by a letter) or a list "1, 2": not a number.
        const size_t end = it->position() + t.size();
        if (end < text.size() && (text[end] == '.' || text[end] == ',') && end + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[end + 1])))
            continue;
        found.push_back({t, t[at], t.size() - at - 1});
    }
    return found;
}

struct CWord {
    int Page;
    double Height;  // pt: the extent of the box across the line of text
    std::string Text;
};

// pdftotext -bbox: every word with its page and its height. A box says nothing of rotation: a
// word written upwards (a vertical axis title) is taller than wide. Across its line a word
// spans the smaller side of its box, a single letter the larger (no glyph is wider than its
// line is high).
double Height(double dx, double dy, const std::string& text) {
    const bool oneLetter = !text.empty() && text.size() <= 4 &&
                           (text.size() == 1 || (static_cast<unsigned char>(text[0]) >= 0xC0 &&
                                                 text.size() == (static_cast<unsigned char>(text[0]) >= 0xE0 ? 3u : 2u)));
    return oneLetter ? std::max(dx, dy) : std::min(dx, dy);
}

// pdftotext -bbox: every word with its page and height.
std::vector<CWord> Words(const std::string& file) {
    const std::string html = Shell("pdftotext -bbox '" + file + "' - 2>/dev/null");
    std::vector<CWord> words;
    static const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    int page = 0;
    size_t pos = 0;
    for (;;) {
        const size_t nextPage = html.find("<page ", pos);
        const size_t nextWord = html.find("<word ", pos);
        if (nextWord == std::string::npos) break;
        if (nextPage != std::string::npos && nextPage < nextWord) {
            ++page;
            pos = nextPage + 6;
            continue;
        }
        const size_t close = html.find("</word>", nextWord);
        if (close == std::string::npos) break;
        std::smatch m;
        const std::string one = html.substr(nextWord, close + 7 - nextWord);
        if (std::regex_match(one, m, word))
            words.push_back({page, Height(std::stod(m[3]) - std::stod(m[1]), std::stod(m[4]) - std::stod(m[2]), m[5]),
                             m[5]});
        pos = close + 7;
    }
    return words;
}

class ReportPdfs : public ::testing::TestWithParam<CModule> {};

TEST_P(ReportPdfs, PrintsLegibleNumbersAndCharts) {
    const CModule& module = GetParam();
    const std::string file = (Folder() / (std::string(module.Name) + ".pdf")).string();
    ASSERT_TRUE(std::filesystem::exists(file)) << file << ": the module's test saves its printout there";
    const std::string text = Shell("pdftotext -layout '" + file + "' - 2>/dev/null");
    ASSERT_FALSE(text.empty()) << file;

    // Every printout is made on a Russian desktop: a decimal part follows the comma.
    std::vector<std::string> points;
    for (const CDecimal& d : Decimals(text)) {
        if (d.Separator != ',') points.push_back(d.Text);
        EXPECT_LE(d.Decimals, static_cast<size_t>(module.Decimals)) << module.Name << ": \"" << d.Text << "\"";
    }
    EXPECT_TRUE(points.empty()) << module.Name << " prints decimal points (" << points.size() << ", first \""
                                << (points.empty() ? "" : points.front()) << "\"):\n"
                                << text;

    const std::vector<CWord> words = Words(file);
    ASSERT_FALSE(words.empty()) << file;
    for (const CWord& w : words)
        EXPECT_GE(w.Height, 6.0) << module.Name << " page " << w.Page << ": \"" << w.Text << "\" is " << w.Height
                                 << " pt high";

    std::set<std::string> printed;
    for (const CWord& w : words) printed.insert(w.Text);
    std::istringstream whole(module.Whole);
    for (std::string word; whole >> word;)
        EXPECT_TRUE(printed.count(word)) << module.Name << ": \"" << word << "\" is not printed whole";

    // A page with a chart carries its title ("График ..."), the time or moto-hour axis title and
    // the value axis title.
    int pages = 0, chartPages = 0;
    for (const CWord& w : words) pages = std::max(pages, w.Page);
    for (int page = 1; page <= pages; ++page) {
        std::set<std::string> onPage;
        for (const CWord& w : words)
            if (w.Page == page) onPage.insert(w.Text);
        if (!onPage.count("График")) continue;
        ++chartPages;
        EXPECT_TRUE(onPage.count("Время") || onPage.count("Моточасы")) << module.Name << " page " << page;
        EXPECT_TRUE(onPage.count("Объем") || onPage.count("Скорость,") || onPage.count("Уровень"))
            << module.Name << " page " << page;
    }
    if (module.Charts) { EXPECT_GT(chartPages, 0) << module.Name; }
}

INSTANTIATE_TEST_SUITE_P(Modules, ReportPdfs, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.Name); });

// One program, one decimal separator: every printout uses the same.
TEST(ReportPdfsTogether, UseOneDecimalSeparator) {
    std::set<char> separators;
    std::string where;
    for (const CModule& module : kModules) {
        const std::string file = (Folder() / (std::string(module.Name) + ".pdf")).string();
        for (const CDecimal& d : Decimals(Shell("pdftotext -layout '" + file + "' - 2>/dev/null"))) {
            if (separators.insert(d.Separator).second) where += std::string(module.Name) + ": " + d.Text + "\n";
        }
    }
    EXPECT_LE(separators.size(), 1u) << where;
}

}  // namespace
