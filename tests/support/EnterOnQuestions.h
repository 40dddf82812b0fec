#pragma once
// Test::CEnterOnQuestions answers the programs' real message boxes as an operator does: Enter
// (a stray one, on whatever button is the default), or a click on a named button when one is
// queued. Like a person it answers a box once it is shown and active, and each box once: a box
// that does not close on its answer is a failure (and is closed, so that the test goes on). It
// records each box's text and the caption of its default button. While it lives the
// programs' own Qt prompt is in use; the prompt before it is put back at its end:
//   Test::CEnterOnQuestions enter;
//   dialog.actDeleteExecute();
//   EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Москва ?"});
#include "foundation/widgets/ForegroundWork.h"
#include "foundation/widgets/MessagePrompt.h"
#include "tests/support/ActiveModal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Test {

class CEnterOnQuestions {
public:
    CEnterOnQuestions() : m_Previous(&Helper::MessagePrompt()) {
        Helper::SetMessagePrompt(nullptr);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Answer(); });
        // A person answers a box whenever it is up, a report being built under it as well.
        Helper::RunsUnderForegroundWork(&m_Timer);
        m_Timer.start(10);
    }
    ~CEnterOnQuestions() { Helper::SetMessagePrompt(m_Previous); }
    CEnterOnQuestions(const CEnterOnQuestions&) = delete;
    CEnterOnQuestions& operator=(const CEnterOnQuestions&) = delete;

    std::deque<QMessageBox::StandardButton> Clicks;  // answered in order before Enter takes over
    std::vector<std::string> Asked;
    std::vector<std::string> Details;     // what each box holds under its details, "" when nothing
    std::vector<std::string> Defaults;    // the default button's caption without its '&', "" when none
    std::function<void(QWidget&)> Shown;  // when set, called with the first box before its answer

private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(ActiveModal());
        if (!box || box->property(kAnswered).toBool()) return;
        box->setProperty(kAnswered, true);
        Asked.push_back(box->text().toStdString());
        Details.push_back(box->detailedText().toStdString());
        QPushButton* preset = box->defaultButton();
        Defaults.push_back(preset ? preset->text().remove(QLatin1Char('&')).toStdString() : std::string());
        if (Shown) {
            const auto shown = std::move(Shown);
            Shown = nullptr;
            shown(*box);
        }
        QAbstractButton* button = nullptr;
        if (!Clicks.empty()) {
            button = box->button(Clicks.front());
            Clicks.pop_front();
        }
        const QPointer<QMessageBox> shownBox(box);
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Return);
        // A button's click and Enter close a box at once; one still shown did not take them.
        if (shownBox && shownBox->isVisible()) {
            ADD_FAILURE() << "the box stayed open after its answer: " << shownBox->text().toStdString();
            shownBox->reject();
        }
    }

    static constexpr const char* kAnswered = "torvelTestAnswered";
    Helper::IMessagePrompt* m_Previous;
    QTimer m_Timer;
};

}  // namespace Test
