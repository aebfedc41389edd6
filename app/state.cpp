#include "app/state.h"

namespace vellmora::app {

constinit AppState State;

}  // namespace vellmora::app
