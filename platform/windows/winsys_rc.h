// Resource-compiler constants on Windows.
#include <winresrc.h>
