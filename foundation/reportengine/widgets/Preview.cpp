/*
 * Shows a prepared report as a column of white sheets in a scroll area, and runs the printing,
 * saving, searching, page setup and loading offered around it. The prepared pages stay in the
 * report: the inner widget reads them afresh at each paint, together with the owner's zoom and the
 * match found. Whatever replaces the pages must be followed by RefreshPages, which drops the old
 * match, refits the zoom and resizes the inner widget. At the end stands the report's own showing
 * code, which uses a preview already placed on a form or builds a modal window around a new one.
 */
#include "foundation/reportengine/widgets/Preview.h"

#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/ForegroundWork.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/PreviewDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// Report units to screen pixels at 96 dots per inch, zoom 1: a sheet 210 mm wide comes to 210 /
// 25.4 x 96, about 794 pixels.
constexpr double kScreenPxPerUnit = 96.0 / 25.4 / kfrUnitsPerMM;
constexpr int kPageGap = 10;

struct CSaveFilter {
    const char* Text;
    TfrExportFormat Format;
};
// SaveToFile finds the format by the position of the chosen filter here, and takes the file
// extensions from the brackets of its text. So a text must end in its bracketed patterns, with the
// preferred extension first. The first row also serves when the chosen filter is not recognised.
const CSaveFilter kSaveFilters[] = {
    {"Отчёт (*.frp)", TfrExportFormat::Native},          {"Файл PDF (*.pdf)", TfrExportFormat::Pdf},
    {"Документ RTF (*.rtf)", TfrExportFormat::Rtf},      {"Страница HTML (*.htm *.html)", TfrExportFormat::Html},
    {"Файл Excel (*.xlsx)", TfrExportFormat::Excel},     {"Текстовый файл (*.txt)", TfrExportFormat::Text},
};

// A found memo's text: its lines as one, so a phrase wrapped over two lines is found too.
QString SearchText(const TfrPreparedObject& o) {
    return o.Lines.join(' ');
}

// A preparation on the UI thread hears the window manager's close between its bands, in each
// pass from its first band on (a short pass would otherwise hear nothing): "Да" stops it there
// as a quit signal does.
bool PrepareOnScreen(TfrReport& report) {
    Helper::CForegroundWork work;
    // pass holds the pass last seen and starts at -1, which no pass equals, so Step gets true at
    // the first band of a pass and false at the following ones: bands in passes 0, 0, 1, 1 give
    // true, false, true, false.
    report.OnBetweenBands = [&work, &report, pass = -1]() mutable {
        const int now = report.FinalPass() ? 1 : 0;
        work.Step(std::exchange(pass, now) != now);
    };
    // The hook refers to work, so it must be gone before work is. Being declared later, this guard
    // is destroyed first, on an exception too.
    struct CUnhook {
        TfrReport& Report;
        ~CUnhook() { Report.OnBetweenBands = nullptr; }
    } unhook{report};
    return report.PrepareReport();
}

}  // namespace

// The widget that is scrolled. UpdateSize, paintEvent and SheetOrigin each add up the sheets'
// positions themselves, so they must keep the same gap and the same cutting of each height to
// whole pixels. Otherwise sheets would be clipped or a match scrolled to the wrong place.
class TfrPreview::CPages : public QWidget {
public:
    explicit CPages(TfrPreview* owner) : QWidget(owner), m_Owner(owner) {}

    void UpdateSize() {
        // The height starts with the gap above the first sheet and adds one below each: two sheets
        // of 1000 pixels give 10 + 1010 + 1010 = 2030. Without a report a bare 20 x 10 remains.
        int width = 0, height = kPageGap;
        if (TfrReport* r = m_Owner->m_Report) {
            for (const TfrPreparedPage& page : r->PreparedPages()) {
                width = std::max(width, static_cast<int>(page.Width * Scale()));
                height += static_cast<int>(page.Height * Scale()) + kPageGap;
            }
        }
        resize(width + 2 * kPageGap, height);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        TfrReport* r = m_Owner->m_Report;
        if (!r) return;
        int y = kPageGap;
        for (const TfrPreparedPage& page : r->PreparedPages()) {
            const QRect sheet(kPageGap, y, static_cast<int>(page.Width * Scale()),
                              static_cast<int>(page.Height * Scale()));
            painter.fillRect(sheet, Qt::white);
            painter.setPen(Qt::black);
            // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so
            // the rectangle is shrunk to keep the border on the sheet.
            painter.drawRect(sheet.adjusted(0, 0, -1, -1));
            // From here to restore the origin is the sheet's top left, which is what DrawPage and
            // FoundRect count from. Without the restore the next sheet would be shifted by this
            // one's offset.
            painter.save();
            painter.translate(sheet.topLeft());
            frEngine::DrawPage(painter, page, Scale());
            // The page's number comes from its address, which needs the pages to lie in one
            // contiguous array and the loop to go by reference.
            const int index = static_cast<int>(&page - r->PreparedPages().data());
            // With no match m_FoundPage is -1 and equals no index, so the object number is not
            // used. The mark is laid over the drawn page, half transparent to leave the text
            // readable.
            if (index == m_Owner->m_FoundPage && m_Owner->m_FoundObject < static_cast<int>(page.Objects.size())) {
                const QRectF found = FoundRect(page.Objects[m_Owner->m_FoundObject].Rect);
                painter.fillRect(found, QColor(255, 200, 0, 110));
                painter.setPen(QPen(QColor(220, 90, 0), 2));
                painter.drawRect(found);
            }
            painter.restore();
            y += sheet.height() + kPageGap;
        }
    }

public:
    // A memo's rectangle on its sheet, pixels from the sheet's top left.
    QRectF FoundRect(const QRectF& units) const {
        return QRectF(units.x() * Scale(), units.y() * Scale(), units.width() * Scale(), units.height() * Scale());
    }
    // The top left of a page's sheet in this widget.
    QPoint SheetOrigin(int pageIndex) const {
        int y = kPageGap;
        const TfrPreparedPages& pages = m_Owner->m_Report->PreparedPages();
        for (int i = 0; i < pageIndex; ++i) y += static_cast<int>(pages[i].Height * Scale()) + kPageGap;
        return {kPageGap, y};
    }

private:
    double Scale() const { return kScreenPxPerUnit * m_Owner->m_Zoom; }
    TfrPreview* m_Owner;
};

TfrPreview::TfrPreview(QWidget* parent) : QScrollArea(parent) {
    setObjectName("frPreview1");
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_Pages = new CPages(this);
    setWidget(m_Pages);
    // The caption belongs to the viewport and not to the pages widget, so it stays in place when
    // the pages scroll. Made after setWidget, it lies above the pages, and mouse events pass
    // through it.
    m_Caption = new QLabel(viewport());
    m_Caption->setText("Идёт подготовка отчёта...");
    QFont font = m_Caption->font();
    font.setPixelSize(21);
    m_Caption->setFont(font);
    m_Caption->setAlignment(Qt::AlignCenter);
    m_Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_Caption->resize(600, 40);
}

TfrPreview::~TfrPreview() = default;

void TfrPreview::SetCaption(const QString& caption) {
    m_Caption->setText(caption);
    m_Caption->setVisible(!caption.isEmpty() && (!m_Report || m_Report->PreparedPages().empty()));
    // An empty caption also puts the label's font at 8 points in place of the constructor's 21
    // pixels, and captions set later keep that size.
    if (caption.isEmpty()) {
        QFont font = m_Caption->font();
        font.setPointSize(8);
        m_Caption->setFont(font);
    }
}

QString TfrPreview::Caption() const {
    return m_Caption->text();
}

// Links both ways: the preview reads the report's pages, and the report finds the preview when it
// is shown again. Null leaves the preview without pages, with its caption if it has one.
void TfrPreview::Connect(TfrReport* report) {
    m_Report = report;
    if (report) report->Preview = this;
    RefreshPages();
}

void TfrPreview::RefreshPages() {
    // The match is a pair of indexes into the pages, meaningless once these are replaced. With it
    // reset, a repeated search for the same text starts from the first page.
    m_FoundPage = m_FoundObject = -1;
    const bool hasPages = m_Report && !m_Report->PreparedPages().empty();
    m_Caption->setVisible(!hasPages && !m_Caption->text().isEmpty());
    m_Caption->move((viewport()->width() - m_Caption->width()) / 2, 20);
    // The zoom must be settled before UpdateSize, which computes the sheets with it.
    if (m_FitWidth) m_Zoom = PageWidthZoom();
    m_Pages->UpdateSize();
}

void TfrPreview::SetZoom(double zoom) {
    // A zoom set by hand ends the following of the preview's width, so later resizes and refreshes
    // leave it alone.
    m_FitWidth = false;
    m_Zoom = std::clamp(zoom, 0.1, 8.0);
    m_Pages->UpdateSize();
}

// Divides the room left for a sheet by the widest page's width at zoom 1: 397 pixels of room for a
// sheet of 794 give 0.5. The result keeps to the same limits as SetZoom.
double TfrPreview::PageWidthZoom() const {
    double widest = 0;
    if (m_Report)
        for (const TfrPreparedPage& page : m_Report->PreparedPages()) widest = std::max(widest, page.Width);
    if (widest <= 0) return m_Zoom;
    // The scroll bar's room is kept whether it shows or not: the zoom must not change with it.
    const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - 2 * kPageGap;
    return std::clamp(room / (widest * kScreenPxPerUnit), 0.1, 8.0);
}

void TfrPreview::resizeEvent(QResizeEvent* event) {
    // The base class goes first, as it lays out the viewport whose width centres the caption.
    QScrollArea::resizeEvent(event);
    m_Caption->move((viewport()->width() - m_Caption->width()) / 2, 20);
    if (!m_FitWidth) return;
    const double zoom = PageWidthZoom();
    // A change of height alone gives the same zoom and needs no new layout. This also ends the
    // chain when the resized pages make a scroll bar appear, since PageWidthZoom has already
    // allowed for it.
    if (zoom == m_Zoom) return;
    m_Zoom = zoom;
    m_Pages->UpdateSize();
}

void TfrPreview::Print() {
    if (!m_Report || m_Report->PreparedPages().empty()) return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, static_cast<int>(m_Report->PreparedPages().size()));
    if (dialog.exec() != QDialog::Accepted) return;
    // Both stay 0 unless a page range was picked in the dialog, whose numbers count from 1.
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    if (!m_Report->PrintPreparedReport(printer, from, to)) Helper::ShowError("Ошибка печати отчёта", this);
}

void TfrPreview::SaveToFile() {
    if (!m_Report) return;
    QStringList filters;
    for (const CSaveFilter& f : kSaveFilters) filters << QString::fromUtf8(f.Text);
    QFileDialog dialog(this, "Сохранить");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString name = dialog.selectedFiles().value(0);
    // filters was filled in the order of kSaveFilters, so one index serves both.
    const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    const CSaveFilter& filter = kSaveFilters[index >= 0 ? index : 0];
    // "Страница HTML (*.htm *.html)": the extensions the filter stands for, the first one given.
    const QString patterns = QString::fromUtf8(filter.Text).section('(', 1).chopped(1);
    // For the HTML filter patterns is "*.htm *.html", and dropping each star leaves ".htm" and
    // ".html". The name "a" then becomes "a.htm", while "a.HTML" already fits and stays.
    QStringList suffixes;
    for (const QString& pattern : patterns.split(' ', Qt::SkipEmptyParts)) suffixes << pattern.mid(1);
    if (!std::any_of(suffixes.begin(), suffixes.end(),
                     [&](const QString& suffix) { return name.endsWith(suffix, Qt::CaseInsensitive); }))
        name += suffixes.value(0);
    // A save the program's end broke off left nothing to tell: no box holds the end up.
    if (!SaveToFile(name.toStdString(), filter.Format) && !SystemHelper::EndBegun())
        Helper::ShowError("Не удалось сохранить файл " + name.toStdString(), this);
}

bool TfrPreview::SaveToFile(const std::string& fileName) {
    return SaveToFile(fileName, TfrReport::FormatOfFile(fileName));
}

bool TfrPreview::SaveToFile(const std::string& fileName, TfrExportFormat format) {
    return m_Report && m_Report->Export(fileName, format);
}

void TfrPreview::Find() {
    if (!m_Report) return;
    TfrFindDlg dialog(this, m_FindText, m_FindCase);
    if (dialog.exec() != QDialog::Accepted || dialog.Text().isEmpty()) return;
    // FindText remembers the text and the case flag even when nothing is found, so the next dialog
    // offers them and FindNext repeats them.
    if (!FindText(dialog.Text(), dialog.CaseSensitive()))
        Helper::ShowMessage("Текст \"" + dialog.Text().toStdString() + "\" не найден", this);
}

void TfrPreview::FindNext() {
    if (m_FindText.isEmpty()) {
        Find();
        return;
    }
    if (!FindText(m_FindText, m_FindCase))
        Helper::ShowMessage("Текст \"" + m_FindText.toStdString() + "\" не найден", this);
}

bool TfrPreview::FindText(const QString& text, bool caseSensitive) {
    if (!m_Report || text.isEmpty()) return false;
    // Another text starts again at the first page; the same one goes on after the match shown.
    const bool again = text == m_FindText && caseSensitive == m_FindCase;
    const auto from = again ? std::make_pair(m_FoundPage, m_FoundObject) : std::make_pair(-1, -1);
    m_FindText = text;
    m_FindCase = caseSensitive;
    const TfrPreparedPages& pages = m_Report->PreparedPages();
    // Objects that are not memos are listed too and passed over in the loop below, so that the
    // numbers remain true indexes into Objects.
    std::vector<std::pair<int, int>> order;  // every memo, from the one after the match round to it
    for (int p = 0; p < static_cast<int>(pages.size()); ++p)
        for (int o = 0; o < static_cast<int>(pages[p].Objects.size()); ++o) order.emplace_back(p, o);
    auto start = std::find(order.begin(), order.end(), from);
    // With the match at B in A, B, C, D the search order becomes C, D, A, B: the shown memo comes
    // last and is found again if it is the sole one. No earlier match, or one at the very end,
    // starts at A.
    start = start == order.end() ? order.begin() : start + 1;
    std::rotate(order.begin(), start, order.end());
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const auto& [p, o] : order) {
        const TfrPreparedObject& object = pages[p].Objects[o];
        if (object.type != TfrPreparedObject::Type::Memo || !SearchText(object).contains(text, cs)) continue;
        m_FoundPage = p;
        m_FoundObject = o;
        // FoundRect counts from the sheet, but ensureVisible wants a point in the whole pages
        // widget, hence the shift by SheetOrigin. Half the memo's size is added to the margins so
        // that its edges come into view and not just its centre.
        const QRect found = m_Pages->FoundRect(object.Rect).toAlignedRect().translated(m_Pages->SheetOrigin(p));
        ensureVisible(found.center().x(), found.center().y(), found.width() / 2 + 20, found.height() / 2 + 40);
        m_Pages->update();
        return true;
    }
    return false;
}

void TfrPreview::PageSetup() {
    if (!m_Report || m_Report->PageCount() == 0) return;
    TfrPageSetupDlg dialog(this, *m_Report->Page(0));
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog was filled from the first page, and its values go to the others as well,
    // replacing their own sizes and margins.
    for (int i = 0; i < m_Report->PageCount(); ++i) dialog.ApplyTo(*m_Report->Page(i));
    {
        // The block gives the cursor back before the new pages are laid out.
        Helper::CCursorGuard busy;
        PrepareOnScreen(*m_Report);
    }
    RefreshPages();
}

void TfrPreview::LoadFromFile() {
    if (!m_Report) return;
    const QString name = QFileDialog::getOpenFileName(this, "Открыть", QString(), "Отчёт (*.frp)");
    if (name.isEmpty()) return;
    if (!LoadFromFile(name.toStdString())) Helper::ShowError("Не удалось открыть файл " + name.toStdString(), this);
}

bool TfrPreview::LoadFromFile(const std::string& fileName) {
    // RefreshPages runs after a successful load, when the old match and sheet sizes no longer
    // apply.
    if (!m_Report || !m_Report->LoadPreparedReport(fileName)) return false;
    RefreshPages();
    return true;
}

// TfrReport's screen side: built here so that the engine itself needs no widgets.
void TfrReport::ShowReport() {
    if (Preview) Preview->SetCaption("Идёт подготовка отчёта...");
    // A preparation that returns false shows nothing further, and no window opens.
    if (!PrepareOnScreen(*this)) return;
    ShowPreparedReport();
}

void TfrReport::ShowPreparedReport() {
    // A preview on a form is just connected and the call returns at once; otherwise the call lasts
    // until the modal window closes.
    if (Preview) {
        Preview->Connect(this);
        return;
    }
    QDialog dialog;
    dialog.setObjectName("frPreviewForm");
    dialog.setWindowTitle(QString::fromStdString(Title));
    dialog.resize(900, 700);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QToolBar(&dialog);
    auto* preview = new TfrPreview(&dialog);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Adwaita's zoom pictures are too pale at this size: ours, as the map's.
    toolbar->addAction(Helper::ThemeIcon("", "ZoomIn"), "Масштаб +", preview,
                       [preview] { preview->SetZoom(preview->Zoom() * 1.25); });
    // Dividing by the same 1.25 undoes one step of zooming in, as long as neither step hit
    // SetZoom's limits.
    toolbar->addAction(Helper::ThemeIcon("", "ZoomOut"), "Масштаб −", preview,
                       [preview] { preview->SetZoom(preview->Zoom() / 1.25); });
    toolbar->addAction(Helper::ThemeIcon("document-open"), "Открыть", preview, [preview] { preview->LoadFromFile(); });
    toolbar->addAction(Helper::ThemeIcon("document-save"), "Сохранить", preview, [preview] { preview->SaveToFile(); });
    toolbar->addAction(Helper::PrintIcon(), "Печать", preview, [preview] { preview->Print(); });
    QAction* find =
        toolbar->addAction(Helper::ThemeIcon("edit-find"), "Найти", preview, [preview] { preview->Find(); });
    find->setShortcut(QKeySequence::Find);
    auto* findNext = new QAction("Найти далее", &dialog);
    // F3 whatever the desktop's key scheme binds to "find next" besides.
    QList<QKeySequence> nextKeys{QKeySequence(Qt::Key_F3)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::FindNext))
        if (!nextKeys.contains(key)) nextKeys << key;
    findNext->setShortcuts(nextKeys);
    QObject::connect(findNext, &QAction::triggered, preview, [preview] { preview->FindNext(); });
    // This action has no button, so it must be added to the dialog itself for its keys to work.
    dialog.addAction(findNext);
    toolbar->addAction(Helper::ThemeIcon("document-page-setup"), "Параметры страницы", preview,
                       [preview] { preview->PageSetup(); });
    toolbar->addAction(Helper::ThemeIcon("window-close"), "Закрыть", &dialog, &QDialog::accept);
    layout->addWidget(toolbar);
    layout->addWidget(preview);
    preview->Connect(this);
    dialog.exec();
    // Connect had set Preview to the window's own preview, which dies with the dialog on return.
    // Left set, the next showing would take it for a preview on a form and use a destroyed object.
    Preview = nullptr;
}
