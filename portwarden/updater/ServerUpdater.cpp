/*
 * Looks for a newer server build in a background thread and starts its setup. WorkThread
 * alternates between WaitForExecute, which lets the first check through at once and later ones at
 * the set time of day, and CheckForUpdate, whose true result ends the loop. A check downloads a
 * description, compares builds, downloads the setup into a private folder, verifies digest and
 * signature, and hands the open file to the launcher. ParseVersionInfo leaves the offer in members
 * that the later steps read, so it has to run before them.
 */
#include "portwarden/updater/ServerUpdater.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "foundation/Version/FileVersion.h"
#include "platform/httpget/HttpDownload.h"
#include "platform/ini/IniFile.h"
#include "platform/signverify/SetupSignature.h"
#include "platform/signverify/SignatureVerifier.h"
#include "portwarden/updater/SetupLauncher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Alg {

namespace {

constexpr int DayMs = 86400000;

// A descriptor closed when it goes out of scope.
class CFd {
public:
    explicit CFd(int fd = -1) : m_Fd(fd) {}
    ~CFd() { Reset(); }
    // Two copies would close the same number twice, and the second close could hit a descriptor
    // opened in between.
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_Fd; }
    void Reset(int fd = -1) {
        if (m_Fd >= 0) ::close(m_Fd);
        m_Fd = fd;
    }

private:
    int m_Fd;
};

// A fresh folder only this user can enter, removed with what it holds at the end of a check.
class CPrivateFolder {
public:
    explicit CPrivateFolder(const std::string& root) {
        std::string pattern = root + "/torvel-update-XXXXXX";
        // mkdtemp replaces the X's in place and creates the folder with mode 0700. On failure
        // m_Path stays empty, which the caller has to check.
        if (::mkdtemp(pattern.data())) m_Path = pattern;
    }
    ~CPrivateFolder() {
        std::error_code ec;
        // The error_code form does not throw for file system errors, which a destructor must not
        // let out.
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ec);
    }
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Milliseconds since midnight, the date ignored: 01:02:03.004 gives 3600000 + 120000 + 3000 + 4 =
// 3723004.
int MsOfDay(System::TDateTime t) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(t);
    return p.Hour * 3600000 + p.Minute * 60000 + p.Second * 1000 + p.Millisecond;
}

// pread takes its own offset, so the text is read from the start although the download left the
// file position at the end. A read error ends the text early and is not reported.
std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, pos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        pos += n;
        if (text.size() > 64 * 1024) break;  // a description is a few lines
    }
    return text;
}

std::string Upper(std::string s) {
    // toupper is undefined for negative values, so bytes above 127 must pass through unsigned
    // char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string DefaultTempRoot() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return t && *t ? t : "/tmp";
}

}  // namespace

CServerUpdater::CServerUpdater(bool start) : CServerUpdater(CEnvironment{}, start) {}

// Fills in whatever the caller left unset. The defaults for build, permission and clock are
// functions, so they are evaluated when a check needs them and not here. Starting comes last
// because the thread uses these members.
CServerUpdater::CServerUpdater(CEnvironment environment, bool start) : m_Env(std::move(environment)) {
    if (!m_Env.LocalBuild) m_Env.LocalBuild = [] { return Version::CFileVersion("").BuildNumber(); };
    if (!m_Env.CanUpdate)
        m_Env.CanUpdate = [] { return DB::CDBUpdater().IsCanUpdate(Config::CConfigMgr::Instance().DBCustoms().Server); };
    if (!m_Env.Clock) m_Env.Clock = [] { return Helper::Now(); };
    if (m_Env.TempRoot.empty()) m_Env.TempRoot = DefaultTempRoot();
    // Only an unset key is looked up. One that the caller set to an empty text stays empty, and
    // CheckForUpdate then refuses to update.
    if (!m_Env.PublicKey)
        m_Env.PublicKey = Customs::CCustoms::Instance().ReadString("AutoUpdate", "PublicKey", Sign::BuildPublicKey());
    if (start) Start();
}

CServerUpdater::~CServerUpdater() {
    // The body uses this object's members: end it before they go.
    StopThread();
}

void CServerUpdater::Log(const char* format, ...) {
    char buf[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in an address or file name is not
    // taken for a format. Text beyond 4095 bytes is cut by vsnprintf.
    Log::WriteToLog("%s", buf);
    if (m_Env.LogSink) m_Env.LogSink(buf);
}

void CServerUpdater::Start() {
    Start(CServerUpdaterParams(Config::CConfigMgr::Instance().UserParams(0, CServerUpdaterParams::UserParamsBase)));
}

void CServerUpdater::Start(const CServerUpdaterParams& params) {
    // The parameters are stored before the thread starts, because WorkThread and WaitForExecute
    // read them from m_Params.
    m_Params = params;
    if (m_Params.AutoUpdateServer) StartThread();
}

// A first call with limited waits is followed by one with an infinite wait, so that the destructor
// does not go on while the thread still uses the object.
void CServerUpdater::StopThread() {
    Helper::CThread::StopThread(1000, 10, false, false);
    Helper::CThread::StopThread(Helper::CThread::INFINITE_WAIT, 1, false, false);
}

// Milliseconds until the next occurrence of updateTime. From 23:00 to 03:00 the difference is
// 10800000 - 82800000 = -72000000, and adding a day gives 14400000, four hours. Equal times give
// 0.
int CServerUpdater::WaitMs(System::TDateTime now, System::TDateTime updateTime) {
    int wait = MsOfDay(updateTime) - MsOfDay(now);
    if (wait < 0) wait += DayMs;
    return wait;
}

// True means that a check is due, false that the thread is to stop. The first call returns at
// once; later ones sleep on the stop event, so a stop request wakes them before the update time.
bool CServerUpdater::WaitForExecute() {
    if (StopEvent().IsSet()) return false;
    if (m_FirstCheck) {
        m_FirstCheck = false;
        return true;
    }
    return !StopEvent().Wait(WaitMs(m_Env.Clock(), m_Params.UpdateTime));
}

// Splits a proxy setting: "http=proxy:8080" gives host "proxy" and port 8080. Without a colon the
// whole rest is read as the port, so "8080" leaves the host empty. atoi stops at the first
// non-digit, so anything after the port number is ignored.
void CServerUpdater::ParseProxyText(const std::string& text, std::string* host, int* port) {
    host->clear();
    *port = 0;
    std::size_t start = 0;
    const auto label = text.find("http=");
    if (label != std::string::npos) start = label + 5;
    if (start >= text.size()) return;
    const std::string rest = text.substr(start);
    const auto colon = rest.find(':');
    if (colon == std::string::npos) {
        *port = std::atoi(rest.c_str());
        return;
    }
    *host = rest.substr(0, colon);
    *port = std::atoi(rest.c_str() + colon + 1);
}

// Returns what follows the last slash or backslash, whichever comes later: "updates/setup.run"
// gives "setup.run". The result holds no separator, and it is empty when the text ends in one, has
// none, or has its only one at position 0.
std::string CServerUpdater::ExtractFileNameFromURL(const std::string& url) {
    const auto slash = url.rfind('/');
    const auto back = url.rfind('\\');
    std::size_t pos = std::string::npos;
    if (slash != std::string::npos) pos = slash;
    if (back != std::string::npos && (pos == std::string::npos || back > pos)) pos = back;
    if (pos == std::string::npos || pos == 0) return {};
    return url.substr(pos + 1);
}

// Fills the offer's members even when it returns false, so they are valid only after true. A
// missing or non-numeric build becomes 0 and fails. A missing signature does not fail here; it is
// left to the signature check.
bool CServerUpdater::ParseVersionInfo(const std::string& text) {
    const Ini::CIniFile ini = Ini::CIniFile::Parse(text);
    const std::string build = ini.Value("Version", "DistribVersion").value_or("");
    m_DistribVersion = std::atoi(build.c_str());
    m_DistribURL = ini.Value("Version", "DistribURL").value_or("");
    // Upper case to match FileDigest, whose hex digits are upper case; CheckCRC compares the texts
    // exactly.
    m_DistribHash = Upper(ini.Value("Version", "DistribHash").value_or(""));
    m_DistribSignature = ini.Value("Version", "DistribSignature").value_or("");
    return m_DistribVersion > 0 && !m_DistribURL.empty() && !m_DistribHash.empty();
}

// MD5 of the whole file as 32 upper-case hex digits. Reading with pread leaves the descriptor's
// position alone, so the same descriptor can be used again afterwards. The output is set only on
// success.
bool CServerUpdater::FileDigest(int fd, std::string* digest) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return false;
    unsigned char buf[4096];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
        pos += n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return false;
    std::string text;
    char hex[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", md[i]);
        text += hex;
    }
    *digest = text;
    return true;
}

bool CServerUpdater::CheckCRC(int fd, std::string* digest) {
    std::string text;
    if (!FileDigest(fd, &text)) {
        Log("%s: Exception %s", "CServerUpdater::CheckCRC", std::strerror(errno));
        return false;
    }
    if (digest) *digest = text;
    return text == m_DistribHash;
}

bool CServerUpdater::ReadInternetFile(const std::string& url, int fd, std::uint64_t maxBytes) {
    Net::CCurlDownloader curl;
    Net::IDownloader& downloader = m_Env.Downloader ? *m_Env.Downloader : curl;
    Net::CDownloadOptions options;
    options.Proxy = m_Proxy;
    options.MaxBytes = maxBytes;
    // Reports false once a stop is requested, which is how StopThread reaches a download in
    // progress.
    options.Progress = [this](std::uint64_t, std::uint64_t) { return !StopEvent().IsSet(); };
    std::string error;
    const int rc = downloader.Download(url, fd, options, &error);
    if (rc == 0) return true;
    Log("[AutoUpdate][E]: Ошибка %X при получении файла обновления %s", static_cast<unsigned>(rc), url.c_str());
    return false;
}

// Only a negative code counts as failure. An exit code of 5, for example, is logged and still
// returns true, which ends the thread's loop.
bool CServerUpdater::InstallFile(int fd, const std::string& path) {
    Log("[AutoUpdate]: Установка программы %s", path.c_str());
    CSpawnLauncher spawn;
    ISetupLauncher& launcher = m_Env.Launcher ? *m_Env.Launcher : spawn;
    std::string error;
    const int code = launcher.Launch(fd, path, {"/verysilent", "/auto", "/SP-", "/SUPPRESSMSGBOXES"}, &error);
    if (code < 0) {
        Log("[AutoUpdate][E]: Программа установки %s не запущена или прервана: %s", path.c_str(), error.c_str());
        return false;
    }
    Log("[AutoUpdate]: Программа установки %s завершилась с кодом %d", path.c_str(), code);
    return true;
}

// True ends the thread: updating is not permitted here, or the setup has run. False, whether for
// an error or for no newer build, leaves the loop waiting for the next update time.
bool CServerUpdater::CheckForUpdate() {
    if (!m_Env.CanUpdate()) return true;
    if (m_Env.PublicKey->empty()) {
        Log("[AutoUpdate]: Не задан открытый ключ подписи обновлений. Обновление не будет произведено");
        return false;
    }
    // Declared before the setup descriptor, so it is destroyed after it, and the folder still
    // exists while InstallFile runs.
    CPrivateFolder folder(m_Env.TempRoot);
    if (folder.Path().empty()) {
        Log("[AutoUpdate][E]: Не удалось создать каталог в %s: %s", m_Env.TempRoot.c_str(), std::strerror(errno));
        return false;
    }
    Log("[AutoUpdate]: Поиск обновлений на %s", m_Params.UpdateServer.c_str());
    const std::string versionFile = folder.Path() + "/torvel.version";
    {
        // O_EXCL makes the open fail if the name already exists, a symbolic link included. The
        // file is opened for reading too, because ReadAll takes the text back through the same
        // descriptor.
        CFd fd(::open(versionFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0 ||
            !ReadInternetFile(m_Params.UpdateServer + "/updates/torvel.version", fd.Get(), m_Env.MaxVersionFileBytes))
            return false;
        if (!ParseVersionInfo(ReadAll(fd.Get()))) return false;
    }
    const int local = m_Env.LocalBuild();
    // Only a higher build goes on: with 120 installed, an offer of 120 or 119 stops here and 121
    // is downloaded.
    if (local >= m_DistribVersion) {
        Log("[AutoUpdate]: Обновления сервера не требуются (на сервере %d, локально %d)", m_DistribVersion, local);
        return false;
    }
    const std::string name = ExtractFileNameFromURL(m_DistribURL);
    // The name is appended to the folder's path, where "." and ".." would mean a directory and not
    // a file.
    if (name.empty() || name == "." || name == "..") {
        Log("[AutoUpdate][E]: В адресе %s нет имени файла. Обновление не будет произведено", m_DistribURL.c_str());
        return false;
    }
    const std::string setupFile = folder.Path() + "/" + name;
    {
        // The block closes this descriptor before the setup is started: Linux refuses to execute a
        // file that is still open for writing.
        CFd out(::open(setupFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.Get() < 0) {
            Log("[AutoUpdate][E]: Не удалось создать файл %s: %s", setupFile.c_str(), std::strerror(errno));
            return false;
        }
        Log("[AutoUpdate]: Загрузка обновления с %s", m_DistribURL.c_str());
        if (!ReadInternetFile(m_DistribURL, out.Get(), m_Env.MaxSetupBytes)) return false;
        if (::fsync(out.Get()) != 0) return false;
    }
    // From here on one read-only descriptor: the bytes checked are the bytes started.
    CFd setup(::open(setupFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // The file was created with mode 0600; 0500 adds the right to execute and takes away the right
    // to write.
    if (setup.Get() < 0 || ::fchmod(setup.Get(), 0500) != 0) {
        Log("[AutoUpdate][E]: Не удалось открыть файл %s: %s", setupFile.c_str(), std::strerror(errno));
        return false;
    }
    std::string digest;
    if (!CheckCRC(setup.Get(), &digest)) {
        Log("[AutoUpdate]: CRC загруженного файла %s (CRC: %s) не совпадает с заданной (%s, DistribCRC: %s). "
            "Обновление не будет произведено",
            setupFile.c_str(), digest.c_str(), m_DistribURL.c_str(), m_DistribHash.c_str());
        return false;
    }
    // The description itself is unsigned: the signature covers the offered build and the file
    // name with the bytes, so an older signed setup offered as a newer build is refused.
    std::string why;
    if (!Sign::VerifySetupFile(Sign::TSetupKind::Server, m_DistribVersion, name, setup.Get(), m_DistribSignature,
                               *m_Env.PublicKey, &why)) {
        Log("[AutoUpdate]: Подпись загруженного файла %s не подтверждена (%s). Обновление не будет произведено",
            setupFile.c_str(), why.c_str());
        return false;
    }
    return InstallFile(setup.Get(), setupFile);
}

int CServerUpdater::WorkThread() {
    // The download's proxy, taken once per run.
    m_Proxy.clear();
    // The proxy is used only when it is switched on and has both a host and a positive port;
    // otherwise m_Proxy stays empty.
    if (m_Params.UseProxy && !m_Params.HTTPProxy.empty() && m_Params.HTTPPort > 0)
        m_Proxy = m_Params.HTTPProxy + ":" + std::to_string(m_Params.HTTPPort);
    while (WaitForExecute()) {
        if (CheckForUpdate()) break;
    }
    return 0;
}

}  // namespace Alg
