#include "preview/AudioOut.h"
// Pending: SDL2_mixer layer.
