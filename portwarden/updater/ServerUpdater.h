#pragma once
// Alg::CServerUpdater: the server's auto-updater thread. It checks at start and then daily at
// the set time: reads the version description from the update server, and when a newer build
// is offered downloads its setup into a private folder, checks the setup's Ed25519 signature
// against the configured public key and its MD5 digest on the very file it then starts, and
// starts it. Without a public key it updates nothing; a build not newer than the running one
// is never installed.
//
// Version description (<server>/updates/torvel.version), section "Version": "DistribVersion"
// (build), "DistribURL", "DistribHash" (MD5, hex) and "DistribSignature" (base64 Ed25519
// signature of the setup's manifest: Sign::SignSetup with TSetupKind::Server, the build of
// DistribVersion, the file name of DistribURL and the setup's bytes).
#include "foundation/Helper/Thread.h"
#include "platform/system/DateTime.h"
#include "portwarden/updater/ServerUpdaterParams.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Net {
class IDownloader;
}

namespace Alg {

class ISetupLauncher;

class CServerUpdater : public Helper::CThread {
public:
    // What the updater reaches outside; unset members take the process's own.
    struct CEnvironment {
        Net::IDownloader* Downloader = nullptr;   // not owned; libcurl by default
        ISetupLauncher* Launcher = nullptr;       // not owned; posix_spawn by default
        std::function<int()> LocalBuild;          // build number of the running program
        std::function<bool()> CanUpdate;          // the database runs on this computer
        std::function<System::TDateTime()> Clock; // local time
        std::string TempRoot;                     // where private folders are made; $TMPDIR or /tmp
        // base64; unset: Torvel.ini [AutoUpdate] PublicKey, else the build's key
        std::optional<std::string> PublicKey;
        std::function<void(const std::string&)> LogSink;  // besides the trace log
        // Largest version description and setup taken from the update server.
        std::uint64_t MaxVersionFileBytes = 64u << 10;
        std::uint64_t MaxSetupBytes = 512ull << 20;
    };

    explicit CServerUpdater(bool start = false);
    CServerUpdater(CEnvironment environment, bool start);
    ~CServerUpdater() override;

    // Reads the settings of user 0 (base 2100) and starts the thread when updating is on.
    void Start();
    // The same with given settings.
    void Start(const CServerUpdaterParams& params);
    // Signals the stop and waits for the thread; it ends at its next schedule wait or download
    // progress report.
    void StopThread();

    // The schedule wait: false when the thread is to stop.
    bool WaitForExecute();
    // Milliseconds from now until the next check time of day (0 to 86,399,999).
    static int WaitMs(System::TDateTime now, System::TDateTime updateTime);

    // "host:port" for the downloads from "http=host:port;https=..." texts (no label: the whole).
    static void ParseProxyText(const std::string& text, std::string* host, int* port);
    static std::string ExtractFileNameFromURL(const std::string& url);

    // One check; true when the thread is to end (setup started, or no update possible here).
    bool CheckForUpdate();

    // Fields of the last version description read.
    int DistribVersion() const { return m_DistribVersion; }
    const std::string& DistribHash() const { return m_DistribHash; }
    const std::string& DistribURL() const { return m_DistribURL; }
    const std::string& DistribSignature() const { return m_DistribSignature; }
    const CServerUpdaterParams& Params() const { return m_Params; }

    // Reads a version description; true when it is usable.
    bool ParseVersionInfo(const std::string& text);
    // MD5 of the open file from its start as 32 upper-case hex digits; false on a read error.
    static bool FileDigest(int fd, std::string* digest);

protected:
    int WorkThread() override;

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool ReadInternetFile(const std::string& url, int fd, std::uint64_t maxBytes);
    bool CheckCRC(int fd, std::string* digest);
    bool InstallFile(int fd, const std::string& path);

    CEnvironment m_Env;
    CServerUpdaterParams m_Params;
    std::string m_Proxy;
    bool m_FirstCheck = true;
    int m_DistribVersion = 0;
    std::string m_DistribHash;
    std::string m_DistribURL;
    std::string m_DistribSignature;
};

}  // namespace Alg
