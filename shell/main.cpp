#include "quarrow_version.h"

#include <cstdio>

int main() {
    std::printf("quarrow %s\n", QUARROW_VERSION);
    return 0;
}
