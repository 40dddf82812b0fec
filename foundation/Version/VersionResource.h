#pragma once
// Version texts carried inside a program or library file, readable from the file without
// running it (Version::CFileVersion). Each is an ELF section of "key=value" lines:
//
//   ".torvel.version"  the module's version resource: "FileVersion", "LegalCopyright", ...
//   ".torvel.release"  the program's release strings by number: 101 release version text,
//                      102 required database version, 103 copyright line, 104 build number
//
// Use each macro at most once per module, in one of its own .cpp files (not in a header):
//   TORVEL_VERSION_INFO("FileVersion=3.2.0.117\nLegalCopyright=(c) ZRX\n")
//   TORVEL_RELEASE_STRINGS("101=3.2\n102=42\n103=(c) ZRX 2014\n104=117\n")

#define TORVEL_VERSION_INFO(text) \
    __attribute__((used, section(".torvel.version"))) static const char torvelVersionInfo_[] = text;

#define TORVEL_RELEASE_STRINGS(text) \
    __attribute__((used, section(".torvel.release"))) static const char torvelReleaseStrings_[] = text;
