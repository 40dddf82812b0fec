/*
 * Copies one car's tracker files out of a source folder into a per-server receive folder and hands
 * each copy to an import queue. LoadFromServer drives the work on the caller's thread: it prepares
 * the receive folder, queues what is still lying there, then lists, filters, copies and queues the
 * source files one by one. A copy gets its final name only once it is complete, so a later load
 * can tell finished files from interrupted ones by name alone. The queue pointer and the root
 * folder are process-wide and shared by all clients under one mutex.
 */
#include "calccore/replicator/ReplClient.h"

#include "calccore/devicefiles/FileHeader.h"
#include "calccore/import/FileLoader.h"
#include "domain/cars/Car.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"
#include "platform/system/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

namespace Replication {

namespace fs = std::filesystem;

namespace {

std::mutex g_Mutex;
IReplFileQueue* g_Queue = nullptr;
std::string g_Root;

constexpr const char* kPartPrefix = ".part-";

void QueueFile(const std::string& file) {
    // The pointer is copied under the lock and used after it is released, so a slow InsertFile
    // blocks no other thread and may itself call SetFileQueue without deadlock. The queue is not
    // owned, so it must outlive a load that may still be using it.
    IReplFileQueue* queue;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        queue = g_Queue;
    }
    if (queue)
        queue->InsertFile(file);
    else
        FileLoader::CFileLoader::Instance().InsertFile(file, true, 0);
}

// Turns any text into a single path component: "/srv/data" becomes "_srv_data" and ".." becomes
// "__", so the result cannot leave its folder. Replacing leading dots also keeps a received file
// from ever starting with kPartPrefix, which would get it deleted as an interrupted copy. The cut
// to 100 bytes leaves room for the number Receive may put in front.
std::string SafePart(const std::string& text) {
    std::string safe;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        safe += ok ? c : '_';
    }
    while (!safe.empty() && safe.front() == '.') safe.front() = '_';
    return safe.empty() ? std::string("_") : safe.substr(0, 100);
}

// A private folder: ours, a real folder (no link), nobody else may enter it.
void EnsurePrivateFolder(const std::string& path) {
    // An existing path is accepted here because the check below decides. Only one level is
    // created, so the parent must already exist.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw System::Exception("Не удалось создать каталог " + path + ": " + std::strerror(errno));
    struct stat st {};
    // lstat looks at the entry itself, so a link to a proper folder is refused too. Any group or
    // other permission bit fails the mask: 0750 leaves 0050.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
        throw System::Exception("Каталог " + path + " не является личным каталогом пользователя");
}

System::TDateTime LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // Date and time of day add up to one day count, noon adding 0.5. A leap second arrives as 60
    // and is held at 59.
    return Helper::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).Val +
           Helper::EncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), 0).Val;
}

// The device number in the file's header; empty when it has none we know.
std::string HeaderDevice(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(DeviceFiles::kHeaderSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    // A file shorter than the header gives an empty number, as does a header that fails to parse;
    // the caller never has an empty identifier among its trackers, so such files are passed over.
    if (bytes.size() < DeviceFiles::kHeaderSize) return {};
    try {
        return DeviceFiles::ReadFileHeader(bytes, path).DeviceNum;
    } catch (const std::exception&) {
        return {};
    }
}

// Copies under a temporary name in the folder and renames it when complete; the final path.
std::string Receive(const std::string& source, const std::string& folder) {
    std::string pattern = folder + "/" + kPartPrefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw System::Exception("Не удалось создать файл в каталоге " + folder + ": " + std::strerror(errno));
    const std::string part = name.data();
    bool ok = true;
    {
        std::ifstream in(source, std::ios::binary);
        std::vector<char> buffer(64 * 1024);
        ok = static_cast<bool>(in);
        while (ok && in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // The last read usually comes up short and sets the stream's fail state, yet its bytes
            // must still be written before the loop ends: 150000 bytes arrive as 65536, 65536 and
            // 18928.
            const std::streamsize n = in.gcount();
            if (!System::WriteAll(fd, buffer.data(), static_cast<size_t>(n))) ok = false;
        }
        // End of file also ends the loop, so only bad() marks a real read error.
        if (in.bad()) ok = false;
    }
    // The contents must reach the disk before the rename, or a crash could leave a truncated file
    // under a final name, which the next load would queue as complete.
    if (::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(part.c_str());
        throw System::Exception("Ошибка при приёме файла " + source);
    }
    const std::string base = SafePart(fs::path(source).filename().string());
    std::string target = folder + "/" + base;
    // rename would replace an existing file, so a free name is sought first: a.bin, then 1_a.bin,
    // then 2_a.bin. symlink_status makes a dangling link count as taken.
    for (int i = 1; fs::exists(fs::symlink_status(target)); ++i) target = folder + "/" + std::to_string(i) + "_" + base;
    if (::rename(part.c_str(), target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(part.c_str());
        throw System::Exception("Ошибка при приёме файла " + source + ": " + reason);
    }
    return target;
}

// The base constructor is protected, so make_unique needs this derived type.
class CFolderClient : public CReplClient {};

}  // namespace

std::unique_ptr<CReplClient> CReplClient::CreateInstance() {
    return std::make_unique<CFolderClient>();
}

void CReplClient::SetRefreshEvent() {
    Log::WriteToLog("[%s]: событие обновления зарегистрировано", "CReplClient::SetRefreshEvent");
}

void CReplClient::SetFileQueue(IReplFileQueue* queue) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Queue = queue;
}

void CReplClient::SetReceiveRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Root = folder;
}

std::string CReplClient::ReceiveFolder(const std::string& server) {
    std::string root;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        root = g_Root;
    }
    if (root.empty()) {
        std::error_code ec;
        std::string temp = fs::temp_directory_path(ec).string();
        if (ec || temp.empty()) temp = "/tmp";
        root = temp + "/torvel-repl-" + std::to_string(::getuid());
    }
    // The root comes first, since the server's folder is created inside it.
    EnsurePrivateFolder(root);
    const std::string folder = root + "/" + SafePart(server);
    EnsurePrivateFolder(folder);
    return folder;
}

bool CReplClient::LoadFromServer(const Car::CCar& car, const CReplicationParams::CServerParams& server,
                                 const System::TDateTime& from, const System::TDateTime& to,
                                 const CReplicationParams& params, IReplClientObserver* observer) {
    (void)to;
    (void)params;
    bool cancel = false;
    // Returns false once the observer has asked to stop. The flag is shared by all calls, so the
    // last line of the load can still see it.
    auto notify = [&](int kind, const std::string& text) {
        if (observer) observer->Notify(kind, text, &cancel);
        return !cancel;
    };
    // Uses its own flag, because the load is already ending and a cancel request no longer
    // matters.
    auto fail = [&](const std::string& text) {
        Log::WriteToLog("[%s]: %s", "CReplClient::LoadFromServer", Except::LogText(text).c_str());
        bool ignored = false;
        if (observer) observer->Notify(2, text, &ignored);
        return false;
    };
    Log::WriteToLog("[%s]: загрузка данных машины %d с сервера %s", "CReplClient::LoadFromServer", car.Id(),
                    server.m_Server.c_str());
    int received = 0;
    // Exceptions from the folder checks, the directory walk or a copy end in fail below; files
    // queued before that stay queued.
    try {
        if (!notify(0, "Подключение к серверу " + server.m_Descript)) return fail(CancelText());
        const std::string folder = ReceiveFolder(server.m_Server);

        // What an earlier load received and its import has not removed yet goes first.
        std::vector<std::string> leftovers;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_symlink() && entry.is_regular_file() && name.rfind(kPartPrefix, 0) != 0)
                leftovers.push_back(entry.path().string());
            else if (name.rfind(kPartPrefix, 0) == 0)
                fs::remove(entry.path());  // an interrupted copy
        }
        // Directory order is unspecified; sorting makes it repeatable, though by bytes, so
        // 10_a.bin precedes 2_a.bin.
        std::sort(leftovers.begin(), leftovers.end());
        for (const std::string& file : leftovers) {
            QueueFile(file);
            if (!notify(1, "Файл " + fs::path(file).filename().string() + " поставлен в очередь повторно"))
                return fail(CancelText());
        }

        if ((server.m_RecvFlags & CReplicationParams::RecvData) == 0) {
            notify(0, "Передача данных завершена. Принято 0 файлов");
            return true;
        }
        std::error_code ec;
        // The error code overload turns a missing path into "not a directory" instead of an
        // exception.
        if (server.m_Server.empty() || !fs::is_directory(fs::symlink_status(server.m_Server, ec)))
            return fail("Сервер репликации " + server.m_Server + " недоступен");

        std::set<std::string> trackers;
        Torvel::CTorvelsRef refs(car.Id());
        for (auto it = refs.Begin(); it != refs.End(); ++it)
            if (!it->Identifier().empty()) trackers.insert(it->Identifier());

        std::vector<std::string> sources;
        for (auto it = fs::recursive_directory_iterator(server.m_Server, fs::directory_options::none);
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::file_status status = it->symlink_status();
            if (fs::is_regular_file(status)) sources.push_back(it->path().string());
        }
        std::sort(sources.begin(), sources.end());
        for (const std::string& source : sources) {
            struct stat st {};
            // The listing may be out of date by now, so a file that has vanished or become a link
            // is skipped without failing the load.
            if (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // A file modified exactly at the start is kept. This test comes before the header
            // check, which has to open the file.
            if (LocalTime(st.st_mtime).Val < from.Val) continue;
            if (trackers.count(HeaderDevice(source)) == 0) continue;
            const std::string target = Receive(source, folder);
            QueueFile(target);
            ++received;
            // Cancelling here stops before the next file; the one just received is already queued
            // and stays so.
            if (!notify(1, "Принят файл " + fs::path(source).filename().string())) return fail(CancelText());
        }
        notify(0, "Передача данных завершена. Принято " + std::to_string(received) + " файлов");
        return !cancel;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace Replication
