#pragma once
// CALCCORE_API marks what the CalcCore module exports; everything else stays hidden.
#if defined(CALCCORE_BUILD)
#define CALCCORE_API __attribute__((visibility("default")))
#else
#define CALCCORE_API
#endif
