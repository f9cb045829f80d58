#include "platform/ProcessStart.h"
