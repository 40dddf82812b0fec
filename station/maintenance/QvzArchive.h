#pragma once
// Unpacking of zipped device files (extension qvz) for the import dialog. Entries go into a
// private folder of the run (made 0700 by mkdtemp) under names of our own, so an entry name
// such as "../x" or "/etc/x" never leaves it; an entry larger than MaxEntryBytes (far above any
// device file) is skipped and logged, whatever size its header claims.
//
// An archive is a file handed in by a user: a few kilobytes may claim or hold gigabytes (many
// directory records over one deflated body, or sizes that lie). A run therefore bounds the
// entries of an archive, the bytes unpacked from one archive and from all archives of the run,
// refuses entries whose data overlap, asks for the free space before it writes, and can be
// stopped between two blocks of output. A refused archive unpacks nothing, is left where it is
// and a copy goes to the quarantine with its reason.
#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace DeviceFiles {
class IQuarantine;
}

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

struct CUnpackLimits {
    std::uint64_t MaxEntryBytes = 64ull << 20;     // one entry (larger ones are skipped)
    std::uint64_t MaxArchiveBytes = 256ull << 20;  // all entries of one archive
    std::uint64_t MaxRunBytes = 1ull << 30;        // all archives of one run
    int MaxEntries = 1024;                         // directory records of one archive
    std::uint64_t FreeReserve = 64ull << 20;       // left free on the folder's disk
};

// What became of one archive.
struct CUnpackResult {
    bool Zipped = false;   // the file opened as a ZIP archive
    bool Refused = false;  // hostile or too large: nothing of it is imported
    bool Stopped = false;  // the stop callback asked to end
    std::string Reason;    // why it was refused (Russian, shown to the user)
    std::list<std::string> Files;  // the unpacked files in archive order
};

// The unpacking of one import run into one folder. Not thread-safe; one per run.
class CUnpackRun {
public:
    // `stop` is polled between blocks of output (null: never stops); `quarantine` keeps refused
    // archives (null: the default quarantine folder). The quarantine is not owned.
    CUnpackRun(std::string folder, CUnpackLimits limits = {}, std::function<bool()> stop = {},
               DeviceFiles::IQuarantine* quarantine = nullptr);

    // Not a qvz file or not a ZIP archive: Zipped false, the file is imported as it is. A refused
    // or stopped archive leaves no file of its own in the folder.
    CUnpackResult Unpack(const std::string& path);
    // Bytes written into the folder by this run so far (refused and skipped entries included).
    std::uint64_t Written() const { return m_Written; }

private:
    void Refuse(const std::string& path, CUnpackResult& result, const std::string& reason);

    std::string m_Folder;
    CUnpackLimits m_Limits;
    std::function<bool()> m_Stop;
    DeviceFiles::IQuarantine* m_Quarantine;
    std::uint64_t m_Written = 0;
    int m_Archives = 0;
};

class CQvzArchive {
public:
    static constexpr std::uint64_t MaxEntryBytes = CUnpackLimits{}.MaxEntryBytes;

    // True when the path's extension, upper-cased, is ".QVZ".
    static bool IsQvz(const std::string& path);
    // One archive with the default limits of a run (and the given entry bound). zipped: the file
    // opened as a ZIP archive. The unpacked files in archive order; entries that cannot be
    // extracted (or are too large) are skipped; when no file can be created in the folder, the
    // rest of the archive is skipped; a refused archive gives none.
    static std::list<std::string> Unpack(const std::string& path, const std::string& folder, bool& zipped,
                                         std::uint64_t maxEntryBytes = MaxEntryBytes);
    // The name an entry gets in the folder: its index and the safe characters of its last part.
    static std::string SafeName(int index, const std::string& entryName);
};

// The folder scan's test: extension, upper-cased, ".TVK" or ".QVZ".
bool IsScannedDataFile(const std::string& name);

}  // namespace Alg
