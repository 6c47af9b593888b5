#include "rtapi/vyrrt_parameter_access.h"
