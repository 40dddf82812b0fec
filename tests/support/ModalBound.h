#pragma once
// Test::CModalBound: a bound of its own for a test whose command runs modal dialogs that must go
// by themselves (the program's close cancels them, the operator's timer answers them). The
// command's loops run on the test's stack, so a dialog left open would hold the test until the
// runner's timeout: should one still be up when the bound passes, the test fails saying which
// windows were, and they are closed, innermost first, so that the command returns and the test ends.
//   ::Test::CModalBound bound(std::chrono::minutes(2), "the recalculation's dialogs");
//   w.actFuelRatio1->trigger();
//   ASSERT_FALSE(bound.Passed());
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace Test {

class CModalBound {
public:
    CModalBound(std::chrono::milliseconds bound, std::string what) : m_What(std::move(what)) {
        m_Bound.setSingleShot(true);
        QObject::connect(&m_Bound, &QTimer::timeout, [this, bound] {
            if (!QApplication::activeModalWidget()) return;  // the command is over
            m_Passed = true;
            std::string open;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal()) open += std::string(" ") + w->metaObject()->className();
            ADD_FAILURE() << m_What << ": still open after " << bound.count() << " ms:" << open;
            m_Closer.start();
        });
        // One window a step: each closed window's loop ends before the next one's.
        m_Closer.setInterval(20);
        QObject::connect(&m_Closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return m_Closer.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        });
        m_Bound.start(bound);
    }
    CModalBound(const CModalBound&) = delete;
    CModalBound& operator=(const CModalBound&) = delete;

    // True once the bound passed with a dialog still up (the test has failed).
    bool Passed() const { return m_Passed; }

private:
    std::string m_What;
    QTimer m_Bound;
    QTimer m_Closer;
    bool m_Passed = false;
};

}  // namespace Test
