#include "foundation/widgets/ErrorBox.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"

#include <string_view>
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

std::function<System::TDateTime()>& Clock() {
    static std::function<System::TDateTime()> clock;
    return clock;
}

bool ShowBox(const std::string& text, QWidget* parent, int flags, bool evenIfSaid) {
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const Except::CBoxParts parts = Except::SplitBoxText(text);
    // A box that tells a lost link is the outage's box, whichever statement met the loss (one
    // of a transaction under way tells the thread nothing) and whichever thread met it first.
    const unsigned outage = std::string_view(parts.Text).starts_with(Except::LinkLostLead) ? pool.ThreadMetOutage()
                                                                                           : pool.ThreadOutage();
    const unsigned refused = pool.ThreadLoginRefused();
    if (!evenIfSaid && outage != 0 && outage == t_Shown.Outage && refused == t_Shown.Refusal) {
        // Said already: the command's answer is the state of the link.
        TellOutage();
        return false;
    }
    // Taken before the box: an error a timer meets while the box is up belongs to the same outage.
    const System::TDateTime since =
        outage != 0 && outage == t_Shown.Outage ? t_Shown.Since : (Clock() ? Clock()() : Helper::Now());
    t_Shown = {outage, refused, since};
    TellOutage();
    MessagePrompt().DetailedMessage(parent, parts.Text, {}, flags, parts.Details);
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

void SetBoxClockForTests(std::function<System::TDateTime()> clock) {
    Clock() = std::move(clock);
}

}  // namespace Helper
