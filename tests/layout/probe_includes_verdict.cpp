// The probes sit below the verdict: this include must not be found from the probe library.
#include "verdict/verdict.h"
