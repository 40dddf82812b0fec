#pragma once
// Net::CCurlDownloader: downloads one HTTP or HTTPS address into an open file through libcurl,
// through a proxy or directly, with a progress callback that may cancel the transfer.
#include <cstdint>
#include <functional>
#include <string>

namespace Net {

struct CDownloadOptions {
    // "host:port" of an HTTP proxy; empty = a direct connection (the environment's proxy
    // variables are not used either).
    std::string Proxy;
    // Called while data arrive (received, expected or 0); false cancels the download.
    std::function<bool(std::uint64_t, std::uint64_t)> Progress;
    long ConnectTimeoutSec = 30;
    // Bytes the body may have: a larger answer (announced or received) ends the download with
    // TooLargeCode. An address can answer with anything, for ever.
    std::uint64_t MaxBytes = 256ull << 20;
};

class IDownloader {
public:
    virtual ~IDownloader() = default;
    // Writes the body into fd (from its current position). Returns 0 on success, else an error
    // code (the HTTP status for an error answer, else the transfer library's code, with
    // CancelledCode for a cancel) and *error says what went wrong.
    virtual int Download(const std::string& url, int fd, const CDownloadOptions& options, std::string* error) = 0;

    static constexpr int CancelledCode = 0x80004004;
    static constexpr int TooLargeCode = 63;  // libcurl's CURLE_FILESIZE_EXCEEDED
};

class CCurlDownloader : public IDownloader {
public:
    int Download(const std::string& url, int fd, const CDownloadOptions& options, std::string* error) override;
};

}  // namespace Net
