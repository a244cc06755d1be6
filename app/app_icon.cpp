#include "app/app_icon.h"

// Resources of a static library are registered by hand before first use; the registration
// function lives in the global namespace.
static void RegisterZarvelResources()
{
    Q_INIT_RESOURCE(zarvel);
}

namespace zarvel {

QIcon AppIcon()
{
    static const bool registered = [] {
        RegisterZarvelResources();
        return true;
    }();
    (void)registered;
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/zarvel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace zarvel
