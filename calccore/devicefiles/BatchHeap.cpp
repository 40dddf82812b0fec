/*
 * Raises two allocator thresholds through mallopt, once per process even when several threads call
 * together.
 */
#include "calccore/devicefiles/BatchHeap.h"

#include <malloc.h>

#include <mutex>

namespace DeviceFiles {

void KeepHeapForBatches() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
}

}  // namespace DeviceFiles
