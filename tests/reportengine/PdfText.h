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
