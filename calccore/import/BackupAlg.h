#pragma once
// Alg::CBackupAlg: keeps the raw data files of an import batch, as copies in a folder tree
// (BackupDir/<car>/<day>/<date>.tvk) and as rows of table FilesBackup, as the backup settings
// say. One object per batch, on the thread that runs the import; no lock.
//
// Use per batch: BeginPackets (reserves FilesBackup ids), Backup for each file or block,
// EndPackets. Copies never overwrite: a taken name gets a "_copy<time>" variant, an identical
// copy already present counts as backed up.
#include "calccore/CalcCoreApi.h"
#include "platform/system/DateTime.h"

#include <string>
#include <vector>

namespace Config {
struct CBackupParams;
}
namespace DB {
class CTransaction;
}

namespace Alg {

class CDataBlock;

class CALCCORE_API CBackupAlg {
public:
    CBackupAlg() = default;

    // Reserves `count` FilesBackup ids for the car when CopyToDB is set. params must not be null.
    void BeginPackets(const Config::CBackupParams* params, DB::CTransaction* transaction, const int count,
                      const int carId);
    void EndPackets() {}

    // Backs up the data file at `file` as dirName/fileName below BackupDir (dirName is made safe
    // for a path and stays below BackupDir; "/" or "\\" separates its levels; fileName is one
    // plain name). params null: read from the ini section "Backup". transaction may be null (the
    // database copy then commits on its own). A copy asked for with an empty BackupDir is a copy
    // failure. Raises System::Exception on a copy or removal failure unless IgnoreErrors is set;
    // database errors pass unchanged. The source is removed (RemoveAfter) only when a copy of it
    // exists, or when no copy was asked for.
    // Returns whether the source may be removed: false when it lies in its backup folder, or a
    // copy was asked for and none exists (a caller that removes sources itself keeps it then).
    bool Backup(const std::string& file, const std::string& fileName, const std::string& dirName, const int carId,
                const System::TDateTime& lastDataDate, const Config::CBackupParams* params,
                DB::CTransaction* transaction);
    // The same for a block; a memory block is written as a new file and never removed. Returns
    // whether a copy of the bytes exists (or none was asked for).
    bool Backup(const CDataBlock& block, const std::string& fileName, const std::string& dirName, const int carId,
                const System::TDateTime& lastDataDate, const Config::CBackupParams* params,
                DB::CTransaction* transaction);

    // Keeps Latin letters, digits and "-"; a backslash (the level separator of the import's
    // subfolder texts) becomes "/"; every other character, "/" included, becomes one "_" per
    // code point.
    std::string ConvertToDirName(const std::string& name) const;

    // Copies source to target without overwriting; see the class comment. False on a copy
    // error (errno stays set). *alreadyCopied: an identical copy was already there.
    bool TryToCopy(const std::string& target, const std::string& source, bool* alreadyCopied) const;
    bool TryToCreateCopy(const std::string& target, const CDataBlock& block, bool* alreadyCopied) const;

    // Byte-wise equal contents; false when a file cannot be read. Empty files never compare equal.
    bool Compare(const std::string& file1, const std::string& file2) const;
    bool Compare(const std::string& file, const std::vector<unsigned char>& bytes) const;

    void GenId(DB::CTransaction* transaction, const int carId, const int count);
    // Stores the bytes as a FilesBackup row, unless a row of the car and date holds the same bytes
    // already (the same file imported again).
    void BackupToDB(const std::string& file, const int carId, const System::TDateTime& lastDataDate,
                    DB::CTransaction* transaction);
    void BackupToDB(const std::vector<unsigned char>& bytes, const std::string& name, const int carId,
                    const System::TDateTime& lastDataDate, DB::CTransaction* transaction);

    // Deletes the car's stored files dated within [from, to] in a transaction of its own.
    static void RemoveFromDB(const int carId, const System::TDateTime& from, const System::TDateTime& to);

private:
    // The id of a FilesBackup row holding exactly these bytes for the car and date; 0: none.
    int StoredCopy(const std::vector<unsigned char>& bytes, const int carId, const System::TDateTime& lastDataDate,
                   DB::CTransaction* transaction) const;
    std::string TargetFolder(const std::string& folderText) const;
    // Logs a failed copy and raises it unless IgnoreErrors; returns true (the copy failed).
    bool CopyFailed(const std::string& source, const std::string& target, int code,
                    const Config::CBackupParams& p) const;

    int m_Reserved = 0;  // reserved ids not used yet
    int m_NextId = 0;    // next reserved id
};

}  // namespace Alg
