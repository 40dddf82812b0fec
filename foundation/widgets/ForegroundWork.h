#pragma once
// Helper::CForegroundWork: long work that the UI thread does on its own stack (a report being
// built), held for its whole length. Between its steps, Step() takes what the window system and
// the timers have brought (repaints, the window manager's close and its question), at most every
// kStepMs, so that the program answers a close and stops the work at its next step. The
// operator's input to the windows under the work is dropped meanwhile: only a window opened over
// them since the work began (the close's question) takes clicks and keys. The program's close
// waits until no such work is on the stack (SystemHelper::InForegroundWork).
#include <QElapsedTimer>

#include <memory>

namespace Helper {

class CForegroundWork {
public:
    static constexpr int kStepMs = 50;

    CForegroundWork();
    ~CForegroundWork();
    CForegroundWork(const CForegroundWork&) = delete;
    CForegroundWork& operator=(const CForegroundWork&) = delete;

    void Step();

private:
    class CInputShield;
    std::unique_ptr<CInputShield> m_Shield;
    QElapsedTimer m_SinceStep;
};

}  // namespace Helper
