// The multi-column list and the combo box.
#include "runtime/controls/lists.h"
#include "control_kind.h"
#include "runtime/list_testing.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

namespace rt {
namespace detail {
namespace {

// Builds the combo box and the multi-column list as Qt widgets and answers the ComboBox and
// ListView calls by casting the control's widget back to its Qt type. The creators connect Qt
// signals to control events, and the kinds table ties each creator to its text functions and its
// events. Text comes in and goes out as GBK and is a QString inside. The rows live in the tree
// itself, so there is no second copy to keep in step, and cells are reached through row_item,
// which checks the row number.
QWidget* create_combo_box(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (const std::string& item : spec.items)
        combo->addItem(to_qstring(item));
    // Qt selects the first item added to an empty box; this takes that back, so that the control
    // starts with nothing chosen.
    combo->setCurrentIndex(-1);
    // Qt emits activated for the user's choice only, so set_selected and set_combo_text raise no
    // SelectionChanged.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [&control](int) { control.fire(ControlEvent::SelectionChanged); });
    return combo;
}

// The list's header row runs on to the list's edge: past its last column it draws an empty
// title of the same face instead of leaving a bare strip there.
class FullWidthHeader : public QHeaderView {
  public:
    explicit FullWidthHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        int end = 0;
        for (int section = 0; section < count(); ++section)
            if (!isSectionHidden(section))
                end = std::max(end, sectionViewportPosition(section) + sectionSize(section));
        if (end >= viewport()->width())
            return;
        QPainter painter(viewport());
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(end, 0, viewport()->width() - end, viewport()->height());
        option.section = count();
        option.position = QStyleOptionHeader::End;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
};

// The list's widget: a tree that can say a word over its empty rows ("nothing found"). The word
// belongs to the rows it stood over, so any change of the rows, even emptying an empty list,
// takes it away.
class ListWithPlaceholder : public QTreeWidget {
  public:
    explicit ListWithPlaceholder(QWidget* parent) : QTreeWidget(parent) {
        const auto forget = [this] { set_placeholder({}); };
        connect(model(), &QAbstractItemModel::rowsInserted, this, forget);
        connect(model(), &QAbstractItemModel::rowsRemoved, this, forget);
        connect(model(), &QAbstractItemModel::modelReset, this, forget);
    }
    // The model empties itself when the tree goes; this part of the tree is gone by then.
    ~ListWithPlaceholder() override { model()->disconnect(this); }
    // The columns as laid out. When a scroll bar (or a wider frame than planned) leaves less
    // room than they take, the first one gives up what is missing, so that the last one is
    // never cut; with room enough every column keeps its width.
    void set_planned_widths(std::vector<int> widths) {
        planned_widths_ = std::move(widths);
        fit_columns();
    }
    const QString& placeholder() const { return placeholder_; }
    void set_placeholder(QString text) {
        placeholder_ = std::move(text);
        viewport()->update();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QTreeWidget::resizeEvent(event);
        fit_columns();
    }
    // Setting a column width can lead back here while fit_columns is still running; its fitting_
    // flag ends that inner call.
    void updateGeometries() override {
        QTreeWidget::updateGeometries(); // the scroll bar comes and goes here
        fit_columns();
    }
    void paintEvent(QPaintEvent* event) override {
        QTreeWidget::paintEvent(event);
        // The rows are checked again at paint time, so the word is never drawn over a row.
        if (placeholder_.isEmpty() || topLevelItemCount() > 0)
            return;
        QPainter painter(viewport());
        QFont font = painter.font();
        // The word is half as large again as the list's text: 12 pixels become 18, and 13 become
        // 19. QFontInfo gives the real pixel size even where the font was set in points and its
        // own pixelSize() is -1.
        font.setPixelSize(QFontInfo(font).pixelSize() * 3 / 2);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
    }

  private:
    // Planned widths of 100, 60 and 40 in a viewport of 180 leave 180 - 100 = 80 for the first
    // column; in one of 250 the minimum keeps it at 100. Where the others alone need more than the
    // viewport has, the first goes to 0 and no further.
    void fit_columns() {
        if (planned_widths_.empty() || fitting_)
            return;
        fitting_ = true;
        int others = 0;
        for (size_t i = 1; i < planned_widths_.size(); ++i)
            others += planned_widths_[i];
        const int first = std::max(0, std::min(planned_widths_[0], viewport()->width() - others));
        if (columnWidth(0) != first)
            setColumnWidth(0, first);
        fitting_ = false;
    }

    QString placeholder_;
    // Kept apart from the tree's current widths, since the first column may be shrunk at the
    // moment and needs its full width to grow back to. While this is empty, no fitting takes
    // place.
    std::vector<int> planned_widths_;
    bool fitting_ = false;
};

QWidget* create_list_view(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* tree = new ListWithPlaceholder(parent);
    tree->setHeader(new FullWidthHeader(tree));
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setColumnCount(static_cast<int>(spec.columns.size()));
    QStringList titles;
    for (const ListColumn& column : spec.columns)
        titles << to_qstring(column.title);
    tree->setHeaderLabels(titles);
    // A width-0 column is hidden but keeps its texts.
    tree->header()->setMinimumSectionSize(0);
    tree->header()->setStretchLastSection(false);
    std::vector<int> widths;
    for (size_t i = 0; i < spec.columns.size(); ++i) {
        tree->setColumnWidth(static_cast<int>(i), spec.columns[i].width);
        widths.push_back(spec.columns[i].width);
    }
    tree->set_planned_widths(std::move(widths));
    if (spec.has_background) {
        QPalette palette = tree->palette();
        palette.setColor(QPalette::Base, qt_colour(spec.background));
        tree->setPalette(palette);
    }
    QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                     [&control] { control.fire(ControlEvent::Click); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                     [&control] { control.fire(ControlEvent::DoubleClick); });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [&control] { control.fire(ControlEvent::CurrentRowChanged); });
    return tree;
}

std::string combo_text(const ControlImpl& control) {
    return to_gbk(widget_as<QComboBox>(&control)->currentText());
}
// Selects the item with this text, or none.
void set_combo_text(ControlImpl& control, std::string_view gbk) {
    auto* combo = widget_as<QComboBox>(&control);
    // The whole text must match, case included, and the first of equal items wins. No match gives
    // -1, which clears the selection.
    combo->setCurrentIndex(combo->findText(to_qstring(gbk)));
}

// A list has no single text, so its two text functions are null.
constexpr ControlKindOps kinds[] = {
    {ControlKind::ComboBox, create_combo_box, combo_text, set_combo_text,
     event_bit(ControlEvent::SelectionChanged)},
    {ControlKind::ListView, create_list_view, nullptr, nullptr,
     event_bit(ControlEvent::Click) | event_bit(ControlEvent::DoubleClick) |
         event_bit(ControlEvent::CurrentRowChanged)},
};

QTreeWidget* tree_of(const ControlImpl* impl) {
    return widget_as<QTreeWidget>(impl);
}

// Gives null for a row outside the list: with three rows, 0 to 2 have an item, -1 and 3 have none.
// Callers rely on that null instead of checking the range themselves.
QTreeWidgetItem* row_item(const ControlImpl* impl, int row) {
    QTreeWidget* tree = tree_of(impl);
    if (row < 0 || row >= tree->topLevelItemCount())
        return nullptr;
    return tree->topLevelItem(row);
}

} // namespace

std::span<const ControlKindOps> list_kinds() {
    return kinds;
}

} // namespace detail

using detail::to_gbk;
using detail::to_qstring;

int ComboBox::item_count() const {
    return detail::widget_as<QComboBox>(impl_)->count();
}
std::string ComboBox::item(int index) const {
    return to_gbk(detail::widget_as<QComboBox>(impl_)->itemText(index));
}
int ComboBox::selected() const {
    return detail::widget_as<QComboBox>(impl_)->currentIndex();
}
void ComboBox::set_selected(int index) {
    detail::widget_as<QComboBox>(impl_)->setCurrentIndex(index);
}
void ComboBox::set_items(const std::vector<std::string>& gbk_items) {
    QComboBox* combo = detail::widget_as<QComboBox>(impl_);
    // Keeps the box's signals quiet until the function returns, while the selection jumps about
    // during the refill.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& item : gbk_items)
        combo->addItem(to_qstring(item));
    combo->setCurrentIndex(-1);
}

int ListView::column_count() const {
    return detail::tree_of(impl_)->columnCount();
}
// The width as it stands now, which for the first column may be less than was planned.
int ListView::column_width(int column) const {
    return detail::tree_of(impl_)->columnWidth(column);
}
std::string ListView::column_title(int column) const {
    return to_gbk(detail::tree_of(impl_)->headerItem()->text(column));
}
int ListView::row_count() const {
    return detail::tree_of(impl_)->topLevelItemCount();
}

// The new row has empty cells and belongs to the tree. Adding it also takes the placeholder away.
int ListView::add_row() {
    QTreeWidget* tree = detail::tree_of(impl_);
    tree->addTopLevelItem(new QTreeWidgetItem);
    return tree->topLevelItemCount() - 1;
}

void ListView::remove_all_rows() {
    detail::tree_of(impl_)->clear();
}

// To be called after remove_all_rows, not before: clearing resets the model, which forgets the
// word.
void ListView::show_placeholder(std::string_view gbk) {
    detail::widget_as<detail::ListWithPlaceholder>(impl_)->set_placeholder(to_qstring(gbk));
}
std::string ListView::placeholder() const {
    return to_gbk(detail::widget_as<detail::ListWithPlaceholder>(impl_)->placeholder());
}

std::string ListView::cell(int row, int column) const {
    QTreeWidgetItem* item = detail::row_item(impl_, row);
    return item ? to_gbk(item->text(column)) : std::string();
}

void ListView::set_cell(int row, int column, std::string_view gbk) {
    if (QTreeWidgetItem* item = detail::row_item(impl_, row)) {
        item->setText(column, to_qstring(gbk));
        // A text cut by its column can still be read whole: the pointer over it shows it.
        item->setToolTip(column, to_qstring(gbk));
    }
}

int ListView::current_row() const {
    QTreeWidget* tree = detail::tree_of(impl_);
    QTreeWidgetItem* item = tree->currentItem();
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

// A row outside the list, such as -1, gives a null item and so leaves no row current.
void ListView::set_current_row(int row) {
    detail::tree_of(impl_)->setCurrentItem(detail::row_item(impl_, row));
}

// Reads the same palette role that create_list_view sets; without a background of its own the list
// answers with the inherited colour.
Colour ListView::background() const {
    QColor colour = detail::tree_of(impl_)->palette().color(QPalette::Base);
    return Colour{static_cast<std::uint8_t>(colour.red()),
                  static_cast<std::uint8_t>(colour.green()),
                  static_cast<std::uint8_t>(colour.blue())};
}

} // namespace rt

namespace rt::testing {

// The room without frame and scroll bar, the same measure fit_columns works with.
int list_visible_width(ListView list) {
    return detail::tree_of(list.impl())->viewport()->width();
}

std::string cell_tooltip(ListView list, int row, int column) {
    QTreeWidgetItem* item = detail::row_item(list.impl(), row);
    return item ? detail::to_gbk(item->toolTip(column)) : std::string();
}

} // namespace rt::testing
