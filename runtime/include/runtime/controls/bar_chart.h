// A stacked bar chart: one bar a column, one coloured share a series, labels under the bars and
// a legend of the series that have any share. Painted by the runtime itself.
#pragma once

#include "runtime/control.h"
#include "runtime/layout.h"

#include <string>
#include <vector>

namespace rt {

struct ChartSeries {
    std::string name; // GBK, for the legend
    // GBK name of a control whose skin background the series takes ("超级按钮3"), so that the
    // chart speaks the colours the child already knows; `fallback` when the skin has none.
    std::string colour_of;
    Colour fallback;
};

class BarChart : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::BarChart};
    // values[column][series]; a missing value counts as 0. Labels are GBK.
    void set_chart(std::vector<std::string> column_labels, std::vector<ChartSeries> series,
                   std::vector<std::vector<double>> values);
    int column_count() const;
    double column_total(int column) const;
    // The colour the series is painted in.
    Colour series_colour(int series) const;
};

} // namespace rt
