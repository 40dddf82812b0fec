#pragma once
// TfrPreview: the preview of a prepared report, placed on a form (the report's Preview) or
// inside the modal preview window. Shows the caption while there are no pages.
#include "foundation/reportengine/Report.h"

#include <QScrollArea>

#include <string>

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
    // The save dialog's filter chosen decides the format; a name without that filter's
    // extension gets it.
    void SaveToFile();
    bool SaveToFile(const std::string& fileName);
    bool SaveToFile(const std::string& fileName, TfrExportFormat format);
    void LoadFromFile();
    bool LoadFromFile(const std::string& fileName);
    // There is no designer: editing a prepared report is not offered.
    void Edit() {}

    // Find asks for the text (the last one offered again) and shows its next match: the memo
    // after the one shown that holds it, on to the following pages and round to the first;
    // FindNext (F3) moves on without asking. The match's page is scrolled into view and the
    // memo highlighted.
    void Find();
    void FindNext();
    // False when no memo of the prepared pages holds the text (the match shown stays).
    bool FindText(const QString& text, bool caseSensitive);
    // The match shown: its page (from 0) and its object on the page; -1 for none.
    int FoundPage() const { return m_FoundPage; }
    int FoundObject() const { return m_FoundObject; }
    // Page setup: paper and margins for every page of the template, then the report is
    // prepared again (its OnBeginDoc lays out what follows the page's size).
    void PageSetup();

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
    QString m_FindText;
    bool m_FindCase = false;
    int m_FoundPage = -1, m_FoundObject = -1;
};
