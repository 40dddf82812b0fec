#include "foundation/reportengine/widgets/Preview.h"

#include "foundation/widgets/MessagePrompt.h"
#include "foundation/reportengine/Report.h"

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

namespace {
constexpr double kScreenPxPerUnit = 96.0 / 25.4 / kfrUnitsPerMM;
constexpr int kPageGap = 10;
const char* const kSaveFilters =
    "Отчёт (*.frp);;Файл PDF (*.pdf);;Документ RTF (*.rtf);;Страница HTML (*.htm *.html);;Текстовый файл (*.txt)";
}  // namespace

class TfrPreview::CPages : public QWidget {
public:
    explicit CPages(TfrPreview* owner) : QWidget(owner), m_Owner(owner) {}

    void UpdateSize() {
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
            painter.drawRect(sheet.adjusted(0, 0, -1, -1));
            painter.save();
            painter.translate(sheet.topLeft());
            frEngine::DrawPage(painter, page, Scale());
            painter.restore();
            y += sheet.height() + kPageGap;
        }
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
    if (caption.isEmpty()) {
        QFont font = m_Caption->font();
        font.setPointSize(8);
        m_Caption->setFont(font);
    }
}

QString TfrPreview::Caption() const {
    return m_Caption->text();
}

void TfrPreview::Connect(TfrReport* report) {
    m_Report = report;
    if (report) report->Preview = this;
    RefreshPages();
}

void TfrPreview::RefreshPages() {
    const bool hasPages = m_Report && !m_Report->PreparedPages().empty();
    m_Caption->setVisible(!hasPages && !m_Caption->text().isEmpty());
    m_Caption->move((viewport()->width() - m_Caption->width()) / 2, 20);
    if (m_FitWidth) m_Zoom = PageWidthZoom();
    m_Pages->UpdateSize();
}

void TfrPreview::SetZoom(double zoom) {
    m_FitWidth = false;
    m_Zoom = std::clamp(zoom, 0.1, 8.0);
    m_Pages->UpdateSize();
}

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
    QScrollArea::resizeEvent(event);
    m_Caption->move((viewport()->width() - m_Caption->width()) / 2, 20);
    if (!m_FitWidth) return;
    const double zoom = PageWidthZoom();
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
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    if (!m_Report->PrintPreparedReport(printer, from, to)) Helper::ShowError("Ошибка печати отчёта", this);
}

void TfrPreview::SaveToFile() {
    if (!m_Report) return;
    const QString name = QFileDialog::getSaveFileName(this, "Сохранить", QString(), kSaveFilters);
    if (name.isEmpty()) return;
    if (!SaveToFile(name.toStdString())) Helper::ShowError("Не удалось сохранить файл " + name.toStdString(), this);
}

bool TfrPreview::SaveToFile(const std::string& fileName) {
    return m_Report && m_Report->Export(fileName, TfrReport::FormatOfFile(fileName));
}

void TfrPreview::LoadFromFile() {
    if (!m_Report) return;
    const QString name = QFileDialog::getOpenFileName(this, "Открыть", QString(), "Отчёт (*.frp)");
    if (name.isEmpty()) return;
    if (!LoadFromFile(name.toStdString())) Helper::ShowError("Не удалось открыть файл " + name.toStdString(), this);
}

bool TfrPreview::LoadFromFile(const std::string& fileName) {
    if (!m_Report || !m_Report->LoadPreparedReport(fileName)) return false;
    RefreshPages();
    return true;
}

// TfrReport's screen side: built here so that the engine itself needs no widgets.
void TfrReport::ShowReport() {
    if (Preview) Preview->SetCaption("Идёт подготовка отчёта...");
    PrepareReport();
    ShowPreparedReport();
}

void TfrReport::ShowPreparedReport() {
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
    toolbar->addAction("Масштаб +", preview, [preview] { preview->SetZoom(preview->Zoom() * 1.25); });
    toolbar->addAction("Масштаб −", preview, [preview] { preview->SetZoom(preview->Zoom() / 1.25); });
    toolbar->addAction("Открыть", preview, [preview] { preview->LoadFromFile(); });
    toolbar->addAction("Сохранить", preview, [preview] { preview->SaveToFile(); });
    toolbar->addAction("Печать", preview, [preview] { preview->Print(); });
    toolbar->addAction("Закрыть", &dialog, &QDialog::accept);
    layout->addWidget(toolbar);
    layout->addWidget(preview);
    preview->Connect(this);
    dialog.exec();
    Preview = nullptr;
}
