#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards.
#include <cstddef>
#include <filesystem>
#include <string>

namespace Test {

// A new empty temporary folder (removed by the caller).
std::string MakeTempFolder(const char* prefix);

// The whole content of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

class CTempFolder {
public:
    // "<$TMPDIR or /tmp>/<prefix>-XXXXXX"; raises when it cannot be made.
    explicit CTempFolder(const char* prefix = "torvel-test");
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return (m_Path / name).string(); }
    std::string operator/(const std::string& name) const { return File(name); }
    // Regular files directly inside.
    std::size_t Files() const;

private:
    std::filesystem::path m_Path;
};

}  // namespace Test
