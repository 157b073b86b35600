#pragma once
#include <vector>
#include "platform/memory.h"
