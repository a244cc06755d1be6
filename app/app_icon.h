#pragma once
// The application's icon, drawn at several sizes and kept in the program's resources.

#include <QIcon>

namespace zarvel {

[[nodiscard]] QIcon AppIcon();

}  // namespace zarvel
