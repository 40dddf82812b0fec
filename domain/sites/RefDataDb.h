#pragma once
// The reference-data lists run their database work in the shared list frame.
#include "foundation/DB/DBFrame.h"

namespace RefData {

using DB::InRead;
using DB::InReadPlain;
using DB::InWrite;
using DB::InWritePlain;

}  // namespace RefData
