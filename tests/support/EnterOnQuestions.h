#pragma once
// Test::CEnterOnQuestions answers the programs' real message boxes as an operator does: Enter
// (a stray one, on whatever button is the default), or a click on a named button when one is
// queued. It records each box's text and the caption of its default button. While it lives the
// programs' own Qt prompt is in use; the prompt before it is put back at its end:
//   Test::CEnterOnQuestions enter;
//   dialog.actDeleteExecute();
//   EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Москва ?"});
#include "foundation/widgets/MessagePrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        Asked.push_back(box->text().toStdString());
        Details.push_back(box->detailedText().toStdString());
        QPushButton* preset = box->defaultButton();
        Defaults.push_back(preset ? preset->text().remove(QLatin1Char('&')).toStdString() : std::string());
        if (Shown) {
            const auto shown = std::move(Shown);
            Shown = nullptr;
            shown(*box);
        }
        if (!Clicks.empty()) {
            QAbstractButton* button = box->button(Clicks.front());
            Clicks.pop_front();
            if (button) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        QTest::keyClick(box, Qt::Key_Return);
    }

    Helper::IMessagePrompt* m_Previous;
    QTimer m_Timer;
};

}  // namespace Test
