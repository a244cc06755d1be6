#include "app/zarvel_app.h"

int main(int argc, char* argv[])
{
    zarvel::CZarvelApp app(argc, argv);
    return app.InitInstance();
}
