#pragma once
// The process-wide singletons of the system and their exported cells.
//
//   class                      original export            exported here             host
//   Config::CConfigMgr         @Config@g_ConfigMgr        Config_g_ConfigMgr        executable
//   DB::CConnectionPool        @DB@g_ConnectionPool       DB_g_ConnectionPool       executable
//   Secure::CAccessWarden      @Secure@g_AccessWarden     Secure_g_AccessWarden     executable
//   Torvel::CTorvelDoc         @Torvel@g_TorvelDoc        Torvel_g_TorvelDoc        executable
//   FileLoader::CFileLoader    @FileLoader@g_FileLoader   FileLoader_g_FileLoader   libCalcCore.so
//
// The cells are defined in HostModule.cpp, which every module that uses a process-wide
// singleton links, so each such module exports all five; executables must be linked with
// ENABLE_EXPORTS for theirs to be found. A class header includes this file before deriving
// from zrx::SingletonHolder. The executable should create the objects it hosts before it loads
// any library, so that none of them is owned (and deleted on unload) by a plug-in.
//
// A class built with arguments specialises the creation policy beside its declaration, e.g.
//   template <> struct zrx::CreateUsingNew<FileLoader::CFileLoader> {
//       static FileLoader::CFileLoader* Create();   // new CFileLoader(true): starts the guard
//       static void Destroy(FileLoader::CFileLoader* p);
//   };
#include "foundation/Singleton/SingletonCell.h"

namespace zrx {
// File name of the library that hosts CalcCore's cells.
inline constexpr const char* kCalcCoreModule = "libCalcCore.so";
}  // namespace zrx

ZRX_DECLARE_CELL(Config, CConfigMgr, g_ConfigMgr, nullptr)
ZRX_DECLARE_CELL(DB, CConnectionPool, g_ConnectionPool, nullptr)
ZRX_DECLARE_CELL(Secure, CAccessWarden, g_AccessWarden, nullptr)
ZRX_DECLARE_CELL(Torvel, CTorvelDoc, g_TorvelDoc, nullptr)
ZRX_DECLARE_CELL(FileLoader, CFileLoader, g_FileLoader, ::zrx::kCalcCoreModule)
