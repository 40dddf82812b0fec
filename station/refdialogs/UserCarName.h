#pragma once
// The name of one of the user's cars for journal texts and proposed file names; empty texts
// for a car the user cannot see. Goes through the document's list of the user's cars.
#include <string>

namespace RefDlg {

std::string UserCarFullName(int carId);
std::string UserCarName(int carId);

}  // namespace RefDlg
