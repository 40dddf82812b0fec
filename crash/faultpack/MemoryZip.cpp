/*
 * Builds a ZIP archive in memory by giving minizip a set of stream callbacks that work on one
 * CBuffer. The constructor opens the archive, Add writes entries one after another, and Finish
 * closes it and copies the bytes out; after that, or when opening failed, both return ZIP_ERRNO.
 * The callbacks share the buffer's position and error mark, and m_Buffer must outlive the open
 * archive, since minizip works through its address.
 */
#include "crash/faultpack/MemoryZip.h"

#include "platform/zip/EntryTime.h"

#include <minizip/zip.h>

#include <cstring>
#include <string>
#include <vector>

namespace BugCheck {

// The archive's bytes; the stream position of the callbacks.
struct CMemoryZip::CBuffer {
    std::vector<char> bytes;   // what was written so far: the file's length is its size
    std::size_t position = 0;  // current stream position
    std::size_t capacity = 0;
    int error = 0;
};

namespace {

using Buffer = CMemoryZip::CBuffer;

// There is one stream only: the buffer passed as opaque is returned as the stream, and the other
// callbacks cast it back.
voidpf ZCALLBACK OpenFile(voidpf opaque, const char*, int) {
    return opaque;
}

uLong ZCALLBACK ReadFile(voidpf, voidpf stream, void* buf, uLong size) {
    auto* b = static_cast<Buffer*>(stream);
    const std::size_t n =
        b->position < b->bytes.size() ? std::min<std::size_t>(size, b->bytes.size() - b->position) : 0;
    std::memcpy(buf, b->bytes.data() + b->position, n);
    b->position += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK WriteFile(voidpf, voidpf stream, const void* buf, uLong size) {
    auto* b = static_cast<Buffer*>(stream);
    // Comparing against capacity - size avoids an overflowing sum, and the first test keeps that
    // difference from wrapping. With capacity 100 and position 90, 20 bytes fail as 90 > 80.
    // Nothing resets error afterwards.
    if (size > b->capacity || b->position > b->capacity - size) {
        b->error = 1;
        return 0;  // does not fit: minizip reports ZIP_ERRNO
    }
    // Grows only when writing past the end; minizip also goes back to rewrite bytes inside the
    // archive, such as an entry's header, and these are overwritten in place.
    if (b->bytes.size() < b->position + size) b->bytes.resize(b->position + size);
    std::memcpy(b->bytes.data() + b->position, buf, size);
    b->position += size;
    return size;
}

long ZCALLBACK TellFile(voidpf, voidpf stream) {
    return static_cast<long>(static_cast<Buffer*>(stream)->position);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, uLong offset, int origin) {
    auto* b = static_cast<Buffer*>(stream);
    std::size_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = b->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = b->bytes.size();
            break;
        default:
            return -1;
    }
    if (offset > b->capacity || base > b->capacity - offset) return -1;
    b->position = base + offset;
    return 0;
}

// Nothing is freed here, because Finish still reads the bytes after zipClose.
int ZCALLBACK CloseFile(voidpf, voidpf) {
    return 0;
}

int ZCALLBACK ErrorFile(voidpf, voidpf stream) {
    return static_cast<Buffer*>(stream)->error;
}

}  // namespace

CMemoryZip::CMemoryZip(std::size_t capacity) : m_Buffer(std::make_unique<CBuffer>()) {
    m_Buffer->capacity = capacity;
    zlib_filefunc_def functions{};
    functions.zopen_file = OpenFile;
    functions.zread_file = ReadFile;
    functions.zwrite_file = WriteFile;
    functions.ztell_file = TellFile;
    functions.zseek_file = SeekFile;
    functions.zclose_file = CloseFile;
    functions.zerror_file = ErrorFile;
    functions.opaque = m_Buffer.get();
    m_Zip = zipOpen2("memory", APPEND_STATUS_CREATE, nullptr, &functions);
}

CMemoryZip::~CMemoryZip() {
    if (m_Zip != nullptr) zipClose(static_cast<zipFile>(m_Zip), nullptr);  // abandoned archive: the result is moot
}

int CMemoryZip::Add(const std::string& name, const std::string& data) {
    if (m_Zip == nullptr) return ZIP_ERRNO;
    zipFile zip = static_cast<zipFile>(m_Zip);
    zip_fileinfo info{};
    Zip::StampNow(info);
    int rc = zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION);
    if (rc != ZIP_OK) return rc;
    std::size_t done = 0;
    while (rc == ZIP_OK && done < data.size()) {
        // minizip takes the length as unsigned, so the data goes in pieces of at most 1 MiB: 2.5
        // MiB make three calls.
        const std::size_t chunk = std::min<std::size_t>(data.size() - done, 1u << 20);
        rc = zipWriteInFileInZip(zip, data.data() + done, static_cast<unsigned>(chunk));
        done += chunk;
    }
    // The entry is closed after a failed write too, and the write's code is preferred as the
    // earlier cause. Empty data skips the loop and gives an empty entry.
    const int closed = zipCloseFileInZip(zip);
    return rc != ZIP_OK ? rc : closed;
}

int CMemoryZip::Finish(std::string& bytes) {
    if (m_Zip == nullptr) return ZIP_ERRNO;
    const int rc = zipClose(static_cast<zipFile>(m_Zip), nullptr);
    // Cleared even on failure, so the destructor does not close the archive a second time.
    m_Zip = nullptr;
    if (rc != ZIP_OK) return rc;
    bytes.assign(m_Buffer->bytes.begin(), m_Buffer->bytes.end());
    return ZIP_OK;
}

std::string CMemoryZip::ErrorText(int code) {
    switch (code) {
        case ZIP_OK:
            return "no error";
        case ZIP_ERRNO:
            return "write error or archive full";
        case ZIP_PARAMERROR:
            return "invalid parameter";
        case ZIP_BADZIPFILE:
            return "bad zip file";
        case ZIP_INTERNALERROR:
            return "internal error";
        default:
            return "unknown error " + std::to_string(code);
    }
}

}  // namespace BugCheck
