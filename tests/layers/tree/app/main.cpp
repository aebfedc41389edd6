// The program on this host: the one source above the platform that may ask the host itself.
#include <unistd.h>
