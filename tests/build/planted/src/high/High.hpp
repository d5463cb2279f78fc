// Sits above low.
#pragma once
#include "low/Low.hpp"
