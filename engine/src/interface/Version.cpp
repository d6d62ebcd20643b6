#include "pellux.h"

#include <cstring>

PxStatus PxGetVersion(char* buffer, int size)
{
    static constexpr char banner[] = "@(#)Haldor Pellux " PELLUX_VERSION " (" __DATE__ " " __TIME__ ")";

    if (!buffer || size <= 0)
        return PxRefused;
    std::strncpy(buffer, banner, size - 1);
    buffer[size - 1] = '\0';
    return PxOk;
}
