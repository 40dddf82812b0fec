// Every expected local time in these tests is Moscow time: pin the zone for the whole binary,
// whatever environment the test runner passes on.
#include <cstdlib>
#include <ctime>

namespace {

const bool kZonePinned = [] {
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    return true;
}();

}  // namespace
