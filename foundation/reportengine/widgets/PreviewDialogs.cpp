/*
 * Builds the search dialog and the page setup dialog, and converts between a template page's
 * measures and millimetres. The page setup constructor fills the boxes from a page before
 * connecting their signals; after that the paper list, the size boxes and the orientation keep one
 * another in step through PaperChosen and SizeEdited. Nothing reaches a page until the caller
 * passes it to ApplyTo, which may be done for several pages in turn.
 */
#include "foundation/reportengine/widgets/PreviewDialogs.h"

#include "foundation/reportengine/Report.h"
#include "foundation/widgets/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using Helper::Named;

namespace {

// Width must be the shorter side, because SizeEdited compares it with the smaller of the two
// boxes.
struct CPaper {
    const char* Name;
    double Width, Height;  // mm, upright
};

constexpr CPaper kPapers[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B5", 176, 250}, {"Letter", 215.9, 279.4},
    {"Legal", 215.9, 355.6},
};
// The list index of "Свой размер", which is added right after the papers: 6 with the six above.
// Lower indexes are also indexes into kPapers.
constexpr int kOwnSize = static_cast<int>(std::size(kPapers));

// One decimal is as fine as a page's size is stored, in tenths of a millimetre. Values beyond low
// and high are brought to the nearest limit, those read from a page too.
QDoubleSpinBox* MillimetreBox(const char* name, double low, double high) {
    auto* box = Named(new QDoubleSpinBox, name);
    box->setRange(low, high);
    box->setDecimals(1);
    box->setSuffix(" мм");
    return box;
}

// OK and Отмена at the bottom right; Enter is OK.
QHBoxLayout* OkCancel(QDialog* dialog) {
    auto* ok = Named(new QPushButton("ОК"), "btnOk");
    auto* cancel = Named(new QPushButton("Отмена"), "btnCancel");
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return Helper::ButtonRow({ok, cancel});
}

}  // namespace

TfrFindDlg::TfrFindDlg(QWidget* parent, const QString& text, bool caseSensitive) : QDialog(parent) {
    setObjectName("frFindForm");
    setWindowTitle("Поиск текста");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("&Текст для поиска:");
    edText = Named(new QLineEdit(text), "edText");
    // With the earlier text selected, typing replaces it, while Enter searches for it again.
    edText->selectAll();
    label->setBuddy(edText);
    cbCase = Named(new QCheckBox("&Учитывать регистр"), "cbCase");
    cbCase->setChecked(caseSensitive);
    layout->addWidget(label);
    layout->addWidget(edText);
    layout->addWidget(cbCase);
    layout->addLayout(OkCancel(this));
    resize(320, sizeHint().height());
}

QString TfrFindDlg::Text() const {
    return edText->text();
}

bool TfrFindDlg::CaseSensitive() const {
    return cbCase->isChecked();
}

TfrPageSetupDlg::TfrPageSetupDlg(QWidget* parent, const TfrPage& page) : QDialog(parent) {
    setObjectName("frPgoptForm");
    setWindowTitle("Параметры страницы");
    auto* layout = new QVBoxLayout(this);

    auto* paper = new QGroupBox("Размер бумаги");
    auto* paperForm = new QFormLayout(paper);
    cbPaper = Named(new QComboBox, "cbPaper");
    for (const CPaper& p : kPapers)
        cbPaper->addItem(QString("%1 (%2 x %3 мм)").arg(p.Name).arg(p.Width).arg(p.Height));
    cbPaper->addItem("Свой размер");
    seWidth = MillimetreBox("seWidth", 50, 2000);
    seHeight = MillimetreBox("seHeight", 50, 2000);
    paperForm->addRow("&Бумага:", cbPaper);
    paperForm->addRow("&Ширина:", seWidth);
    paperForm->addRow("&Высота:", seHeight);
    layout->addWidget(paper);

    auto* orientation = new QGroupBox("Ориентация");
    auto* orientationRow = new QHBoxLayout(orientation);
    rbPortrait = Named(new QRadioButton("&Книжная"), "rbPortrait");
    rbLandscape = Named(new QRadioButton("&Альбомная"), "rbLandscape");
    orientationRow->addWidget(rbPortrait);
    orientationRow->addWidget(rbLandscape);
    layout->addWidget(orientation);

    auto* margins = new QGroupBox("Поля");
    auto* marginsForm = new QFormLayout(margins);
    seLeft = MillimetreBox("seLeft", 0, 200);
    seTop = MillimetreBox("seTop", 0, 200);
    seRight = MillimetreBox("seRight", 0, 200);
    seBottom = MillimetreBox("seBottom", 0, 200);
    marginsForm->addRow("&Левое:", seLeft);
    marginsForm->addRow("&Верхнее:", seTop);
    marginsForm->addRow("&Правое:", seRight);
    marginsForm->addRow("&Нижнее:", seBottom);
    layout->addWidget(margins);
    layout->addLayout(OkCancel(this));

    // The sheet is stored in tenths of a millimetre, 2100 for 210 mm, but the margins in report
    // units, hence the two conversions.
    seWidth->setValue(page.pgWidth / 10.0);
    seHeight->setValue(page.pgHeight / 10.0);
    (page.pgWidth > page.pgHeight ? rbLandscape : rbPortrait)->setChecked(true);
    seLeft->setValue(page.LeftMargin / kfrUnitsPerMM);
    seTop->setValue(page.TopMargin / kfrUnitsPerMM);
    seRight->setValue(page.RightMargin / kfrUnitsPerMM);
    seBottom->setValue(page.BottomMargin / kfrUnitsPerMM);
    // Called by hand to select the paper that fits the loaded size, since the boxes are not
    // connected yet.
    SizeEdited();

    // activated comes from the user's choice and not from setCurrentIndex, so a selection made by
    // SizeEdited does not come back here and overwrite the size typed.
    connect(cbPaper, &QComboBox::activated, this, [this] { PaperChosen(); });
    // The two buttons exclude each other, so this one signal tells of a change either way. An own
    // size stays as typed in the boxes and is turned in ApplyTo.
    connect(rbLandscape, &QRadioButton::toggled, this, [this] {
        if (cbPaper->currentIndex() < kOwnSize) PaperChosen();
    });
    connect(seWidth, &QDoubleSpinBox::valueChanged, this, [this] { SizeEdited(); });
    connect(seHeight, &QDoubleSpinBox::valueChanged, this, [this] { SizeEdited(); });
}

void TfrPageSetupDlg::PaperChosen() {
    const int index = cbPaper->currentIndex();
    if (index < 0 || index >= kOwnSize) return;
    const CPaper& p = kPapers[index];
    const bool landscape = rbLandscape->isChecked();
    // The boxes change one after the other. Going from A3 to A5 upright passes through 148 x 420,
    // which SizeEdited would take for an own size, so it is held off until both are set.
    m_Syncing = true;
    seWidth->setValue(landscape ? p.Height : p.Width);
    seHeight->setValue(landscape ? p.Width : p.Height);
    m_Syncing = false;
}

void TfrPageSetupDlg::SizeEdited() {
    if (m_Syncing) return;
    // Sorting the sides makes the match independent of orientation: 297 x 210 becomes 210 x 297
    // and selects A4. Each side may differ by less than 1 mm, so 210.9 still counts as A4 and 211
    // does not. The listed papers lie far enough apart for one match at most.
    const double w = std::min(seWidth->value(), seHeight->value());
    const double h = std::max(seWidth->value(), seHeight->value());
    int index = kOwnSize;
    for (int i = 0; i < kOwnSize; ++i)
        if (std::abs(kPapers[i].Width - w) < 1 && std::abs(kPapers[i].Height - h) < 1) index = i;
    cbPaper->setCurrentIndex(index);
    // A square sheet tells nothing about orientation and leaves the buttons as they are.
    if (seWidth->value() != seHeight->value()) {
        // Without the block, the button's change would call PaperChosen for a matched paper and
        // replace a typed 210.5 with the listed 210.
        QSignalBlocker block(rbLandscape);
        (seWidth->value() > seHeight->value() ? rbLandscape : rbPortrait)->setChecked(true);
    }
}

void TfrPageSetupDlg::ApplyTo(TfrPage& page) const {
    double w = seWidth->value(), h = seHeight->value();
    // The orientation chosen turns an own size too.
    if ((rbLandscape->isChecked() && w < h) || (rbPortrait->isChecked() && w > h)) std::swap(w, h);
    // Rounded and not cut, because a product such as 215.9 x 10 may fall just under the whole
    // number in binary. The margins below keep their sides even when width and height were
    // swapped.
    page.pgWidth = static_cast<int>(std::lround(w * 10));
    page.pgHeight = static_cast<int>(std::lround(h * 10));
    page.LeftMargin = seLeft->value() * kfrUnitsPerMM;
    page.TopMargin = seTop->value() * kfrUnitsPerMM;
    page.RightMargin = seRight->value() * kfrUnitsPerMM;
    page.BottomMargin = seBottom->value() * kfrUnitsPerMM;
}
