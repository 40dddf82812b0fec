#pragma once
// Test::CutTexts: the texts of an item view that do not fit where they are drawn, for the
// window tests that promise an operator whole texts. Each entry names the header section or
// the cell and gives the width needed against the width there; an empty list means all fit.
// Header sections are measured by the header's own size hint; cells by the view's delegate.
// Test::UnreadableTexts does the same for texts drawn over a picture (a map's labels).
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRectF>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

namespace Test {

namespace TextFitDetail {

inline std::string Describe(const char* what, int row, int column, const QString& text, int needed, int given) {
    return std::string(what) + (row >= 0 ? " row " + std::to_string(row) : std::string()) + " column " +
           std::to_string(column) + " \"" + text.toStdString() + "\": needs " + std::to_string(needed) + " px, has " +
           std::to_string(given);
}

inline void Cells(const QAbstractItemView& view, const std::vector<int>& widths, int maxRows,
                  std::vector<std::string>& cut, int gap = 0) {
    const QAbstractItemModel* model = view.model();
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    const int rows = std::min(model->rowCount(), maxRows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < model->columnCount() && c < static_cast<int>(widths.size()); ++c) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty() || widths[static_cast<std::size_t>(c)] <= 0) continue;
            const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width() + gap;
            if (needed > widths[static_cast<std::size_t>(c)])
                cut.push_back(Describe("cell", r, c, text, needed, widths[static_cast<std::size_t>(c)]));
        }
}

}  // namespace TextFitDetail

// Headers on one line (a list view's): each section's text against its width. A gap (pixels)
// is room a cell's text must leave before the next column, for lists read across a row.
inline std::vector<std::string> CutTexts(const QTreeView& list, int maxRows = 200, int gap = 0) {
    std::vector<std::string> cut;
    const QHeaderView* header = list.header();
    std::vector<int> widths;
    for (int c = 0; c < header->count(); ++c) {
        widths.push_back(header->isSectionHidden(c) ? 0 : header->sectionSize(c));
        const QString text = list.model()->headerData(c, Qt::Horizontal).toString();
        if (header->isSectionHidden(c) || text.isEmpty()) continue;
        const int needed = header->sectionSizeHint(c);
        if (needed > header->sectionSize(c)) cut.push_back(TextFitDetail::Describe("header", -1, c, text, needed, header->sectionSize(c)));
    }
    TextFitDetail::Cells(list, widths, maxRows, cut, gap);
    return cut;
}

// Rows of a one-column list (a sidebar of places, for instance) that the list cuts or elides:
// each row's text as its delegate would draw it whole, against the width of the list's viewport.
inline std::vector<std::string> CutTexts(const QListView& list) {
    std::vector<std::string> cut;
    const QAbstractItemModel* model = list.model();
    if (!model) return cut;
    const int room = list.viewport()->width() - 2 * list.spacing();
    for (int r = 0; r < model->rowCount(list.rootIndex()); ++r) {
        const QModelIndex index = model->index(r, list.modelColumn(), list.rootIndex());
        if (list.isRowHidden(r)) continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        const int needed = list.sizeHintForIndex(index).width();
        if (!text.isEmpty() && needed > room) cut.push_back(TextFitDetail::Describe("list", r, 0, text, needed, room));
    }
    return cut;
}

// Headers that wrap (a grid's): every word of a section on a line of its own at most, and the
// wrapped text within the header's height.
inline std::vector<std::string> CutTexts(const QTableView& grid, int maxRows = 200) {
    std::vector<std::string> cut;
    const QHeaderView* header = grid.horizontalHeader();
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    std::vector<int> widths;
    for (int c = 0; c < header->count(); ++c) {
        widths.push_back(header->isSectionHidden(c) ? 0 : header->sectionSize(c));
        if (header->isSectionHidden(c)) continue;
        const QString text = grid.model()->headerData(c, Qt::Horizontal).toString();
        QFont font = header->font();
        const QVariant modelFont = grid.model()->headerData(c, Qt::Horizontal, Qt::FontRole);
        if (modelFont.isValid()) font = modelFont.value<QFont>();
        const QFontMetrics metrics(font);
        const int room = header->sectionSize(c) - margin;
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > room)
                cut.push_back(TextFitDetail::Describe("header word", -1, c, word, metrics.horizontalAdvance(word), room));
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::AlignCenter | Qt::TextWordWrap, text);
        if (wrapped.height() > header->height() - 2)
            cut.push_back(TextFitDetail::Describe("header height", -1, c, text, wrapped.height(), header->height() - 2));
    }
    TextFitDetail::Cells(grid, widths, maxRows, cut);
    return cut;
}

// Labels of a form whose text ends closer than the gap (pixels) to the field beside it on the
// same line: each entry names the label and the field and gives the room between them.
inline std::vector<std::string> CrampedLabels(const QWidget& form, int gap) {
    std::vector<std::string> cramped;
    const auto rectOf = [&form](const QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
    const QList<QWidget*> widgets = form.findChildren<QWidget*>();
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&form) || label->text().isEmpty() || !(label->alignment() & Qt::AlignLeft)) continue;
        const QRect box = rectOf(label);
        const int textEnd = box.left() + label->contentsRect().left() + label->fontMetrics().horizontalAdvance(label->text());
        for (const QWidget* field : widgets) {
            const bool input = qobject_cast<const QLineEdit*>(field) || qobject_cast<const QAbstractSpinBox*>(field) ||
                               qobject_cast<const QComboBox*>(field) || qobject_cast<const QAbstractButton*>(field);
            const bool part = qobject_cast<const QAbstractSpinBox*>(field->parentWidget()) ||
                              qobject_cast<const QComboBox*>(field->parentWidget());
            if (!input || part || !field->isVisibleTo(&form)) continue;
            const QRect other = rectOf(field);
            if (other.left() <= box.left() || other.top() > box.center().y() || other.bottom() < box.center().y()) continue;
            if (other.left() - textEnd < gap)
                cramped.push_back("\"" + label->text().toStdString() + "\" to " + field->objectName().toStdString() + ": " +
                                  std::to_string(other.left() - textEnd) + " px");
        }
    }
    return cramped;
}


// Push buttons and drop-down lists of a form whose text leaves less than the margin (pixels) on
// either side inside the control: a button's caption against its width, a list's current text
// against the room its frame and arrow leave. Each entry names the control and gives the room.
inline std::vector<std::string> CrampedControls(const QWidget& form, int margin) {
    std::vector<std::string> cramped;
    const auto note = [&cramped](const QWidget* w, const QString& text, int needed, int given) {
        cramped.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\": needs " +
                          std::to_string(needed) + " px, has " + std::to_string(given));
    };
    for (const QPushButton* button : form.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&form) || button->text().isEmpty()) continue;
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin;
        if (needed > button->width()) note(button, button->text(), needed, button->width());
    }
    for (const QComboBox* list : form.findChildren<QComboBox*>()) {
        if (!list->isVisibleTo(&form) || list->currentText().isEmpty()) continue;
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        const QRect room =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        const int needed = list->fontMetrics().horizontalAdvance(list->currentText()) + margin;
        if (needed > room.width()) note(list, list->currentText(), needed, room.width());
    }
    return cramped;
}

// A text drawn over a picture: its box (with any halo or plate) in the picture's pixels, the
// pixel size it was drawn at and the least size an operator reads at that place.
struct CDrawnText {
    std::string Text;
    QRectF Box;
    int PixelSize;
    int LeastPixels;
};

// Texts over a picture an operator cannot read whole: drawn below their least size, cut by the
// picture's edge, under one of the boxes drawn over the picture (named), or over one another.
// Each entry names the text and the fault; an empty list means all read.
inline std::vector<std::string> UnreadableTexts(const std::vector<CDrawnText>& texts, const QRectF& picture,
                                                const std::vector<std::pair<std::string, QRectF>>& boxes) {
    std::vector<std::string> faults;
    const auto name = [](const CDrawnText& t) { return "\"" + t.Text + "\""; };
    const auto where = [](const QRectF& r) {
        return "(" + std::to_string(int(r.left())) + "," + std::to_string(int(r.top())) + " " +
               std::to_string(int(r.width())) + "x" + std::to_string(int(r.height())) + ")";
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const CDrawnText& t = texts[i];
        if (t.PixelSize < t.LeastPixels || t.Box.height() < t.LeastPixels)
            faults.push_back(name(t) + ": " + std::to_string(t.PixelSize) + " px, " +
                             std::to_string(int(t.Box.height())) + " px high, least " + std::to_string(t.LeastPixels));
        if (!picture.contains(t.Box)) faults.push_back(name(t) + " cut by the edge at " + where(t.Box));
        for (const auto& [what, box] : boxes)
            if (box.intersects(t.Box)) faults.push_back(name(t) + " under the " + what + " at " + where(t.Box));
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (texts[j].Box.intersects(t.Box))
                faults.push_back(name(t) + " " + where(t.Box) + " over " + name(texts[j]) + " " + where(texts[j].Box));
    }
    return faults;
}

}  // namespace Test
