// Every typed control handle, for modules that work on many kinds.
#pragma once

#include "runtime/controls/bar_chart.h"
#include "runtime/controls/buttons.h"
#include "runtime/controls/html_view.h"
#include "runtime/controls/lists.h"
#include "runtime/controls/master_volume.h"
#include "runtime/controls/pickers.h"
#include "runtime/controls/players.h"
#include "runtime/controls/ranges.h"
#include "runtime/controls/tabs.h"
#include "runtime/controls/text_box.h"
#include "runtime/controls/timers.h"
