#pragma once
// The flash loader joined to the database: the import algorithm imports the card's data file,
// and the stored points of the card's car decide which card records are new.
#include "calccore/devicefiles/FlashLoaderAlg.h"

namespace Alg {

// Imports the file with Alg::CInputDataAlg (source file not kept), reporting its steps to the
// observer; raises what the import raises.
class CFlashImporter : public IFlashImporter {
public:
    void ImportFile(const std::string& path, IProgressObserver* observer, int& carId, int& sessionId) override;
};

// The card's tracker and car as stored in the database, on the calling thread's connection.
class CFlashCardStore : public CImageToFileAlg::ICardStore {
public:
    System::TDateTime LastMeasureDate(const std::string& identifier) override;
    std::vector<System::TDateTime> StoredTimes(const std::string& identifier, const System::TDateTime& from,
                                               const System::TDateTime& to) override;

    // Car of the tracker whose identifier is exactly the text; -1 when none.
    static int CarOfTracker(const std::string& identifier);
};

}  // namespace Alg
