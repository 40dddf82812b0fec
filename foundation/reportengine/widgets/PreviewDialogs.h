#pragma once
// The preview window's two small dialogs: the text to find in the prepared pages, and the
// paper and margins of the report's pages.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class TfrPage;

// "Поиск текста": the text and whether letter case counts.
class TfrFindDlg : public QDialog {
public:
    TfrFindDlg(QWidget* parent, const QString& text, bool caseSensitive);
    QString Text() const;
    bool CaseSensitive() const;

    QLineEdit* edText = nullptr;
    QCheckBox* cbCase = nullptr;
};

// "Параметры страницы": a paper size (or its own width and height), the orientation and the four
// margins, in millimetres, read from a template page and written back to every page.
class TfrPageSetupDlg : public QDialog {
public:
    TfrPageSetupDlg(QWidget* parent, const TfrPage& page);
    // Gives the page the chosen sheet and margins.
    void ApplyTo(TfrPage& page) const;

    QComboBox* cbPaper = nullptr;
    QDoubleSpinBox* seWidth = nullptr;
    QDoubleSpinBox* seHeight = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    QDoubleSpinBox* seLeft = nullptr;
    QDoubleSpinBox* seTop = nullptr;
    QDoubleSpinBox* seRight = nullptr;
    QDoubleSpinBox* seBottom = nullptr;

private:
    // The paper list follows the size boxes, the size boxes the paper chosen and the orientation.
    void PaperChosen();
    void SizeEdited();
    bool m_Syncing = false;
};
