// The stacked bar chart: a plain widget that paints its bars, axis and legend with QPainter. The
// skin's rules for "bar_chart" give its background and text colour; the series take the skin
// colours of the controls they name.
#include "runtime/controls/bar_chart.h"
#include "../style_rules.h"
#include "control_kind.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace rt {
namespace detail {
namespace {

struct PaintedSeries {
    QString name;
    QColor colour;
};

// Holds the chart's data and paints it afresh on each paint event. set_chart replaces the three
// vectors together and then asks for a repaint. labels decides how many columns are drawn; values
// is indexed by column, then by series, and may be shorter than either.
class BarChartWidget : public QWidget {
  public:
    explicit BarChartWidget(QWidget* parent) : QWidget(parent) {
        // Without this attribute a plain QWidget subclass would not paint a background given by a
        // style sheet. The Base role below is the fill when no rule sets one.
        setAttribute(Qt::WA_StyledBackground, true);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }

    std::vector<QString> labels;
    std::vector<PaintedSeries> series;
    std::vector<std::vector<double>> values;

    double total(size_t column) const {
        if (column >= values.size())
            return 0;
        double sum = 0;
        // Negative values count as 0, in keeping with paintEvent, which skips them. A column with
        // no values totals 0.
        for (double value : values[column])
            sum += std::max(value, 0.0);
        return sum;
    }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int paint_legend(QPainter& painter) const;
};

// A step for the value axis that gives two to five grid lines.
double axis_step(double largest) {
    // Takes the first step that needs at most five intervals: 12 gives 5 (2.4 intervals) and 45
    // gives 10 (4.5).
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 240.0, 600.0})
        if (largest / step <= 5)
            return step;
    // Above 3000 the step is a multiple of 600: 3100 / 5 / 600 is just over 1, rounds up to 2 and
    // gives 1200.
    return std::ceil(largest / 5 / 600) * 600;
}

// The series with any share, as coloured squares and names across the top; answers the height
// it took.
int BarChartWidget::paint_legend(QPainter& painter) const {
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height() + 2;
    int x = 4, y = 2;
    for (size_t s = 0; s < series.size(); ++s) {
        // A series that is zero or less in every column gets no legend entry, but keeps its index,
        // so colours still match values.
        bool used = false;
        for (const auto& column : values)
            used = used || (s < column.size() && column[s] > 0);
        if (!used)
            continue;
        const int width = 14 + metrics.horizontalAdvance(series[s].name) + 10;
        // Wraps to a new line unless the entry is already the first on its line; a name wider than
        // the widget would otherwise leave an empty line above it.
        if (x + width > this->width() && x > 4) {
            x = 4;
            y += line;
        }
        painter.fillRect(x, y + (line - 10) / 2, 10, 10, series[s].colour);
        painter.drawText(x + 14, y + metrics.ascent() + 1, series[s].name);
        x += width;
    }
    // x is beyond 4 once an entry has been placed. With none, only the top margin of 2 is
    // returned.
    return x > 4 ? y + line : y;
}

void BarChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(ink);
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    const QFontMetrics metrics(small);

    // Comes after setFont, since the legend measures its names with the painter's font, and before
    // the plot, whose top edge depends on the legend's height.
    const int legend_height = paint_legend(painter);
    const int axis_width = metrics.horizontalAdvance("0000") + 6;
    // Leaves one line of text above the plot for the totals and one below for the labels.
    const QRect plot(axis_width, legend_height + metrics.height() + 2, width() - axis_width - 4,
                     height() - legend_height - 2 * metrics.height() - 8);
    if (plot.width() <= 0 || plot.height() <= 0 || labels.empty())
        return;

    double largest = 0;
    for (size_t column = 0; column < labels.size(); ++column)
        largest = std::max(largest, total(column));
    // Raising the largest value to at least 1 keeps an all-zero chart valid: step 1 and top value
    // 1, so y_of never divides by 0.
    const double step = axis_step(std::max(largest, 1.0));
    // The axis ends on a whole step: a largest value of 12 with step 5 gives 15.
    const double top_value = std::max(step, std::ceil(largest / step) * step);
    auto y_of = [&](double value) {
        // Screen y grows downwards, so values are taken off the bottom edge. With a top value of
        // 15 and a plot 150 high, 5 lies 50 pixels above the bottom.
        return plot.bottom() - static_cast<int>(std::lround(value / top_value * plot.height()));
    };

    // Grid lines with their values at the left.
    QColor grid = ink;
    grid.setAlpha(50);
    // The slack of 0.5 is below the smallest step, 1, so it cannot add a line past top_value.
    for (double value = 0; value <= top_value + 0.5; value += step) {
        const int y = y_of(value);
        painter.setPen(grid);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(ink);
        painter.drawText(QRect(0, y - metrics.height() / 2, axis_width - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }

    // One stacked bar a column, its total above it and its label below.
    const double slot = static_cast<double>(plot.width()) / static_cast<double>(labels.size());
    // Bars take 62 % of their slot, but at least 3 pixels, so they stay visible with many columns.
    const int bar_width = std::max(3, static_cast<int>(slot * 0.62));
    for (size_t column = 0; column < labels.size(); ++column) {
        const int centre = plot.left() + static_cast<int>(slot * (column + 0.5));
        const int left = centre - bar_width / 2;
        double stacked = 0;
        if (column < values.size())
            for (size_t s = 0; s < values[column].size() && s < series.size(); ++s) {
                const double value = values[column][s];
                if (value <= 0)
                    continue;
                // Both edges come from the running sum, so neighbouring segments share one rounded
                // edge and no gap opens between them. A positive value too small for a pixel is
                // still drawn one pixel high.
                const int bottom = y_of(stacked);
                stacked += value;
                const int top = y_of(stacked);
                painter.fillRect(left, top, bar_width, std::max(bottom - top, 1), series[s].colour);
            }
        if (stacked > 0)
            painter.drawText(
                QRect(centre - 30, y_of(stacked) - metrics.height() - 1, 60, metrics.height()),
                Qt::AlignHCenter | Qt::AlignBottom, QString::number(std::lround(stacked)));
        painter.drawText(QRect(centre - static_cast<int>(slot) / 2, plot.bottom() + 3,
                               static_cast<int>(slot), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, labels[column]);
    }
    // Drawn last so that the base line covers the faint grid line at 0 and anything a bar painted
    // on that row.
    painter.setPen(ink);
    painter.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
}

QWidget* create_bar_chart(ControlImpl&, const ControlSpec&, QWidget* parent) {
    return new BarChartWidget(parent);
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::BarChart, create_bar_chart},
};

} // namespace

std::span<const ControlKindOps> bar_chart_kinds() {
    return kinds;
}

} // namespace detail

void BarChart::set_chart(std::vector<std::string> column_labels, std::vector<ChartSeries> series,
                         std::vector<std::vector<double>> values) {
    auto* chart = detail::widget_as<detail::BarChartWidget>(impl_);
    chart->labels.clear();
    for (const std::string& label : column_labels)
        chart->labels.push_back(detail::to_qstring(label));
    chart->series.clear();
    for (const ChartSeries& one : series) {
        // Colours are looked up once, here, and stay with the series until the next set_chart. The
        // fallback applies when the skin gives no background for the named control.
        const Colour colour = detail::skin_background_of(one.colour_of).value_or(one.fallback);
        chart->series.push_back({detail::to_qstring(one.name), detail::qt_colour(colour)});
    }
    chart->values = std::move(values);
    // update() only schedules the paint, so the new chart appears when control returns to the
    // event loop.
    chart->update();
}

int BarChart::column_count() const {
    return static_cast<int>(detail::widget_as<detail::BarChartWidget>(impl_)->labels.size());
}

double BarChart::column_total(int column) const {
    // A negative column turns into a huge index, which total() answers with 0 like any column past
    // the end.
    return detail::widget_as<detail::BarChartWidget>(impl_)->total(static_cast<size_t>(column));
}

Colour BarChart::series_colour(int series) const {
    // at() throws std::out_of_range for an index outside the series, negative ones included.
    const QColor colour = detail::widget_as<detail::BarChartWidget>(impl_)
                              ->series.at(static_cast<size_t>(series))
                              .colour;
    return Colour{static_cast<std::uint8_t>(colour.red()),
                  static_cast<std::uint8_t>(colour.green()),
                  static_cast<std::uint8_t>(colour.blue())};
}

} // namespace rt
