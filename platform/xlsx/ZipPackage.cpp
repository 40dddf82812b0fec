/*
 * Forwards package reads and writes to the Zip classes and rethrows their Zip::CError as the
 * workbook's CError with a message for the user.
 */
#include "platform/xlsx/ZipPackage.h"

#include "platform/xlsx/Workbook.h"

namespace Xlsx {

// A function try block, because m_Zip is opened in the initializer list, where a try inside the
// body would not catch its error.
CZipReader::CZipReader(const std::string& fileName) try : m_Zip(fileName) {
} catch (const Zip::CError&) {
    throw CError("Файл не является книгой .xlsx (архив zip не читается)");
}

// A missing part comes back as an empty optional; only an oversized or damaged one throws.
std::optional<std::string> CZipReader::Read(const std::string& partName, std::size_t maxBytes)
{
    try {
        return m_Zip.Read(partName, maxBytes);
    } catch (const Zip::CError& e) {
        if (e.Kind == Zip::CError::TooLarge)
            throw CError("Часть книги " + partName + " слишком велика");
        throw CError("Повреждена часть книги " + partName);
    }
}

CZipWriter::CZipWriter(const std::string& fileName) try : m_Zip(fileName) {
} catch (const Zip::CError&) {
    throw CError("Не удаётся создать файл " + fileName);
}

void CZipWriter::Add(const std::string& partName, const std::string& bytes)
{
    try {
        m_Zip.Add(partName, bytes);
    } catch (const Zip::CError&) {
        throw CError("Ошибка записи части книги " + partName);
    }
}

void CZipWriter::Close()
{
    try {
        m_Zip.Close();
    } catch (const Zip::CError&) {
        throw CError("Ошибка записи книги");
    }
}

}  // namespace Xlsx
