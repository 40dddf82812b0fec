#include "station/refdialogs/UserCarName.h"

#include "domain/carfilter/UserCarsRef.h"
#include "domain/cars/Car.h"

namespace RefDlg {

std::string UserCarFullName(int carId)
{
    Car::CUserCarsRef cars(-1);
    return cars.ById(carId).FullName();
}

std::string UserCarName(int carId)
{
    Car::CUserCarsRef cars(-1);
    return cars.ById(carId).Name();
}

}  // namespace RefDlg
