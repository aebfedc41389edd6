#include "app/state.h"

namespace vellmora::app {

// Constant-initialised, the state lies in zeroed memory that the start does not touch until the
// catalogue is read: initialised at run time, its hundred catalogue entries were cleared one
// string at a time before main. Clang 14 cannot evaluate libstdc++ 12's empty std::string at
// compile time, so its builds (the fuzz targets) initialise the state at run time.
#ifdef __clang__
AppState State;
#else
constinit AppState State;
#endif

}  // namespace vellmora::app
