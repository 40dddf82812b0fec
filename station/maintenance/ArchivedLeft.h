#pragma once
// What an import tells the operator of the points it left out for lying in archived days (a
// recalculation or a re-import says it with Alg::CRecalcDataAlg::ArchivedLeftText).
#include "calccore/import/InputDataAlg.h"

#include <string>
#include <vector>

namespace Maint {

// The files an import did not load whole: how many points of each, and what to do. At most
// kListedFiles files are named, the rest counted.
inline constexpr int kListedFiles = 12;
std::string UnloadedFilesText(const std::vector<Alg::CInputDataAlg::CUnloadedFile>& files);

}  // namespace Maint
