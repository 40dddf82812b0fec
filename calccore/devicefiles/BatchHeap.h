#pragma once
// Heap settings for the import's batches: a batch holds the points of up to 50 files at once
// (some 100 MB), and freeing them made the C library hand that memory back to the system, so
// every batch paid for it again in page faults (5-6 times the parsing itself). Set once per
// process before the first batch: freed heap up to 256 MB is kept for the next batch, and blocks
// up to 32 MB come from the heap instead of fresh mappings.
namespace DeviceFiles {

void KeepHeapForBatches();

}  // namespace DeviceFiles
