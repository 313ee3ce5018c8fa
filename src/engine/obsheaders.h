#pragma once

// libobs 29's headers switch on simde's native aliases: macros named like the
// x86 intrinsics. The compiler's intrinsics headers are read first, so a Qt
// header that includes them later is not rewritten by those macros.
#include <immintrin.h>

#include <obs.hpp>
#include <obs-module.h>
