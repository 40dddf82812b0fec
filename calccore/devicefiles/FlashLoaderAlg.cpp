/*
 * Runs a flash card load in two phases: the reader turns the card into a temporary data file, then
 * the importer takes that file in. The loader is the observer of both, and its two OnStep methods
 * rescale their progress for the caller's observer and bring the stop request back in m_Abort.
 * LoadFromFlash also removes the temporary file on success, stop and error.
 */
#include "calccore/devicefiles/FlashLoaderAlg.h"

#include "calccore/devicefiles/FlashImport.h"

#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Alg {

// Members initialise in declaration order, so the owning pointers exist before the raw ones are
// taken from them.
CFlashLoaderAlg::CFlashLoaderAlg()
    : m_OwnImporter(std::make_unique<CFlashImporter>()),
      m_OwnStore(std::make_unique<CFlashCardStore>()),
      m_Importer(m_OwnImporter.get()),
      m_Store(m_OwnStore.get()) {}

CFlashLoaderAlg::CFlashLoaderAlg(IFlashImporter* importer, CImageToFileAlg::ICardStore* store)
    : m_Importer(importer), m_Store(store) {}

CFlashLoaderAlg::~CFlashLoaderAlg() = default;

void CFlashLoaderAlg::OnStep(const int position, const std::string& step, const int total, bool* abort) {
    // The import fills the upper half of the scale: step 50 of 200 gives 31. An unknown total
    // stays at 25.
    const int pos = total > 0 ? static_cast<int>(25 + position * 25.0 / total) : 25;
    if (m_Observer) m_Observer->OnStep(pos, step, 51, abort);
    m_Abort = *abort;
}

void CFlashLoaderAlg::OnStep(CImageToFileAlg*, const int position, const std::string& step, const int, bool* abort) {
    // The card phase fills the lower half, with 115 as its full count: step 23 gives 5.
    if (m_Observer) m_Observer->OnStep(static_cast<int>(position * 25.0 / 115), step, 51, abort);
    m_Abort = *abort;
}

bool CFlashLoaderAlg::IsDataFlashPresent() {
    CImageToFileAlg reader(nullptr);
    // The flag tells a list that was set, even an empty one, from none set.
    if (m_HaveCandidates) reader.SetCandidateDisks(m_Candidates);
    return reader.IsDataFlashPresent();
}

void CFlashLoaderAlg::RemoveFile() {
    if (m_FileName.empty() || m_NotDeleteFile) return;
    // A file that is already gone is no error; other failures are logged and do not stop the load.
    if (std::remove(m_FileName.c_str()) != 0 && errno != ENOENT)
        Log::WriteToLog("[CFlashLoaderAlg]: не удалось удалить %s: %s", m_FileName.c_str(), std::strerror(errno));
}

void CFlashLoaderAlg::LoadFromFlash(IObserver* observer) {
    m_Observer = observer;
    m_Abort = false;
    // Cleared first, so that a failure before the conversion ends cannot delete the file of an
    // earlier load.
    m_FileName.clear();
    try {
        CImageToFileAlg reader(this, m_Store);
        if (m_HaveCandidates) reader.SetCandidateDisks(m_Candidates);
        if (!m_TempFolder.empty()) reader.SetTempFolder(m_TempFolder);
        const std::string drive = reader.DriveName();
        m_FileName = reader.ConvertToData(drive);
        if (!m_Abort && m_Importer && !m_FileName.empty()) {
            // The import writes to copies, so the stored ids keep their old values if it throws.
            int carId = m_CarId, sessionId = m_SessionId;
            m_Importer->ImportFile(m_FileName, this, carId, sessionId);
            m_CarId = carId;
            m_SessionId = sessionId;
        }
        RemoveFile();
    } catch (const Except::CException&) {
        RemoveFile();
        bool abort = m_Abort;
        if (observer) observer->OnStep(1, "Ошибка при вставке", 1, &abort);
        m_Abort = abort;
        throw;
    } catch (...) {
        RemoveFile();
        throw;
    }
    // This closing report is sent after a stop as well, but not after an exception.
    bool abort = m_Abort;
    if (observer) observer->OnStep(2, "Завершение работы", 2, &abort);
    m_Abort = abort;
}

}  // namespace Alg
