#include "platform/restart.h"
