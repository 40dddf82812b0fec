#pragma once
// Reading a PDF back the way a person would see it: poppler's pdftotext and pdfinfo.
#include <cstdio>
#include <string>

namespace Test {

inline std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline std::string PdfText(const std::string& file) {
    return RunCommand("pdftotext -layout '" + file + "' - 2>&1");
}

inline int PdfPages(const std::string& file) {
    const std::string info = RunCommand("pdfinfo '" + file + "' 2>&1");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

}  // namespace Test

#include "foundation/reportengine/Report.h"

#include <cstdlib>
#include <filesystem>

namespace Test {

// The printout of a report module as the tests leave it for the check over every report's
// pages: <build>/report-pdfs/<module>.pdf. Returns the file, empty when it could not be written.
inline std::string SaveReportPdf(const TfrReport& report, const std::string& module) {
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "report-pdfs";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string file = (folder / (module + ".pdf")).string();
    return report.Export(file, TfrExportFormat::Pdf) ? file : std::string();
}

}  // namespace Test
