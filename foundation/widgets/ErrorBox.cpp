#include "foundation/widgets/ErrorBox.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"

#include <utility>

namespace Helper {

namespace {

// What the boxes of this thread said last: the outage (0: none), the outage whose refused
// login they said, and when the outage's first box came.
struct CShownOutage {
    unsigned Outage = 0;
    unsigned Refusal = 0;
    System::TDateTime Since = 0.0;
};
thread_local CShownOutage t_Shown;

TOutageNotice& Notice() {
    static TOutageNotice notice;
    return notice;
}

void TellOutage() {
    if (t_Shown.Outage != 0 && Notice()) Notice()(t_Shown.Since);
}

bool ShowBox(const std::string& text, QWidget* parent, int flags, bool evenIfSaid) {
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const unsigned outage = pool.ThreadOutage();
    const unsigned refused = pool.ThreadLoginRefused();
    if (!evenIfSaid && outage != 0 && outage == t_Shown.Outage && refused == t_Shown.Refusal) {
        // Said already: the command's answer is the state of the link.
        TellOutage();
        return false;
    }
    // Taken before the box: an error a timer meets while the box is up belongs to the same outage.
    const System::TDateTime since = outage != 0 && outage == t_Shown.Outage ? t_Shown.Since : Helper::Now();
    t_Shown = {outage, refused, since};
    TellOutage();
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

void SetOutageNotice(TOutageNotice notice) {
    Notice() = std::move(notice);
}

}  // namespace Helper
