/*
 * Wraps minizip's C handles in a reader and a writer that close them on destruction and turn its
 * status codes into CError. Reading holds two limits at once, the caller's for one entry and a
 * total that shrinks with each successful read. Writing adds complete entries one after another,
 * and Close then finishes the archive and reports whether that worked.
 */
#include "platform/zip/ZipPackage.h"

#include "platform/zip/EntryTime.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <vector>

namespace Zip {

CError::CError(EKind kind, const std::string& entry)
    : std::runtime_error("zip: " + entry), Kind(kind), Entry(entry) {}

CReader::CReader(const std::string& fileName)
{
    m_Zip = unzOpen64(fileName.c_str());
    if (!m_Zip)
        throw CError(CError::NotZip, fileName);
}

CReader::~CReader()
{
    if (m_Zip)
        unzClose(static_cast<unzFile>(m_Zip));
}

std::optional<std::string> CReader::Read(const std::string& entryName, std::size_t maxBytes)
{
    auto* zf = static_cast<unzFile>(m_Zip);
    if (unzLocateFile(zf, entryName.c_str(), 2) != UNZ_OK)
        return std::nullopt;
    // The tighter limit wins: with 1000 bytes allowed for the entry and 300 left of the total, 301
    // bytes are already too many.
    maxBytes = std::min(maxBytes, m_TotalLeft);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw CError(CError::Damaged, entryName);
    // Refuses by the declared size before anything is inflated, which also keeps the reserve below
    // within the limit.
    if (info.uncompressed_size > maxBytes)
        throw CError(CError::TooLarge, entryName);
    if (unzOpenCurrentFile(zf) != UNZ_OK)
        throw CError(CError::Damaged, entryName);
    std::string out;
    out.reserve(static_cast<std::size_t>(info.uncompressed_size));
    std::vector<char> chunk(64 * 1024);
    int got = 0;
    // The declared size may lie: the limit holds for what is really inflated.
    while ((got = unzReadCurrentFile(zf, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
        if (out.size() + static_cast<std::size_t>(got) > maxBytes) {
            unzCloseCurrentFile(zf);
            throw CError(CError::TooLarge, entryName);
        }
        out.append(chunk.data(), static_cast<std::size_t>(got));
    }
    // The checksum is checked on close.
    const int closed = unzCloseCurrentFile(zf);
    // A negative count means that inflating failed. The entry has been closed by now in either
    // case, so the reader can go on to another one.
    if (got < 0 || closed != UNZ_OK)
        throw CError(CError::Damaged, entryName);
    // Charges the bytes really inflated: 1000 left and an entry of 400 leave 600 for later reads.
    m_TotalLeft -= out.size();
    return out;
}

CWriter::CWriter(const std::string& fileName)
{
    m_Zip = zipOpen64(fileName.c_str(), APPEND_STATUS_CREATE);
    if (!m_Zip)
        throw CError(CError::WriteFailed, fileName);
}

// Closes an archive for which Close was not called, for instance after Add threw. A failure here
// goes unreported, so callers that need the result must call Close.
CWriter::~CWriter()
{
    if (m_Zip)
        zipClose(static_cast<zipFile>(m_Zip), nullptr);
}

void CWriter::Add(const std::string& entryName, const std::string& bytes)
{
    auto* zf = static_cast<zipFile>(m_Zip);
    zip_fileinfo info{};
    StampNow(info);
    if (zipOpenNewFileInZip64(zf, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, bytes.size() > 0xffffffffu ? 1 : 0) != ZIP_OK ||
        zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK ||
        zipCloseFileInZip(zf) != ZIP_OK)
        throw CError(CError::WriteFailed, entryName);
}

void CWriter::Close()
{
    auto* zf = static_cast<zipFile>(m_Zip);
    // Cleared before zipClose, which releases the handle even when it fails; otherwise the
    // destructor would close it a second time after the throw.
    m_Zip = nullptr;
    if (zipClose(zf, nullptr) != ZIP_OK)
        throw CError(CError::WriteFailed, std::string());
}

}  // namespace Zip
