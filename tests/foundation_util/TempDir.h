/*
 * Gives a test its own folder for as long as a CTempDir lives, with helpers for whole files.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CTempDir {
public:
    CTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvel-util-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so the path is taken from pattern
        // afterwards and stays empty on failure.
        if (::mkdtemp(pattern.data())) m_Path = pattern;
    }
    ~CTempDir() {
        // The error_code overload reports a failed removal without throwing from the destructor.
        std::error_code ec;
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ec);
    }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
