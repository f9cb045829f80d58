#include "platform/WindowsPath.h"
