// The C++ library and the platform's public headers: nothing to refuse.
#include <string_view>
#include <vector>

#include "platform/screen.h"
