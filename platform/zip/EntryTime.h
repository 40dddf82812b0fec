#pragma once
// The local time now as a zip entry's date (minizip's zip_fileinfo), for every writer of zip
// packages; the date stays zero when the clock cannot be read.
#include <ctime>

namespace Zip {

template <class TFileInfo>
void StampNow(TFileInfo& info) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return;
    info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
}

}  // namespace Zip
