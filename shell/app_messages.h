#pragma once
// The program's private window messages live below the shell, where the actions reach them too.

#include "macros/app_messages.h"
