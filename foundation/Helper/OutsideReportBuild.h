#pragma once
// Helper::PostOutsideReportBuild: a call queued for the UI thread's event loop (a notice from a
// worker, a window's queued close) that must not run inside a report being built there: taken
// by the build between its bands, it waits until the build has returned (SystemHelper::
// AfterReportBuild) and runs then.
#include <functional>

class QObject;

namespace Helper {

// `call` runs on `context`'s thread from its event loop, outside every report build; it is
// dropped when `context` is gone first. Any thread may post.
void PostOutsideReportBuild(QObject* context, std::function<void()> call);

}  // namespace Helper
