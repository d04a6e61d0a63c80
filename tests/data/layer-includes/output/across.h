// An output file that reaches across into host: the layer check must name it.
#include "support/watchdog.h"
  #  include "host/plugin_host.h"
#include <vector>
