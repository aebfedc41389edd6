#include "platform/dosfile.h"
