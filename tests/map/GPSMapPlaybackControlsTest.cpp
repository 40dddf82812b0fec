// The playback panel's buttons as the operator sees and clicks them: ▶ and ❚❚ share one place,
// one of them shown at a time, each with its sign, through a playback that ends, one stopped
// by ■, a pause and a resumption, and the panel hidden and shown again.
#include "tests/map/GPSMapTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <string>
#include <vector>

namespace MapTest {
namespace {

// Plays tables of steps against the map window's playback panel, each step paired with the state
// that must follow it. For each scenario a window is opened, the panel is shown and the place of
// the idle play button is recorded; then Do performs a step and ExpectSeen compares the buttons,
// timer, label and tooltips with the expected state. Playback time moves when m_Tick is advanced
// and the timer handler is called by hand. Fatal checks inside the helpers end just the helper, so
// the test body looks for them after each step.
class PlaybackControls : public GPSMapTest {
protected:
    enum EStep { ClickPlay, ClickPause, ClickStop, RunToTheEnd, HideAndShowThePanel };
    // IsPlaying holds in both Running and Paused; what tells them apart is that the timer is
    // active in Running alone and the pause button is down in Paused.
    enum EState { Idle, Running, Paused };
    struct CStep {
        EStep Step;
        EState Then;
    };
    struct CScenario {
        const char* Name;
        std::vector<CStep> Steps;
        const char* Picture;  // screenshot after the last step, or null
    };

    static const char* StepName(EStep step) {
        switch (step) {
            case ClickPlay:
                return "click ▶";
            case ClickPause:
                return "click ❚❚";
            case ClickStop:
                return "click ■";
            case RunToTheEnd:
                return "run to the end";
            case HideAndShowThePanel:
                return "hide and show the panel";
        }
        // Reached just by a value outside the enumerators. With no default in the switch, a
        // compiler can warn when a new step has no name here.
        return "";
    }

    // Dark pixels of the button as drawn: a sign an operator can see.
    static int Ink(QToolButton* button) {
        const QImage image = button->grab().toImage();
        int ink = 0;
        // Each comparison adds 1 or 0. qGray runs from 0 for black to 255 for white, so a black
        // pixel counts and a white one does not.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    }

    // Returns void because the ASSERT macros need it; a failed one leaves this function before the
    // click, but the caller carries on.
    void Click(QToolButton* button, const char* what) {
        ASSERT_TRUE(button->isVisible()) << "no " << what << " button to click";
        ASSERT_TRUE(button->isEnabled()) << what << " is greyed out";
        // Sends a press and a release to the middle of the button, so the step goes through Qt's
        // mouse handling rather than calling the action directly.
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    void Do(TfrmGPSMap& window, EStep step) {
        switch (step) {
            case ClickPlay:
                Click(window.SpeedButton1, "▶");
                break;
            case ClickPause:
                // One button both pauses and resumes: the same step leads to Paused from Running
                // and to Running from Paused.
                Click(window.sbPause, "❚❚");
                break;
            case ClickStop:
                Click(window.SpeedButton3, "■");
                break;
            case RunToTheEnd:
                // At most 100 rounds, moving m_Tick on by 10000 in all, so a playback that does
                // not finish fails the check below instead of hanging the test. If nothing is
                // playing, the loop does not run at all.
                for (int i = 0; i < 100 && window.IsPlaying(); ++i) {
                    m_Tick += 100;
                    window.tmAnimationTimer();
                }
                ASSERT_FALSE(window.IsPlaying()) << "the playback does not end";
                QApplication::processEvents();
                break;
            case HideAndShowThePanel:
                Click(window.tbShowAnimation, "panel");
                // Checked between the two clicks, since two clicks that did nothing would also
                // leave the panel visible at the end.
                ASSERT_FALSE(window.pnlAnimation->isVisible());
                Click(window.tbShowAnimation, "panel");
                ASSERT_TRUE(window.pnlAnimation->isVisible());
                break;
        }
    }

    // What the operator sees of the playback in that state.
    void ExpectSeen(TfrmGPSMap& window, EState state, QPoint playPlace) {
        const bool playing = state != Idle;
        EXPECT_EQ(window.IsPlaying(), playing);
        EXPECT_EQ(window.tmAnimation->isActive(), state == Running);
        EXPECT_EQ(window.SpeedButton1->isVisible(), !playing) << "▶";
        EXPECT_EQ(window.sbPause->isVisible(), playing) << "❚❚";
        EXPECT_TRUE(window.SpeedButton3->isVisible()) << "■";
        // The button that should be visible now; the checks of icon, ink and place below apply to
        // it, so both buttons are measured against the same point as the states change.
        QToolButton* shown = playing ? window.sbPause : window.SpeedButton1;
        EXPECT_FALSE(shown->icon().isNull()) << shown->objectName().toStdString();
        EXPECT_GT(Ink(shown), 10) << shown->objectName().toStdString() << " shows no sign";
        EXPECT_GT(Ink(window.SpeedButton3), 10) << "■ shows no sign";
        EXPECT_TRUE(shown->pos() == playPlace) << "▶ and ❚❚ share one place: " << shown->x() << "," << shown->y()
                                               << " against " << playPlace.x() << "," << playPlace.y();
        EXPECT_EQ(window.lbAnimationInfo->isVisible(), playing);
        if (playing) {
            EXPECT_EQ(window.sbPause->isChecked(), state == Paused) << "❚❚ down while paused";
            EXPECT_EQ(window.sbPause->toolTip().toStdString(),
                      state == Paused ? "Продолжить воспроизведение" : "Приостановить воспроизведение");
        } else {
            EXPECT_EQ(window.SpeedButton1->toolTip().toStdString(), "Начать воспроизведение");
        }
    }
};

TEST_F(PlaybackControls, PlayEndStopPauseAndResumeByTheButtons) {
    // The last scenario takes the pause button through all its uses: pause, resume, pause again,
    // then a stop straight from Paused, after which a new play must start as Running and not still
    // held. Hiding the panel must leave Idle and Paused as they were.
    const CScenario scenarios[] = {
        {"play, the end, play again",
         {{ClickPlay, Running}, {RunToTheEnd, Idle}, {ClickPlay, Running}, {RunToTheEnd, Idle}},
         "TfrmGPSMap_playback_ended"},
        {"play, ■, play",
         {{ClickPlay, Running},
          {ClickStop, Idle},
          {HideAndShowThePanel, Idle},
          {ClickPlay, Running},
          {ClickStop, Idle},
          {ClickPlay, Running}},
         nullptr},
        {"pause, resume",
         {{ClickPlay, Running},
          {ClickPause, Paused},
          {HideAndShowThePanel, Paused},
          {ClickPause, Running},
          {ClickPause, Paused},
          {ClickStop, Idle},
          {ClickPlay, Running},
          {ClickPause, Paused}},
         "TfrmGPSMap_playback_paused"},
    };
    for (const CScenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.Name);
        TfrmGPSMap& window = OpenWindow();
        window.edtSpeed->setValue(3600);
        Click(window.tbShowAnimation, "panel");
        ASSERT_TRUE(window.pnlAnimation->isVisible());
        // Taken while idle, before any step, so it serves as the reference for the pause button
        // too.
        const QPoint playPlace = window.SpeedButton1->pos();
        {
            SCOPED_TRACE("before the first play");
            ExpectSeen(window, Idle, playPlace);
        }
        for (std::size_t i = 0; i < scenario.Steps.size(); ++i) {
            const CStep& step = scenario.Steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + StepName(step.Step));
            Do(window, step.Step);
            // Without this, a failed click would be followed by misleading errors from ExpectSeen.
            // The return ends the whole test, remaining scenarios included.
            if (HasFatalFailure()) return;
            ExpectSeen(window, step.Then, playPlace);
        }
        if (scenario.Picture) SaveScreenshot(window, scenario.Picture);
    }
}

}  // namespace
}  // namespace MapTest
