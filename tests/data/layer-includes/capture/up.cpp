// A capture file that reaches up into discovery: the layer check must name it.
#include "capture/change_mask.h"
#include "discovery/probe.h"
