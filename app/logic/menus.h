#pragma once
// The two pop-up menus of the main window, built afresh each time they are shown.

#include <vector>

#include "app/logic/main_window_view.h"

namespace zarvel {

// The fifteen items of the results list's context menu, separators included.
[[nodiscard]] std::vector<MenuItem> ContextMenuItems();
// The eight items of the "导入列表" menu, the separator included.
[[nodiscard]] std::vector<MenuItem> ImportMenuItems();

}  // namespace zarvel
