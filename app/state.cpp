#include "app/state.h"

namespace vellmora::app {

AppState State;

}  // namespace vellmora::app
