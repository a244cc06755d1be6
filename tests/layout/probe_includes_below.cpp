// The probes' own headers and those of the floors below them are found from the probe library.
#include "probe/link_probe.h"
#include "http/transfer_failure.h"
#include "platform/cancel_flag.h"
