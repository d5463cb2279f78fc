// Sits above base and includes it.
#pragma once
#include "base/Base.hpp"
