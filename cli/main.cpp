#include <cstdio>

int main()
{
    std::fputs("usage: zarvel-check URL...\n", stdout);
    return 2;
}
