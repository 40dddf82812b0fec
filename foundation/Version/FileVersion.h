#pragma once
// Version::CFileVersion: the version texts a program shows and reports: the version resource of
// a module file (see VersionResource.h) and the program's own release strings, which always
// come from the process's executable. Nothing is raised: what is missing reads as an empty
// text or -1.
#include <string>

namespace Version {

class CFileVersion {
public:
    // fileName: the module whose version resource is read; empty means the executable.
    explicit CFileVersion(const std::string& fileName = std::string());

    // The value of key in the version resource; empty when there is none.
    std::string StringValue(const std::string& key) const;
    std::string ModuleVersion() const;   // "FileVersion"
    std::string LegalCopyright() const;  // "LegalCopyright"

    std::string ReleaseVersion() const;  // release string 101, else ModuleVersion()
    std::string FileVersion() const;     // the version shown to users
    int ReqDBVersion() const;            // release string 102; -1 when missing, 0 when no number
    std::string Copyright() const;       // release string 103, else LegalCopyright()
    int BuildNumber() const;             // release string 104; -1 when missing, 0 when no number

    const std::string& FileName() const { return m_FileName; }

private:
    std::string m_FileName;
};

}  // namespace Version
