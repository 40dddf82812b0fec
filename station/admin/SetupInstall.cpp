/*
 * Carries a client setup from the Distrib table to a running process and later clears it away.
 * ReadNewestSetup fetches the row, SetupFileName derives a file name from its version text,
 * WritePrivateSetupFile puts the bytes into a new folder and the launcher starts the file. The
 * caller keeps the written paths and passes them to DeleteSetupFiles at a later start. The
 * functions share no state except the folder prefix, by which the deletion recognises folders made
 * here.
 */
#include "station/admin/SetupInstall.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"
#include "platform/system/SpawnSignals.h"
#include "platform/ibx/IBSQL.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace Admin {

namespace {

// Setup folders made by WritePrivateSetupFile begin so; only such folders are removed.
const char* const FolderPrefix = "torvel-setup-";

// Changes ASCII letters only, so the bytes of UTF-8 names stay as they are and the locale has no
// influence.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

CStoredSetup ReadNewestSetup(bool withBytes) {
    CStoredSetup setup;
    DB::InRead("Ошибка при чтении дистрибутива из базы", [&](TIBTransaction* tr) {
        TIBSQL q(tr);
        // Binary holds the whole setup, so it is selected only on request; a caller that just
        // compares builds is spared the transfer.
        q.SetSQL(std::string(" select first 1 DistribId, VersionText, Signature ") + (withBytes ? ", Binary " : "") +
                 " from Distrib order by VersionId desc ");
        q.ExecQuery();
        // An empty table is no error: Found stays false and the other fields keep their defaults.
        if (q.Eof()) return;
        setup.Found = true;
        setup.DistribId = q.FieldByName("DistribId").AsInteger();
        setup.VersionText = q.FieldByName("VersionText").AsString();
        setup.Signature = q.FieldByName("Signature").AsString();
        if (withBytes) setup.Bytes = q.FieldByName("Binary").AsBlob();
        q.Close();
    });
    return setup;
}

void StoreSetup(int versionId, int distribId, const std::string& versionText, const std::string& bytes,
                const std::string& signature) {
    DB::InWrite("Ошибка при записи дистрибутива в базу", [&](TIBTransaction* tr) {
        TIBSQL del(tr);
        // Delete and insert run in the same transaction, and the table is left with this single
        // row.
        del.SetSQL(" delete from Distrib ");
        del.ExecQuery();
        TIBSQL q(tr);
        q.LogExecution = false;  // the parameters hold the whole setup
        q.SetSQL(
            " insert into Distrib( VersionId, VersionText, Binary, DistribId, Signature ) "
            " values( :VersionId, :VersionText, :Binary, :DistribId, :Signature ) ");
        q.ParamByName("VersionId").SetAsInteger(versionId);
        q.ParamByName("VersionText").SetAsString(versionText);
        q.ParamByName("Binary").SetAsBlob(bytes);
        q.ParamByName("DistribId").SetAsInteger(distribId);
        if (signature.empty())
            q.ParamByName("Signature").SetIsNull(true);
        else
            q.ParamByName("Signature").SetAsString(signature);
        q.ExecQuery();
    });
}

// "dist\Setup.EXE" gives "Setup.EXE", "dist/1.2.3" gives "1.2.3.exe", and "dist/" gives an empty
// name.
std::string SetupFileName(const std::string& versionText) {
    const std::size_t cut = versionText.find_last_of("/\\");
    std::string name = cut == std::string::npos ? versionText : versionText.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return {};
    // The length test comes first, since a shorter name would make size() - 4 wrap around and
    // substr throw.
    if (name.size() < 4 || Upper(name.substr(name.size() - 4)) != ".EXE") name += ".exe";
    return name;
}

std::string WritePrivateSetupFile(const std::string& tempRoot, const std::string& name, const std::string& bytes,
                                  int* fd) {
    std::string folderTemplate = tempRoot + "/" + FolderPrefix + "XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated buffer.
    std::vector<char> buffer(folderTemplate.begin(), folderTemplate.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw System::Exception("Ошибка при создании файла " + folderTemplate + "\r" + std::strerror(errno));
    const std::string folder(buffer.data());
    const std::string path = folder + "/" + name;
    // Opened for reading too, because the caller verifies the bytes through this same descriptor.
    // O_CLOEXEC keeps it out of the started setup.
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (file < 0) {
        // errno is saved before the cleanup calls, which may overwrite it.
        const int error = errno;
        ::rmdir(folder.c_str());
        throw System::Exception("Ошибка при создании файла " + path + "\r" + std::strerror(error));
    }
    std::size_t done = 0;
    // write may take only part of the data, so the loop goes on from done. An interrupted call is
    // repeated, and a call that writes nothing counts as an I/O error, which keeps the loop from
    // spinning.
    while (done < bytes.size()) {
        const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(file);
            ::unlink(path.c_str());
            ::rmdir(folder.c_str());
            throw System::Exception("Ошибка при записи файла " + path + "\r" + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    *fd = file;
    return path;
}

bool CPosixSpawnLauncher::Launch(const std::string& path, const std::list<std::string>& args, std::string* error) {
    std::vector<std::string> texts{path};
    texts.insert(texts.end(), args.begin(), args.end());
    // argv points into the strings of texts, so texts must not change from here until the spawn.
    // The path itself serves as argument zero.
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number directly and does not report through errno.
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, System::CSpawnSignals().Get(), argv.data(), environ);
    if (rc != 0) {
        if (error) *error = std::strerror(rc);
        return false;
    }
    return true;
}

std::list<std::string> DeleteSetupFiles(const std::list<std::string>& paths) {
    std::list<std::string> kept;
    for (const std::string& path : paths) {
        Log::WriteToLog("Отложенное удаление %s", path.c_str());
        // A file that is already gone counts as deleted, and its folder is still tried below.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            Log::WriteToLog(
                "Ошибка при удалении файла %s %s (%d). Удаление будет отложено до следующего запуска программы",
                path.c_str(), std::strerror(error), error);
            kept.push_back(path);
            continue;
        }
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // The prefix test spares a parent folder that was not made here, even if it is empty.
        if (folder.filename().string().rfind(FolderPrefix, 0) == 0) ::rmdir(folder.c_str());  // only when empty
    }
    return kept;
}

}  // namespace Admin
