// Sits above low and includes only low, though its line allows base too.
#pragma once
#include "low/Low.hpp"
