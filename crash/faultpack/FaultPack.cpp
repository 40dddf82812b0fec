/*
 * Sends a failure report to an FTP server, either on a worker thread or, for a trap in a process
 * about to end, on the calling thread. Start fills the members and launches the worker, and
 * SendTrapNow fills them and goes straight to the upload; trap files pass through a claim first.
 * Upload then makes one server folder, packs the parts once and stores them, opening a new session
 * after each lost link. All reports share a setup fixed by its first use and a mutex-guarded count
 * of unfinished workers, which WaitForReports watches. The members carry no lock, so they may
 * change only while no worker runs.
 */
#include "crash/faultpack/FaultPack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "crash/faultpack/FtpSession.h"
#include "crash/faultpack/FtpSettings.h"
#include "crash/faultpack/MemoryZip.h"
#include "crash/faultpack/TrapLedger.h"
#include "foundation/Helper/Text.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Version/FileVersion.h"

namespace BugCheck {

namespace {

constexpr const char* kAgent = "Torvel bug-check subsystem";

// g_Setup is written only inside call_once on this flag, and Setup() passes the same flag before
// handing out a reference. That is why reports can read it afterwards without a mutex.
std::once_flag g_SetupFixed;
CReportSetup g_Setup;

// Reports started and not yet finished in this process.
std::mutex g_ReportsMutex;
std::condition_variable g_ReportsChanged;
// Counts worker-thread reports only: SendTrapNow does not touch it. Guarded by g_ReportsMutex.
int g_Reports = 0;

void ReportStarted() {
    std::lock_guard<std::mutex> lock(g_ReportsMutex);
    ++g_Reports;
}

void ReportFinished() {
    {
        std::lock_guard<std::mutex> lock(g_ReportsMutex);
        --g_Reports;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    g_ReportsChanged.notify_all();
}

// Host names become part of a server path: keep what a host name may hold.
std::string SafeHostName(const char* name) {
    std::string result;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        // Works byte by byte: "desk/7" becomes "desk_7", and a letter of two UTF-8 bytes becomes
        // two underscores. No "/" survives, so the name cannot add a level to the server path.
        result += ok ? c : '_';
    }
    return result.empty() ? std::string("unknown") : result;
}

// Up to n bytes from the file's position; fewer when the file shrank meanwhile or a read failed
// (logged under `where`). Closes fd.
std::string ReadAndClose(int fd, std::size_t n, const char* where) {
    std::string data(n, '\0');
    std::size_t got = 0;
    // One read may return less than asked, so it goes on until the buffer is full, the file ends
    // or a real error comes. A read interrupted by a signal is simply repeated.
    while (got < data.size()) {
        const ssize_t r = ::read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            Log::WriteToLog("%s: ReadFile error: %d", where, errno);
            break;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    // Drops the zero bytes of the part that was never read, so that the result holds file data
    // only.
    data.resize(got);
    if (::close(fd) != 0) Log::WriteToLog("%s: CloseHandle error: %d", where, errno);
    return data;
}

}  // namespace

// "/traps/a.bin" gives "/traps/". The slash is kept so that a file name can be appended directly.
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// It also cuts at a backslash or colon, which FolderPart does not, so the two results need not add
// up to the whole path. A path that ends in a separator gives an empty name.
std::string FileNamePart(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A report counts as finished only when its worker has nothing of ours left to run, so that a
// program waiting for its reports may exit at once.
CFaultPack::CFaultPack() {
    // A free function, so this last step needs no member of a report that may have deleted itself
    // by then.
    SetLastStep(&ReportFinished);
}

CFaultPack::~CFaultPack() {
    // An exception leaving a destructor would terminate the process, so it is caught and logged
    // here.
    try {
        // An owner deleting a running report waits here, before the members the worker uses go.
        if (IsRunning()) StopThread(INFINITE_WAIT, 1, false, false);
        m_Zip.reset();
    } catch (...) {
        Log::WriteToLog("[%s][E]: Exception", "CFaultPack::~CFaultPack");
    }
}

bool CFaultPack::RefuseWhileRunning() const {
    if (!IsRunning()) return false;
    // The worker reads the members without a lock: they must not change under it.
    Log::WriteToLog("[%s][E]: the report is still being sent; the new one is ignored",
                    "CFaultPack::SendToFtpBugServer");
    return true;
}

void CFaultPack::SendToFtpBugServer(const std::string& fileName, const bool autoDelete) {
    Start(fileName, std::string(), true, autoDelete);
}

void CFaultPack::SendToFtpBugServer(const std::string& name, const std::string& content, const bool autoDelete) {
    // The buffer is copied into m_Content before the worker starts, so the caller's may go as soon
    // as this returns.
    Start(name, content, false, autoDelete);
}

// A desk without a crash-report server says so once per report and starts nothing: no worker,
// no name lookup, no retries to wait for while a trapped program ends.
bool CFaultPack::ServerSet(const std::string& name) {
    if (!Setup().Ftp.host.empty()) return true;
    Log::WriteToLog("FaultPack: no crash-report server set ([BugCheck] Host of Torvel.ini), %s is not sent",
                    FileNamePart(name).c_str());
    return false;
}

void CFaultPack::SendTrapToFtpBugServer(const std::string& trapFile, const bool autoDelete, int retries) {
    // Start checks this too, but m_Trap and m_Retries are written before Start is reached, and a
    // running worker reads both.
    if (RefuseWhileRunning()) return;
    m_Trap = true;
    m_Retries = retries;
    Start(trapFile, std::string(), true, autoDelete);
}

// Bypasses Start, so no thread is made and WaitForReports does not see this report. Pauses between
// attempts block the caller; with retries 0 there is one attempt and no pause.
bool CFaultPack::SendTrapNow(const std::string& trapFile, int retries) {
    if (RefuseWhileRunning() || !ServerSet(trapFile)) return false;
    m_FileName = trapFile;
    m_Content.clear();
    m_FileMode = true;
    m_AutoDelete = false;
    m_Trap = true;
    m_Retries = retries;
    try {
        return UploadTrap();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: Exception %s", "CFaultPack::SendTrapNow", e.what());
        return false;
    }
}

void CFaultPack::Start(const std::string& name, const std::string& content, bool fileMode, bool autoDelete) {
    // Returns without deleting even when autoDelete is set: the running worker still uses this
    // object.
    if (RefuseWhileRunning()) return;
    if (!ServerSet(name)) {
        // With autoDelete the caller keeps no pointer, so an object that gets no worker must be
        // freed here. No member may be touched after the delete.
        if (autoDelete) delete this;
        return;
    }
    m_FileName = name;
    m_Content = content;
    m_FileMode = fileMode;
    m_AutoDelete = autoDelete;
    // Counted before the thread exists: a quick worker could otherwise finish first and take the
    // count below zero, and a waiter could see 0 while a report is starting. A failed start takes
    // the count back.
    ReportStarted();
    if (!StartThread()) {
        ReportFinished();
        if (autoDelete) delete this;  // nobody else holds it, and no worker will
    }
}

int CFaultPack::WorkThread() {
    // Errors of the upload itself end here: a report about the reporter would only repeat it.
    try {
        if (m_Trap)
            UploadTrap();
        else
            Upload();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: Exception %s", "CFaultPack::WorkThread", e.what());
    }
    return 0;
}

void CFaultPack::OnCloseThreadEvent() {
    // No member may be used after this. Without autoDelete the object stays for its owner.
    if (m_AutoDelete) delete this;
}

bool CFaultPack::UploadTrap() {
    // The claim lives until this function returns, so MarkSent runs while it is still held. After
    // a failed upload it is dropped without a mark.
    const std::unique_ptr<CTrapClaim> claim = ClaimTrap(m_FileName, &m_HeldElsewhere);
    if (!claim) return false;  // sent already, or another sender has it
    const bool sent = Upload();
    if (sent) MarkSent(*claim);
    return sent;
}

// A lost link to the server ends an attempt, not the report: the report is tried again after
// a pause, in the same folder, from the first file not yet stored, as often as the settings say.
// Each failure is logged once; a retry logs only what the server itself refused. The reporter
// process names the trap file in one line for each report sent, tried again or given up.
bool CFaultPack::Upload() {
    const CFtpSettings& settings = Setup().Ftp;
    const bool reporter = Setup().ReporterProcess;
    const std::string name = FileNamePart(m_FileName);
    // Retries come on top of the first attempt: 2 allows three attempts, 0 allows one.
    const int retries = m_Retries >= 0 ? m_Retries : settings.retries;
    const auto notSent = [&](int attempts) {
        if (!reporter) return;
        if (attempts > 0)
            Log::WriteToLog("CrashAgent: %s not sent after %d attempts, left for the program's next start",
                            name.c_str(), attempts);
        else
            Log::WriteToLog("CrashAgent: %s not sent, left for the program's next start", name.c_str());
    };
    // The description and the folder name are made before the loop, so every attempt carries the
    // same time and goes to the same folder. A new name per attempt would scatter the parts of one
    // report.
    const std::string info = AppInfo();
    const std::string dir = CreateDirName();
    bool dirMade = false;
    std::vector<std::pair<std::string, std::string>> files;  // packed once, at the first chance
    // Index of the next file to store, kept across attempts. If the link goes while file 1 of
    // three is being stored, it stays 1, and the next attempt begins there without sending file 0
    // again.
    std::size_t stored = 0;
    for (int attempt = 0;; ++attempt) {
        CFtpSession ftp(settings, kAgent);
        // Not a lost link: a session that cannot be opened ends the report with no retry.
        if (!ftp.Opened()) {
            Log::WriteToLog("FaultPack: InternetOpen error %s", InternetError(ftp).c_str());
            notSent(0);
            return false;
        }
        bool lost = false;
        // False when the step failed; `lost` tells whether the link was the reason.
        const auto step = [&](bool ok, const char* what) {
            if (ok) return true;
            // Callers look at `lost` to tell a broken link, which is retried, from a refusal by
            // the server, which ends the report.
            lost = ftp.LinkLost();
            if (attempt == 0 || !lost) Log::WriteToLog("FaultPack: %s error %s", what, InternetError(ftp).c_str());
            return false;
        };
        bool refused = false;
        // The assignment inside the condition remembers success, so the folder is created once and
        // later attempts skip this. `refused` is set only when the step failed with the link still
        // up.
        if (!dirMade && !(dirMade = step(ftp.CreateDirectory(dir), "FtpCreateDirectory")) && !lost) refused = true;
        // Needed on every attempt, since each one has a new session that has not entered the
        // folder yet.
        if (!refused && !lost && !step(ftp.SetCurrentDirectory(dir), "FtpSetCurrentDirectory") && !lost) refused = true;
        if (refused) {
            notSent(0);
            return false;
        }
        bool failed = false;
        if (!lost) {
            // Packing waits until the folder has been reached, so a server that cannot be reached
            // costs no reading or packing. The log's tail then also holds the lines written about
            // earlier failed attempts.
            if (files.empty()) files = PackedFiles(info);
            for (; stored < files.size(); ++stored)
                if (SendInfo(ftp, files[stored].first, files[stored].second, attempt == 0)) {
                    if (ftp.LinkLost()) {
                        lost = true;
                        break;
                    }
                    failed = true;  // a part the server refused: the next part still goes
                }
        }
        if (!lost) {
            if (!reporter) {
                if (attempt > 0)
                    Log::WriteToLog("FaultPack: the link to the server is back, the report went at attempt %d",
                                    attempt + 1);
            } else if (failed) {
                notSent(0);
            } else if (attempt > 0) {
                Log::WriteToLog("CrashAgent: %s sent at attempt %d", name.c_str(), attempt + 1);
            } else {
                Log::WriteToLog("CrashAgent: %s sent", name.c_str());
            }
            return !failed;
        }
        // `attempt` counts from 0: with 2 retries the attempts are 0, 1 and 2, and the last one
        // stops here and is reported as 3.
        if (attempt >= retries) {
            if (reporter)
                notSent(attempt + 1);
            else if (retries > 0)
                Log::WriteToLog("FaultPack: no link to the server after %d attempts, the report is not sent",
                                attempt + 1);
            return false;
        }
        // Said after the first failure only, so a long outage does not fill the trace log.
        if (attempt == 0) {
            if (reporter)
                Log::WriteToLog("CrashAgent: %s not sent: no link to the server, tried again every %d s", name.c_str(),
                                settings.retryIntervalSec);
            else
                Log::WriteToLog("FaultPack: no link to the server, the report is tried again every %d s",
                                settings.retryIntervalSec);
        }
        // Waits on the stop event instead of sleeping, so stopping the report cuts the pause
        // short. Wait takes milliseconds: 30 s is passed as 30000.
        if (StopEvent().Wait(settings.retryIntervalSec * 1000)) return false;
    }
}

std::vector<std::pair<std::string, std::string>> CFaultPack::PackedFiles(const std::string& appInfo) {
    const std::string log = LogFileName();
    std::string info = appInfo;
    if (m_FileMode) {
        std::uint64_t size = 0;
        // An unreadable file gives empty content and size 0; the report still goes, with the
        // description and the log.
        m_Content = ReadStartFile(m_FileName, ReportFileBytes, &size);
        // For a file of 20000000 bytes, 16777216 travel and this line tells the reader so. It also
        // appears when the read came up short.
        if (size > m_Content.size())
            info += fmt::format("ReportFile: {} cut to its first {} of {} bytes\n", FileNamePart(m_FileName),
                                m_Content.size(), size);
    }
    const std::string logName = FileNamePart(log);
    const std::string reportName = FileNamePart(m_FileName);
    // The && chain stops at the first entry that cannot be added. The parts may come to over 17 MB
    // against an archive of 4194304 bytes, so data that compresses badly takes the path below.
    if (AddToPack("!!!system.txt", info) && AddToPack(logName, ReadEndFile(log, LogTailBytes)) &&
        AddToPack(reportName, m_Content))
        return {{"crash.zip", GetPackedAndClose()}};
    // Read again: the tail now holds why packing failed.
    return {{"!!!system.txt", info}, {logName, ReadEndFile(log, LogTailBytes)}, {reportName, m_Content}};
}

// The result is inverted compared with the other steps: false means stored.
bool CFaultPack::SendInfo(CFtpSession& ftp, const std::string& name, const std::string& data, bool logLinkLoss) {
    const CFtpSession::StoreFailure failure = ftp.Store(name, data);
    if (failure == CFtpSession::StoreFailure::None) return false;
    // Still returns true, so the caller sees the failure and asks the session about the link
    // itself; only the log line is left out.
    if (!logLinkLoss && ftp.LinkLost()) return true;
    if (failure == CFtpSession::StoreFailure::Open)
        Log::WriteToLog("FaultPack: FtpOpenFile error %s", InternetError(ftp).c_str());
    else
        Log::WriteToLog("FaultPack: InternetWriteFile error %s", InternetError(ftp).c_str());
    return true;
}

std::string CFaultPack::InternetError(const CFtpSession& ftp) const {
    return Helper::ToAnsiString(ftp.LastError(), 49999);
}

std::string CFaultPack::AppInfo() const {
    // The versions come from the program named in the setup, which in the reporter process is not
    // the running executable.
    const Version::CFileVersion version(Setup().Program);
    char when[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The time is that of the upload, not of the trap. If the conversion fails, `when` stays empty
    // and the line reads "Time: " with nothing after it.
    if (localtime_r(&now, &local) != nullptr) std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &local);
    const std::string text = fmt::format("Time: {}\nFileVersion: {}\nModuleVersion: {}\nReqDBVersion: {}\n", when,
                                         version.FileVersion(), version.ModuleVersion(), version.ReqDBVersion());
    return Helper::ToAnsiString(text, 9999);
}

std::string CFaultPack::ReadEndFile(const std::string& path, const unsigned int maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Log::WriteToLog("%s: CreateFile: %s, Error: %d", "CFaultPack::ReadEndFile", path.c_str(), errno);
        return std::string();
    }
    struct stat st {};
    std::uint64_t n = 0;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) n = static_cast<std::uint64_t>(st.st_size);
    if (maxBytes != 0) {
        const std::uint64_t size = n;
        n = std::min<std::uint64_t>(size, maxBytes);
        // Moves to where the tail begins: of 3000000 bytes with a limit of 1048576, reading starts
        // at 1951424. A file shorter than the limit is read from 0.
        if (::lseek(fd, static_cast<off_t>(size - n), SEEK_SET) < 0)
            Log::WriteToLog("%s: SetFilePointerEx error: %d", "CFaultPack::ReadEndFile", errno);
    }
    return ReadAndClose(fd, static_cast<std::size_t>(n), "CFaultPack::ReadEndFile");
}

std::string CFaultPack::ReadStartFile(const std::string& path, std::size_t maxBytes, std::uint64_t* size) {
    *size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Log::WriteToLog("%s: CreateFile: %s, Error: %d", "CFaultPack::ReadStartFile", path.c_str(), errno);
        return std::string();
    }
    struct stat st {};
    // The whole size is reported even when less is read, which is how PackedFiles notices a cut.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) *size = static_cast<std::uint64_t>(st.st_size);
    return ReadAndClose(fd, static_cast<std::size_t>(std::min<std::uint64_t>(*size, maxBytes)),
                        "CFaultPack::ReadStartFile");
}

std::string CFaultPack::CreateDirName() const {
    char host[4096] = "";
    if (::gethostname(host, sizeof host - 1) != 0)
        Log::WriteToLog("[%s][E]: gethostname error: %d", "CFaultPack::CreateDirName", errno);
    // gethostname need not terminate a name it had to cut, so the last byte is set here.
    host[sizeof host - 1] = '\0';
    uuid_t guid;
    uuid_generate_random(guid);
    char digits[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last, at
    // offset 30, ends exactly at the buffer's 33rd byte.
    for (int i = 0; i < 16; ++i) std::snprintf(digits + 2 * i, 3, "%02X", static_cast<unsigned>(guid[i]));
    return Helper::ToAnsiString(SafeHostName(host) + "-" + digits, 9999);
}

std::string CFaultPack::LogFileName() const {
    return Log::LogFileName();
}

bool CFaultPack::AddToPack(const std::string& name, const std::string& data) {
    if (!m_Zip) m_Zip = std::make_unique<CMemoryZip>(PackCapacity);
    const int rc = m_Zip->Add(name, data);
    if (rc != 0) {
        Log::WriteToLog("[%s]: Ошибка при вызове ZipAdd %s (%d)", "CFaultPack::AddToPack",
                        CMemoryZip::ErrorText(rc).c_str(), rc);
        return false;
    }
    return true;
}

std::string CFaultPack::GetPackedAndClose() {
    if (!m_Zip) {
        Log::WriteToLog("[%s]: Ошибка при формировании архива", "CFaultPack::GetPackedAndClose");
        return std::string();
    }
    std::string bytes;
    const int rc = m_Zip->Finish(bytes);
    if (rc != 0) {
        Log::WriteToLog("[%s]: Ошибка при вызове ZipGetMemory %s (%d)", "CFaultPack::GetPackedAndClose",
                        CMemoryZip::ErrorText(rc).c_str(), rc);
        return std::string();  // the archive stays until the destructor
    }
    // Dropped once its bytes are out, so a later AddToPack begins a new archive.
    m_Zip.reset();
    return bytes;
}

namespace {

// Leaves ReporterProcess false: only a setup given to Prepare turns on the reporter's lines.
void FixOwnSetup() {
    g_Setup.Ftp = ReadFtpSettings();
    g_Setup.Program = SystemHelper::ExecutablePath();
}

}  // namespace

void CFaultPack::Prepare() {
    std::call_once(g_SetupFixed, FixOwnSetup);
    (void)Log::LogFileName();
    CFtpSession::Prepare();
}

void CFaultPack::Prepare(const CReportSetup& setup) {
    // Ignored if the setup is already fixed, and even one call of Setup() fixes it, so this must
    // come before any report.
    std::call_once(g_SetupFixed, [&] { g_Setup = setup; });
    CFtpSession::Prepare();
}

const CReportSetup& CFaultPack::Setup() {
    std::call_once(g_SetupFixed, FixOwnSetup);
    return g_Setup;
}

// A report pausing between attempts still counts as unfinished, so a wait without limit can last
// through all its retries. With timeoutMs 0 it only tells whether any is running.
bool CFaultPack::WaitForReports(int timeoutMs) {
    std::unique_lock<std::mutex> lock(g_ReportsMutex);
    if (timeoutMs < 0) {
        g_ReportsChanged.wait(lock, [] { return g_Reports == 0; });
        return true;
    }
    return g_ReportsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_Reports == 0; });
}

}  // namespace BugCheck
