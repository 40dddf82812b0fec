#pragma once
// TfrPreview: the preview of a prepared report, placed on a form (the report's Preview) or
// inside the modal preview window. Shows the caption while there are no pages.
#include <QScrollArea>

#include <string>

class TfrReport;
class QLabel;

class TfrPreview : public QScrollArea {
public:
    explicit TfrPreview(QWidget* parent = nullptr);
    ~TfrPreview() override;

    // Text shown while the report is being built (and while it has no pages).
    void SetCaption(const QString& caption);
    QString Caption() const;

    // Shows the prepared pages of report (not owned; it must outlive the preview's use of it).
    void Connect(TfrReport* report);
    TfrReport* Report() const { return m_Report; }
    void RefreshPages();

    // Zoom: 1 = 100 % (one unit = 96/91.44 screen pixels). The preview opens at the page's
    // width and follows the preview's width until a zoom is set.
    void SetZoom(double zoom);
    double Zoom() const { return m_Zoom; }
    bool FitsPageWidth() const { return m_FitWidth; }

    // The toolbar operations. The file forms ask for the file name; the forms with a name do
    // the work directly and report success.
    void Print();
    void SaveToFile();
    bool SaveToFile(const std::string& fileName);
    void LoadFromFile();
    bool LoadFromFile(const std::string& fileName);
    // There is no designer: editing a prepared report is not offered.
    void Edit() {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class CPages;
    // The zoom at which the widest prepared page fills the preview's width (with its margins
    // and room for the vertical scroll bar); the current zoom without pages.
    double PageWidthZoom() const;
    TfrReport* m_Report = nullptr;
    CPages* m_Pages = nullptr;
    QLabel* m_Caption = nullptr;
    double m_Zoom = 1;
    bool m_FitWidth = true;
};
