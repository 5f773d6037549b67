#include "geometry/sharedtypes.h"
