#include "platform/mouse.h"
