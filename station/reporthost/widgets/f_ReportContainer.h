#pragma once
// TfrmReportContainer: the window of one report run in container mode. The report module puts
// its report window on Panel1; closing the container frees what is on the panel (and what the
// module left for deferred deletion) before telling the report manager, which unloads the
// module.
#include <QPointer>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;

namespace Report {
class IReportObserver;
}

class TfrmReportContainer : public QWidget {
public:
    // observer: not owned, told once when the container closes.
    TfrmReportContainer(QWidget* owner, Report::IReportObserver* observer);
    ~TfrmReportContainer() override;

    // Shows the container: maximized in the MDI area when one is set, else as its own window.
    void ShowContainer();
    // The main window's MDI area for the containers (null: top-level windows).
    static void SetMdiArea(QMdiArea* area);

    // Closes the window that holds the container: its sub-window in the MDI area, else itself.
    void CloseWindow();
    void FormClose();
    // The manager goes before this container: the module's controls go now, the container no
    // longer reports its close, and it closes itself once the event loop runs.
    void ReleaseModule();

    class TPanel;
    TPanel* Panel1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FreePanelControls();
    // Tries the close again once the code on the stack has returned.
    void CloseOnceReturned();
    static constexpr int kCloseRetryMs = 20;
    // The area's own choice after a close is the next window in its order: the one that was
    // current before this container comes back instead.
    void ReturnToPreviousWindow();

    Report::IReportObserver* m_Observer;
    bool m_Closed = false;
    bool m_CloseWaits = false;
    QPointer<QMdiSubWindow> m_Previous;
};

// The panel: shows its caption behind whatever is placed on it.
class TfrmReportContainer::TPanel : public QWidget {
public:
    explicit TPanel(QWidget* parent);
    void SetCaption(const QString& caption);
    QString Caption() const { return m_Caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_Caption;
};
