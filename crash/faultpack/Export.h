#pragma once
// Marks what the FaultPack library exports to the programs that link it.
#define FAULTPACK_API __attribute__((visibility("default")))
