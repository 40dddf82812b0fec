#pragma once
// The resources of a report module: the ELF section ".torvel.resources", written at build time
// by torvel_add_report (cmake/TorvelReport.cmake) and read from the file by PlugDeploy without
// loading the module. All numbers little-endian:
//
//   header  "TRES"  u16 format version (1)  u16 entry count
//   entry   u32 id  u16 language (1049)  u16 type  u32 size  size bytes  zero padding to 4
//
// Types: strings (UTF-8, no terminator), raw data, the PNG picture of the menu icon.
#include <cstdint>

namespace Report {

constexpr const char* kResourceSection = ".torvel.resources";
constexpr char kResourceMagic[4] = {'T', 'R', 'E', 'S'};
constexpr std::uint16_t kResourceFormatVersion = 1;
constexpr std::uint16_t kResourceLanguage = 1049;

enum EResourceType : std::uint16_t {
    rtString = 6,
    rtRCData = 10,
    rtGroupIcon = 14,
};

// The resource ids of a report module.
enum EReportResource : int {
    resReportId = 1000,   // string: the report id, decimal
    resIcon = 1001,       // icon: PNG, 16 x 16
    resName = 1002,       // string: catalogue Name and file name
    resHint = 1003,       // string: menu hint
    resKind = 1004,       // data: the Kind bits, four bytes
    resInvisible = 1005,  // string: "1" keeps the report out of the menu
};

}  // namespace Report
