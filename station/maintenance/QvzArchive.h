#pragma once
// Unpacking of zipped device files (extension qvz) for the import dialog. Entries go into a
// private folder of the run (made 0700 by mkdtemp) under names of our own, so an entry name
// such as "../x" or "/etc/x" never leaves it; an entry larger than MaxEntryBytes (far above any
// device file) is skipped and logged, whatever size its header claims.
#include <cstdint>
#include <list>
#include <string>

namespace Alg {

class CPrivateFolder {
public:
    // A new folder "<temp>/<prefix>XXXXXX"; raises System::Exception when it cannot be made.
    explicit CPrivateFolder(const std::string& prefix);
    // Removes the folder with what is left in it (errors are logged).
    ~CPrivateFolder();
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

class CQvzArchive {
public:
    static constexpr std::uint64_t MaxEntryBytes = 64ull * 1024 * 1024;

    // True when the path's extension, upper-cased, is ".QVZ".
    static bool IsQvz(const std::string& path);
    // zipped: the file opened as a ZIP archive. The unpacked files in archive order; entries
    // that cannot be extracted (or are too large) are skipped; when no file can be created in
    // the folder, the rest of the archive is skipped.
    static std::list<std::string> Unpack(const std::string& path, const std::string& folder, bool& zipped,
                                         std::uint64_t maxEntryBytes = MaxEntryBytes);
    // The name an entry gets in the folder: its index and the safe characters of its last part.
    static std::string SafeName(int index, const std::string& entryName);
};

// The folder scan's test: extension, upper-cased, ".TVK" or ".QVZ".
bool IsScannedDataFile(const std::string& name);

}  // namespace Alg
