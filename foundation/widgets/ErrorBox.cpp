#include "foundation/widgets/ErrorBox.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/HandledError.h"

namespace Helper {

namespace {

// What the boxes of this thread said last: the outage (0: none) and the outage whose refused
// login they said.
struct CShownOutage {
    unsigned Outage = 0;
    unsigned Refusal = 0;
};
thread_local CShownOutage t_Shown;

bool ShowBox(const std::string& text, QWidget* parent, int flags, bool evenIfSaid) {
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const unsigned outage = pool.ThreadOutage();
    const unsigned refused = pool.ThreadLoginRefused();
    if (!evenIfSaid && outage != 0 && outage == t_Shown.Outage && refused == t_Shown.Refusal) return false;
    // Taken before the box: an error a timer meets while the box is up belongs to the same outage.
    t_Shown = {outage, refused};
    MessagePrompt().Message(parent, text, {}, flags);
    return true;
}

}  // namespace

bool ShowErrorBox(const std::string& text, QWidget* parent, int flags) {
    return ShowBox(text, parent, flags, false);
}

void ShowOutageReport(const std::string& text, QWidget* parent) {
    ShowBox(text, parent, MB_OK | MB_ICONERROR, true);
}

bool ShowErrorBox(const std::exception& e, QWidget* parent) {
    return ShowErrorBox(Except::BoxText(e), parent);
}

}  // namespace Helper
