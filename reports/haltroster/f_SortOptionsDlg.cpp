/*
 * Lets the user rank the four columns of the stop list and choose a direction for each. The
 * position of a column box is its rank and its index is the column number, so Columns and
 * Directions read the boxes straight into two parallel lists. A change in one column box goes
 * through cbSortCol1Change to MakeDistinct, which moves a box showing the same column elsewhere.
 * m_Distincting marks changes made by the code itself, so that they start no further round.
 */
#include "reports/haltroster/f_SortOptionsDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSortOptionsDlg::TfrmSortOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSortOptionsDlg");
    setWindowTitle("Порядок сортировки");
    resize(433, 222);
    auto* grid = new QGridLayout;
    const char* colNames[] = {"cbSortCol1", "cbSortCol2", "cbSortCol3", "cbSortCol4"};
    const char* destNames[] = {"cbSortDest1", "cbSortDest2", "cbSortDest3", "cbSortDest4"};
    for (int i = 0; i < 4; ++i) {
        m_Cols[i] = new QComboBox(this);
        m_Cols[i]->setObjectName(colNames[i]);
        m_Cols[i]->addItems({"Машина", "Время остановки", "Длительность остановки", "Название остановки"});
        // cbSortCol1Change reads this back to learn which of the four boxes has changed.
        m_Cols[i]->setProperty("Tag", i);
        m_Dests[i] = new QComboBox(this);
        m_Dests[i]->setObjectName(destNames[i]);
        m_Dests[i]->addItems({"По алфавиту от А до Я", "По алфавиту от Я до А"});
        grid->addWidget(new QLabel(QString("%1.").arg(i + 1), this), i, 0);
        grid->addWidget(m_Cols[i], i, 1);
        grid->addWidget(m_Dests[i], i, 2);
    }
    cbSortCol1 = m_Cols[0], cbSortCol2 = m_Cols[1], cbSortCol3 = m_Cols[2], cbSortCol4 = m_Cols[3];
    cbSortDest1 = m_Dests[0], cbSortDest2 = m_Dests[1], cbSortDest3 = m_Dests[2], cbSortDest4 = m_Dests[3];
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    Button2 = new QPushButton("Отмена", this);
    Button2->setObjectName("Button2");
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    // All boxes start on column 0, so this call spreads them to 0, 1, 2, 3. The change signals are
    // connected only afterwards.
    MakeDistinct(0);
    for (QComboBox* box : m_Cols)
        connect(box, &QComboBox::currentIndexChanged, this, [this, box](int) { cbSortCol1Change(box); });
}

void TfrmSortOptionsDlg::cbSortCol1Change(QComboBox* sender) {
    if (!m_Distincting) MakeDistinct(sender->property("Tag").toInt());
}

void TfrmSortOptionsDlg::MakeDistinct(int changed) {
    if (changed < 0 || changed > 3) return;
    // setCurrentIndex emits its signal at once, and without the flag each correction below would
    // re-enter this method.
    m_Distincting = true;
    const int value = m_Cols[changed]->currentIndex();
    for (int i = 0; i < 4; ++i) {
        if (i == changed || m_Cols[i]->currentIndex() != value) continue;
        // With 0, 1, 2, 3 shown, setting the second box to 0 gives the first box 1, the one free
        // column, so the two swap.
        for (int v = 0; v < 4; ++v) {
            if (v == value) continue;
            bool taken = false;
            for (int j = 0; j < 4; ++j)
                if (j != i && m_Cols[j]->currentIndex() == v) taken = true;
            if (!taken) {
                m_Cols[i]->setCurrentIndex(v);
                break;
            }
        }
    }
    m_Distincting = false;
}

void TfrmSortOptionsDlg::SetOrder(const std::vector<int>& cols, const std::vector<bool>& dests) {
    // The flag holds corrections back until all four boxes are set; otherwise a half-loaded order
    // would be rearranged on the way.
    m_Distincting = true;
    if (cols.size() == 4)
        for (int i = 0; i < 4; ++i) m_Cols[i]->setCurrentIndex(cols[i]);
    if (dests.size() == 4)
        for (int i = 0; i < 4; ++i) m_Dests[i]->setCurrentIndex(dests[i] ? 0 : 1);
    m_Distincting = false;
    MakeDistinct(0);
}

std::vector<int> TfrmSortOptionsDlg::Columns() const {
    std::vector<int> result;
    for (QComboBox* box : m_Cols) result.push_back(box->currentIndex());
    return result;
}

std::vector<bool> TfrmSortOptionsDlg::Directions() const {
    std::vector<bool> result;
    // Index 0 is ascending and reads as true, the reverse of the mapping in SetOrder.
    for (QComboBox* box : m_Dests) result.push_back(box->currentIndex() == 0);
    return result;
}
