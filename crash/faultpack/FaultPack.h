#pragma once
// BugCheck::CFaultPack: sends one failure report to the crash-report server by FTP on its own
// worker thread: a short system description, the end of the process's trace log and one report
// file (a trap file, a data file, or a named buffer), packed into "crash.zip" in memory, or as
// three separate files when packing fails. Each report gets a new server folder named after the
// computer and a fresh GUID. Failures go to the trace log only. Without a server in the settings
// (FtpSettings.h) a report is only named in the trace log. A report that meets a lost link
// to the server waits and tries again (section "BugCheck": Retries, RetryInterval); a stop ends
// the wait. The settings, the trace log's place and the program described are fixed once per
// process (Prepare): a report made while another thread holds Torvel.ini reads nothing.
//
// Trap files (SendTrap...) are claimed first (TrapLedger.h): one another sender has, or that
// was sent already, is left alone; one that went is recorded as sent.
//
// Ownership: callers create the object with new, call SendToFtpBugServer once with autoDelete
// true and keep no pointer: the object deletes itself on its worker thread when the upload is
// over. With autoDelete false the owner deletes it (the destructor waits for the worker).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crash/faultpack/Export.h"
#include "crash/faultpack/FtpSettings.h"
#include "foundation/Helper/Thread.h"

namespace BugCheck {

class CFtpSession;
class CMemoryZip;

// What every report of a process uses, fixed once.
struct CReportSetup {
    CFtpSettings Ftp;
    std::string Program;  // the executable whose versions "!!!system.txt" names
    // The reporter process (CrashAgent): one line per trap report sent, tried again or given up.
    bool ReporterProcess = false;
};

class CFaultPack : public Helper::CThread {
public:
    // Capacity of the archive built in memory; a report that does not fit goes as three files.
    static constexpr std::size_t PackCapacity = 4194304;
    // How much of the trace log's end travels with a report.
    static constexpr unsigned int LogTailBytes = 1048576;
    // How much of a report file travels (its start, as the quarantine keeps it): a damaged data
    // file may be of any size, and memory and upload stay bounded.
    static constexpr std::size_t ReportFileBytes = 16777216;

    FAULTPACK_API CFaultPack();
    FAULTPACK_API ~CFaultPack() override;

    // File form: the report is the file at fileName, read when the upload starts.
    FAULTPACK_API void SendToFtpBugServer(const std::string& fileName, const bool autoDelete);
    // Buffer form: the report is content, stored under name.
    FAULTPACK_API void SendToFtpBugServer(const std::string& name, const std::string& content, const bool autoDelete);
    // A trap file on a worker thread (see above). retries < 0: the settings' Retries.
    FAULTPACK_API void SendTrapToFtpBugServer(const std::string& trapFile, const bool autoDelete, int retries = -1);
    // A trap file on the calling thread, returning when the upload is over (for a trap that
    // ends the process, whose trapped thread may hold the loader's lock, which a new thread
    // needs; and for the reporter process). True when it was sent.
    FAULTPACK_API bool SendTrapNow(const std::string& trapFile, int retries = -1);
    // After SendTrapNow: the file was not tried, since another sender (or its writer) held it.
    bool HeldElsewhere() const { return m_HeldElsewhere; }

    // The "!!!system.txt" text: time, file and module version, required database version.
    FAULTPACK_API std::string AppInfo() const;
    // The last maxBytes bytes of a file (0: all of it); empty, and logged, when it cannot be read.
    FAULTPACK_API static std::string ReadEndFile(const std::string& path, const unsigned int maxBytes);
    // The first maxBytes bytes of a file, and in *size the file's whole size; empty, and
    // logged, when it cannot be read.
    FAULTPACK_API static std::string ReadStartFile(const std::string& path, std::size_t maxBytes, std::uint64_t* size);
    // A new report folder name: "<host name>-<32 upper-case hex digits of a new GUID>".
    FAULTPACK_API std::string CreateDirName() const;
    FAULTPACK_API std::string LogFileName() const;
    // Adds one entry to the archive in memory (opening it first); false, and logged, on failure.
    FAULTPACK_API bool AddToPack(const std::string& name, const std::string& data);
    // The finished archive's bytes, closing it; empty, and logged, on failure.
    FAULTPACK_API std::string GetPackedAndClose();

    // Fixes the process's setup now, on the calling thread: the settings of the program's
    // Torvel.ini, its trace log's place, its executable (and starts the FTP library): a fatal trap's
    // report is made while the trapped thread may hold any lock, the loader's and the ini's
    // included. Without a call the first report does it. Only the first call counts.
    FAULTPACK_API static void Prepare();
    // The same with a given setup (the reporter process, for its program).
    FAULTPACK_API static void Prepare(const CReportSetup& setup);
    FAULTPACK_API static const CReportSetup& Setup();

    // Waits until every report started in this process has finished (or timeoutMs ran out,
    // negative: no limit). True when none is running any more.
    FAULTPACK_API static bool WaitForReports(int timeoutMs);

protected:
    int WorkThread() override;
    void OnCloseThreadEvent() override;

private:
    // Stores one file in the current folder; true, and logged (a lost link only when asked),
    // when it failed.
    bool SendInfo(CFtpSession& ftp, const std::string& name, const std::string& data, bool logLinkLoss);
    // The files of the report: "crash.zip", or its three parts when packing failed.
    std::vector<std::pair<std::string, std::string>> PackedFiles(const std::string& info);
    std::string InternetError(const CFtpSession& ftp) const;
    // True when the report went.
    bool Upload();
    // Upload, for a trap file after claiming it; true when it went.
    bool UploadTrap();
    void Start(const std::string& name, const std::string& content, bool fileMode, bool autoDelete);
    // False, and said in the trace log, when no server is set: the report is not sent.
    static bool ServerSet(const std::string& name);
    bool RefuseWhileRunning() const;

    bool m_AutoDelete = false;
    std::string m_FileName;
    std::string m_Content;
    bool m_FileMode = true;
    bool m_Trap = false;  // a trap file: claimed and recorded (TrapLedger.h)
    int m_Retries = -1;   // < 0: the settings'
    bool m_HeldElsewhere = false;
    std::unique_ptr<CMemoryZip> m_Zip;
};

// The file name part of a path: the text after the last "/", backslash or colon.
FAULTPACK_API std::string FileNamePart(const std::string& path);
// The folder part of a path, with its trailing "/"; empty when it names none.
FAULTPACK_API std::string FolderPart(const std::string& path);

}  // namespace BugCheck
