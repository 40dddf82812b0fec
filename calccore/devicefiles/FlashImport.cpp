#include "calccore/devicefiles/FlashImport.h"

#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/trackers/TorvelsRef.h"

namespace Alg {

void CFlashImporter::ImportFile(const std::string& path, IProgressObserver* observer, int& carId, int& sessionId) {
    CInputDataAlg import(false);
    // The observer belongs to the caller and may be gone when the import object is destroyed.
    struct CForget {
        CInputDataAlg& Import;
        ~CForget() { Import.ForgetObserver(); }
    } forget{import};
    import.ReadFromFile(path, observer, nullptr, nullptr, false);
    carId = import.CarId();
    sessionId = import.SessionId();
}

int CFlashCardStore::CarOfTracker(const std::string& identifier) {
    Torvel::CTorvelsRef trackers(-1);
    trackers.SetIdentifierFilter(identifier);
    // The filter is a LIKE pattern: only an exact identifier counts.
    for (auto it = trackers.Begin(); it != trackers.End(); ++it)
        if (it->Identifier() == identifier) return it->CarId();
    return -1;
}

System::TDateTime CFlashCardStore::LastMeasureDate(const std::string& identifier) {
    const int carId = CarOfTracker(identifier);
    if (carId == -1) return System::TDateTime();
    // Any tracker of the car counts: the car's newest point.
    Device::CDataSession series(0);
    series.SetCarId(carId);
    series.LoadPrevPoints(System::TDateTime(2958101.0), 1);  // 9999-01-01
    if (series.Begin() == series.End()) return System::TDateTime();
    return series.Begin()->Time();
}

std::vector<System::TDateTime> CFlashCardStore::StoredTimes(const std::string& identifier,
                                                            const System::TDateTime& from,
                                                            const System::TDateTime& to) {
    std::vector<System::TDateTime> result;
    const int carId = CarOfTracker(identifier);
    if (carId == -1) return result;
    Device::CDataSession series(from, to, carId, 0);
    for (auto it = series.Begin(); it != series.End(); ++it) result.push_back(it->Time());
    return result;
}

}  // namespace Alg
