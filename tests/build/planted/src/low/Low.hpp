// Reaches up to high, which its line does not allow.
#pragma once
#include "high/High.hpp"
