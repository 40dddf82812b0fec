/*
 * Downloads one URL with libcurl, writing the body straight to the caller's file descriptor.
 * Download blocks in curl_easy_perform, which hands arriving data to WriteBody and calls
 * OnProgress along the way. Either callback can stop the transfer by its return value, leaving the
 * reason in the shared CTransfer, from which Download then chooses the result code and message.
 */
#include "platform/httpget/HttpDownload.h"

#include <curl/curl.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

namespace Net {

namespace {

struct CTransfer {
    int Fd;
    const CDownloadOptions* Options;
    bool WriteFailed = false;
    bool Cancelled = false;
    bool TooLarge = false;
    std::uint64_t Received = 0;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CTransfer*>(user);
    const size_t total = size * count;
    // Without a length announced (or with a false one) the bound holds for what arrives.
    t->Received += total;
    if (t->Received > t->Options->MaxBytes) {
        // The chunk that crosses the bound is not written: with a bound of 1000 and 900 received,
        // 200 more leave 900 in the file. Returning 0 makes libcurl report a write error, so the
        // flag tells this case from a failed write.
        t->TooLarge = true;
        return 0;
    }
    size_t done = 0;
    // One write may take only part of the chunk, so the loop goes on from what was done.
    while (done < total) {
        const ssize_t n = ::write(t->Fd, data + done, total - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            t->WriteFailed = true;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    return total;
}

// The total is 0 while libcurl does not know the size.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<CTransfer*>(user);
    if (t->Options->Progress &&
        !t->Options->Progress(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal))) {
        t->Cancelled = true;
        return 1;
    }
    return 0;
}

void GlobalInit() {
    // Simultaneous first downloads wait here until libcurl's global setup has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

int CCurlDownloader::Download(const std::string& url, int fd, const CDownloadOptions& options, std::string* error) {
    GlobalInit();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        if (error) *error = "curl_easy_init";
        return CURLE_FAILED_INIT;
    }
    CTransfer transfer{fd, &options};
    CURL* h = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only the web's two schemes, also after a redirection.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // A status of 400 or more fails the transfer, so an error page's body is not saved as the
    // file.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSec);
    curl_easy_setopt(h, CURLOPT_PROXY, options.Proxy.empty() ? "" : ("http://" + options.Proxy).c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // libcurl leaves progress calls off by default; without this line OnProgress would not run and
    // nothing could cancel.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) return 0;
    // The flags come before libcurl's code, which says only that a callback stopped the transfer.
    if (transfer.Cancelled) {
        if (error) *error = "загрузка прервана";
        return CancelledCode;
    }
    if (transfer.TooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        if (error) *error = "ответ больше " + std::to_string(options.MaxBytes) + " байт";
        return TooLargeCode;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (error) *error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (transfer.WriteFailed && error) *error = "ошибка записи файла";
    // A missing page gives 404, while a refused connection gives libcurl's own code, 7.
    return rc == CURLE_HTTP_RETURNED_ERROR && status > 0 ? static_cast<int>(status) : static_cast<int>(rc);
}

}  // namespace Net
