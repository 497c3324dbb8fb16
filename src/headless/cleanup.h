// The process-wide cleanups now live in platform/, where `view` reaches them too.
#pragma once

#include "platform/cleanup.h"
