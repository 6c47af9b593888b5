#include "rtapi/rtapi.h"
