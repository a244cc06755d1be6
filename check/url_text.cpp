#include "check/url_text.h"
