#pragma once
// The client's self-update, without a window: the newest setup stored in Distrib, its file name
// from the version text, a private folder and file for it, its signature, the process start
// and the list of setup files to delete at a later start.
#include <list>
#include <string>

namespace Admin {

// The newest row of Distrib (highest VersionId). Found false when the table is empty.
struct CStoredSetup {
    bool Found = false;
    int DistribId = 0;  // the setup's build number
    std::string VersionText;
    std::string Bytes;
    // base64 Ed25519 signature of the setup's manifest (build, version text and bytes,
    // Sign::SignSetup with TSetupKind::Client); empty when none was stored
    std::string Signature;
};
// Reads on the calling thread's connection; database errors raise "Ошибка при чтении
// дистрибутива из базы".
CStoredSetup ReadNewestSetup(bool withBytes);

// Replaces the stored setup by this one with its signature (release tooling, tests).
void StoreSetup(int versionId, int distribId, const std::string& versionText, const std::string& bytes,
                const std::string& signature);

// The setup's file name: the last component of the version text (either separator), with
// ".exe" appended unless it ends in ".exe" in any case. Empty when that component is empty,
// "." or "..": such a text names no file.
std::string SetupFileName(const std::string& versionText);

// Creates a private folder (mode 0700) below tempRoot and in it the file `name` with O_EXCL,
// writes bytes and returns the file's path. Raises System::Exception on any failure (the
// folder is removed again). The descriptor of the written file is returned in *fd (caller
// closes) so that its bytes can be checked once more.
std::string WritePrivateSetupFile(const std::string& tempRoot, const std::string& name, const std::string& bytes,
                                  int* fd);

// Starts a program with its arguments; false and *error when it could not be started.
class ISetupLauncher {
public:
    virtual ~ISetupLauncher() = default;
    virtual bool Launch(const std::string& path, const std::list<std::string>& args, std::string* error) = 0;
};

// posix_spawn of the file itself (no shell, no search path); the child is not waited for.
class CPosixSpawnLauncher : public ISetupLauncher {
public:
    bool Launch(const std::string& path, const std::list<std::string>& args, std::string* error) override;
};

// Deletes the files of the list; returns the paths to try again at the next start (deletion
// failed for another reason than a missing file; each is explained in the trace log). A
// private setup folder left empty goes too.
std::list<std::string> DeleteSetupFiles(const std::list<std::string>& paths);

}  // namespace Admin
