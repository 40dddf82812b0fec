#pragma once
// TfrmTimeSchemeDlg: the shift starts of one car. Apply and OK replace the stored scheme by the
// grid; the workbook buttons write the scheme object to a file and read one into the database.
// The caller holds a write transaction around the dialog and commits it only after OK.
#include <QDialog>

class QFileDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTableWidget;

namespace TimeScheme {
class CTimeScheme;
}

class TfrmTimeSchemeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTimeSchemeDlg(QWidget* owner = nullptr);
    ~TfrmTimeSchemeDlg() override;

    // Not owned.
    void SetTimeScheme(TimeScheme::CTimeScheme* scheme);
    // A start accepted, a row inserted or deleted, or a scheme imported.
    bool IsModified() const { return m_Modified; }

    void btnApplyClick();
    void btnOkClick();
    void btnExportClick();
    void btnImportClick();
    // Before the current row (at the end when there is none).
    void InsertRow();
    void DeleteRow();
    // Left without OK at the program's end after Apply or an import stored a scheme: says the
    // change is not kept (the caller rolls it back).
    int exec() override;

    QTableWidget* sgTable = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnApply = nullptr;
    QFileDialog* dlgExport = nullptr;
    QFileDialog* dlgImport = nullptr;

protected:
    // Runs the file dialog with fileName proposed; true with the chosen file in fileName.
    // Tests replace it.
    virtual bool ExecFileDialog(QFileDialog& dialog, QString& fileName);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc closes nothing: neither button answers it, and a dialog left that way would have the
    // caller roll back what Apply stored.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillGrid();
    void RecalcEndTimes();
    void StoreScheme();
    void sgTableCellValidate(int row, int column);
    void RowsChanged();
    QString ProposedFileName() const;
    // Runs a command; its failure is shown and the dialog stays as it is.
    template <class F>
    bool Guard(F&& body);

    TimeScheme::CTimeScheme* m_Scheme = nullptr;
    bool m_Modified = false;
    bool m_Pending = false;
    bool m_Stored = false;  // Apply or an import wrote the scheme
    bool m_Filling = false;
    QString m_ExportFile;
    QString m_ImportFile;
};
