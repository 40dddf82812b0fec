/*
 * Wraps one libcurl easy handle as a small FTP client. The constructor sets the options that last
 * for the session; a request then sets its own address and mode and runs through CImpl::Perform,
 * which leaves the error text, the curl code and the reply code that LastError and LinkLost read.
 * The folder entered with SetCurrentDirectory is kept here as part of later addresses, so that
 * call must succeed before Store can write into the folder. A session without a handle refuses its
 * requests.
 */
#include "crash/faultpack/FtpSession.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "crash/faultpack/FtpSettings.h"

namespace BugCheck {

struct CFtpSession::CImpl {
    CURL* curl = nullptr;
    std::string base;     // "ftp://host:port/"
    std::string current;  // the current folder, escaped, with a trailing "/"
    // libcurl keeps a pointer to this array and writes into it during requests, so it must live as
    // long as the handle. Copies made here stop one byte short, which leaves the closing zero.
    char errorText[CURL_ERROR_SIZE] = {};
    CURLcode lastCode = CURLE_OK;
    long responseCode = 0;

    // Reading side of an upload from memory.
    const std::string* upload = nullptr;
    std::size_t uploaded = 0;

    // Clears the old text first, since libcurl need not write one for a failure; the generic text
    // for the code then fills the gap.
    bool Perform() {
        errorText[0] = '\0';
        lastCode = curl_easy_perform(curl);
        long code = 0;
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) responseCode = code;
        if (lastCode != CURLE_OK && errorText[0] == '\0')
            std::strncpy(errorText, curl_easy_strerror(lastCode), sizeof errorText - 1);
        return lastCode == CURLE_OK;
    }

    // A "/" in the name becomes "%2F" and a blank "%20", so the name stays one part of the
    // address. If curl gives no text the result is empty.
    std::string Escape(const std::string& name) const {
        char* escaped = curl_easy_escape(curl, name.c_str(), static_cast<int>(name.size()));
        if (escaped == nullptr) return std::string();
        std::string result(escaped);
        curl_free(escaped);
        return result;
    }

    // Hands out the next piece and returns 0 once all is read, which ends the upload: 40000 bytes
    // read through 16384-byte buffers go as 16384, 16384, 7232 and 0. Valid only while Store has
    // upload set.
    static size_t ReadUpload(char* buffer, size_t size, size_t count, void* self) {
        auto* impl = static_cast<CImpl*>(self);
        const std::size_t left = impl->upload->size() - impl->uploaded;
        const std::size_t n = std::min(left, size * count);
        std::memcpy(buffer, impl->upload->data() + impl->uploaded, n);
        impl->uploaded += n;
        return n;
    }

    static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }
};

namespace {

std::once_flag g_CurlInit;

}  // namespace

void CFtpSession::Prepare() {
    std::call_once(g_CurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CFtpSession::CFtpSession(const CFtpSettings& settings, const std::string& agent) : m_Impl(std::make_unique<CImpl>()) {
    Prepare();
    CURL* curl = curl_easy_init();
    m_Impl->curl = curl;
    if (curl == nullptr) {
        std::strncpy(m_Impl->errorText, "curl_easy_init failed", sizeof m_Impl->errorText - 1);
        m_Impl->lastCode = CURLE_FAILED_INIT;
        return;
    }
    m_Impl->base = "ftp://" + settings.host + ":" + std::to_string(settings.port) + "/";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_Impl->errorText);
    // Keeps libcurl from using signals for its time-outs, which would not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct access, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings.login.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutSec));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(settings.responseTimeoutSec));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, settings.responseTimeoutSec * 1000L);
    // Less than 1 byte a second for responseTimeoutSec seconds ends a stalled transfer with
    // CURLE_OPERATION_TIMEDOUT, which LinkLost counts as a lost link.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.responseTimeoutSec));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);  // passive mode (EPSV, then PASV)
    // Enters the whole folder with one CWD and stores under the bare file name; the SITE CHMOD in
    // Store relies on this, as it names the file without its folder.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CImpl::Discard);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CImpl::ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, m_Impl.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
}

CFtpSession::~CFtpSession() {
    if (m_Impl->curl != nullptr) curl_easy_cleanup(m_Impl->curl);
}

bool CFtpSession::Opened() const {
    return m_Impl->curl != nullptr;
}

bool CFtpSession::CreateDirectory(const std::string& name) {
    CURL* curl = m_Impl->curl;
    if (curl == nullptr) return false;
    // The folder name is ours (host name and GUID), never a path: no line breaks can reach here.
    if (name.find_first_of("\r\n/") != std::string::npos) {
        std::strncpy(m_Impl->errorText, "invalid folder name", sizeof m_Impl->errorText - 1);
        m_Impl->lastCode = CURLE_URL_MALFORMAT;
        return false;
    }
    const std::string command = "MKD " + name;
    curl_slist* quote = curl_slist_append(nullptr, command.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, m_Impl->base.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    const bool ok = quote != nullptr && m_Impl->Perform();
    // libcurl holds only the pointer to the list: it is taken back before the list is freed, and
    // the next request does not send MKD again.
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
    return ok;
}

bool CFtpSession::SetCurrentDirectory(const std::string& name) {
    CURL* curl = m_Impl->curl;
    if (curl == nullptr) return false;
    const std::string folder = m_Impl->Escape(name) + "/";
    // Built from base, not from the folder entered before, so the name counts from the account's
    // initial folder. current changes only after the server accepted the new folder.
    const std::string url = m_Impl->base + folder;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (!m_Impl->Perform()) return false;
    m_Impl->current = folder;
    return true;
}

CFtpSession::StoreFailure CFtpSession::Store(const std::string& name, const std::string& data) {
    CURL* curl = m_Impl->curl;
    if (curl == nullptr) return StoreFailure::Open;
    const std::string url = m_Impl->base + m_Impl->current + m_Impl->Escape(name);
    // Only a pointer is kept, so data must stay unchanged until Perform returns; uploaded restarts
    // at 0 for ReadUpload and for the choice of the failure below.
    m_Impl->upload = &data;
    m_Impl->uploaded = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    // A report carries the trap's dump of registers and stack, which may hold what was typed
    // last: the stored file is the account's only. Servers without SITE CHMOD ("*": a refusal
    // is no failure) keep their own modes.
    curl_slist* after = nullptr;
    if (name.find_first_of("\r\n") == std::string::npos)
        after = curl_slist_append(nullptr, ("*SITE CHMOD 600 " + name).c_str());
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after);
    const bool ok = m_Impl->Perform();
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(after);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    m_Impl->upload = nullptr;
    if (ok) return StoreFailure::None;
    // Data already on its way means the file was opened and the write failed.
    return m_Impl->uploaded > 0 || m_Impl->lastCode == CURLE_SEND_ERROR || m_Impl->lastCode == CURLE_UPLOAD_FAILED
               ? StoreFailure::Write
               : StoreFailure::Open;
}

std::string CFtpSession::LastError() const {
    return fmt::format("{} ({}) ({})", m_Impl->errorText, static_cast<int>(m_Impl->lastCode), m_Impl->responseCode);
}

}  // namespace BugCheck

namespace BugCheck {

bool CFtpSession::LinkLost() const {
    // Looks only at the latest request, so the answer is false after a success.
    switch (m_Impl->lastCode) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_CANT_GET_HOST:
            return true;
        default:
            return false;
    }
}

}  // namespace BugCheck
