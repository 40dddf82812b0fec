/*
 * Turns a car id into a name through the single document instance, looking the car up on every
 * call.
 */
#include "station/refdialogs/UserCarName.h"

#include "domain/cars/Car.h"
#include "station/document/TorvelDoc.h"

namespace RefDlg {

std::string UserCarFullName(int carId)
{
    return Torvel::CTorvelDoc::Instance().UserCars().ById(carId).FullName();
}

std::string UserCarName(int carId)
{
    return Torvel::CTorvelDoc::Instance().UserCars().ById(carId).Name();
}

}  // namespace RefDlg
