#pragma once
// The chief header of the singleton family; see foundation/Singleton/Singleton.h.
#include "foundation/Singleton/Singleton.h"
