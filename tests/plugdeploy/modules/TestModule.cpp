// A report module for the installer's tests: an export (unless TORVEL_NO_EXPORT) and a start-up
// routine that leaves a marker file, so a test can tell whether the module's code ever ran.
#include <cstdio>
#include <cstdlib>

#ifndef TORVEL_MODULE_TAG
#define TORVEL_MODULE_TAG "v1"
#endif

__attribute__((constructor)) static void LeaveMarker() {
    if (const char* marker = std::getenv("TORVEL_PLUGIN_MARKER")) {
        if (FILE* f = std::fopen(marker, "w")) {
            std::fputs(TORVEL_MODULE_TAG, f);
            std::fclose(f);
        }
    }
}

#ifndef TORVEL_NO_EXPORT
extern "C" __attribute__((visibility("default"))) void ExecuteReport(void*) {}
#endif
extern "C" __attribute__((visibility("default"))) const char* ModuleTag() {
    return TORVEL_MODULE_TAG;
}
