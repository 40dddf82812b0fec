#pragma once
// Helper::CForegroundWork: long work that the UI thread does on its own stack (a report being
// built), held for its whole length. Between its steps, Step() takes what the window system has
// brought (repaints, the window manager's close and its question), at most every kStepMs, so
// that the program answers a close and stops the work at its next step. Nothing else runs
// inside it: the program's timers (the refresh ticks, the messages to the user) and the calls
// posted through Helper::PostOutsideReportBuild wait until the outermost work has returned, then
// run.
// The operator's input to the windows under the work is dropped meanwhile: only a window opened
// over them since the work began (the close's question) and the work's own host window (a
// dialog that computes, for its "Прервать") take clicks and keys. The program's close waits
// until no such work is on the stack (SystemHelper::InForegroundWork).
#include <QElapsedTimer>

#include <memory>

class QTimer;
class QWidget;

namespace Helper {

class CForegroundWork {
public:
    static constexpr int kStepMs = 50;

    // host: the window the work is shown in and stopped from; null when the work has none.
    explicit CForegroundWork(QWidget* host = nullptr);
    ~CForegroundWork();
    CForegroundWork(const CForegroundWork&) = delete;
    CForegroundWork& operator=(const CForegroundWork&) = delete;

    // atOnce: whatever time has passed since the last step (a new stage of the work begins).
    void Step(bool atOnce = false);

private:
    class CInputShield;
    std::unique_ptr<CInputShield> m_Shield;
    QElapsedTimer m_SinceStep;
};

// A timer of the program's close (the quit signal's close step, the cancelling of the dialogs)
// that must tick under the work as well.
void RunsUnderForegroundWork(QTimer* timer);

}  // namespace Helper
