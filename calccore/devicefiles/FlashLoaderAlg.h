#pragma once
// Alg::CFlashLoaderAlg: reads a flash card into a temporary data file, imports the file, and
// removes it; both phases report on one progress scale of 51 steps.
#include "calccore/devicefiles/ImageToFileAlg.h"
#include "calccore/import/ImportObserver.h"

#include <memory>
#include <string>

namespace Alg {

// Progress of a long operation; set *abort to stop it. The import's observer, so the loader
// passes itself to the import.
using IProgressObserver = IImportObserver;

// The import of one data file, as the loader needs it (joined up by the import algorithm).
class IFlashImporter {
public:
    virtual ~IFlashImporter() = default;
    // Imports the file at once; carId and sessionId receive the car and series written.
    virtual void ImportFile(const std::string& path, IProgressObserver* observer, int& carId, int& sessionId) = 0;
};

class CFlashLoaderAlg : public IProgressObserver, public CImageToFileAlg::IObserver {
public:
    using IObserver = IProgressObserver;

    // Imports with Alg::CInputDataAlg and compares the card with the stored points of the
    // database the calling thread is connected to.
    CFlashLoaderAlg();
    // With the import and the stored-point look-up given (not owned); a null store means
    // nothing is stored yet.
    explicit CFlashLoaderAlg(IFlashImporter* importer, CImageToFileAlg::ICardStore* store = nullptr);
    ~CFlashLoaderAlg() override;

    // Disks probed for the card (tests pass image files); default: every block device.
    void SetCandidateDisks(std::vector<std::string> paths) {
        m_Candidates = std::move(paths);
        m_HaveCandidates = true;
    }
    void SetTempFolder(std::string folder) { m_TempFolder = std::move(folder); }

    // Raises what the reader or the import raises. The temporary file is removed after the
    // import, after a stop and after an error, unless SetNotDeleteFile(true).
    void LoadFromFlash(IObserver* observer);
    bool IsDataFlashPresent();
    void SetNotDeleteFile(const bool keep) { m_NotDeleteFile = keep; }
    int CarId() const { return m_CarId; }
    int SessionId() const { return m_SessionId; }
    // The temporary file of the last load (kept only with SetNotDeleteFile).
    const std::string& FileName() const { return m_FileName; }

    void OnStep(const int position, const std::string& step, const int total, bool* abort) override;
    void OnStep(CImageToFileAlg* sender, const int position, const std::string& step, const int total,
                bool* abort) override;

private:
    void RemoveFile();

    IObserver* m_Observer = nullptr;
    std::unique_ptr<IFlashImporter> m_OwnImporter;
    std::unique_ptr<CImageToFileAlg::ICardStore> m_OwnStore;
    IFlashImporter* m_Importer;
    CImageToFileAlg::ICardStore* m_Store;
    int m_CarId = -1;
    int m_SessionId = 0;
    bool m_Abort = false;
    bool m_NotDeleteFile = false;
    std::string m_FileName;
    std::vector<std::string> m_Candidates;
    bool m_HaveCandidates = false;
    std::string m_TempFolder;
};

}  // namespace Alg
