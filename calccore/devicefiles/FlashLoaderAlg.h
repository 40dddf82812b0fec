#pragma once
// Alg::CFlashLoaderAlg: reads a flash card into a temporary data file, imports the file, and
// removes it; both phases report on one progress scale of 51 steps.
#include "calccore/devicefiles/ImageToFileAlg.h"

#include <string>

namespace Alg {

// Progress of a long operation; set *abort to stop it.
class IProgressObserver {
public:
    virtual ~IProgressObserver() = default;
    virtual void OnStep(const int position, const std::string& step, const int total, bool* abort) = 0;
};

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

    CFlashLoaderAlg(IFlashImporter* importer = nullptr, CImageToFileAlg::ICardStore* store = nullptr);

    // Disks probed for the card (tests pass image files); default: every block device.
    void SetCandidateDisks(std::vector<std::string> paths) { m_Candidates = std::move(paths); m_HaveCandidates = true; }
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
