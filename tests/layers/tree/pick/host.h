// The host's own headers, and the processor's, as a component must not include them.
#include <immintrin.h>
#include <sys/stat.h>

#include "platform/terminal/terminal.h"
