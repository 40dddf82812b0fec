// The CalcCore module: the whole torvel_calccore archive linked into one shared library. Its
// exported cells and entry points are declared where they live, marked CALCCORE_API.
#include "calccore/CalcCoreApi.h"
