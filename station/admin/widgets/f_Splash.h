#pragma once
// TfrmSplash: the start-up splash window (no border) and, shown through ShowModal, the about box
// with a title bar. Shows the program's version ("(сетевая)" edition) and rights notice.
#include <QDialog>

#include <string>

class QLabel;

class TfrmSplash : public QDialog {
    Q_OBJECT
public:
    // The running program's version texts.
    explicit TfrmSplash(QWidget* owner = nullptr);
    // Given texts (tests, other programs' builds).
    TfrmSplash(QWidget* owner, const std::string& versionText, const std::string& rights);

    // The about box: a title bar with the caption, the client area unchanged; the modal result.
    int ShowModal();

    QLabel* lbVersion = nullptr;
    QLabel* lbCopyright = nullptr;

private:
    void Build(const std::string& versionText, const std::string& rights);
};
