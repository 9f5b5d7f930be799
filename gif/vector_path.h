// Whether the encoder's hot loops take their SSE2 form. Builds without
// SSE2 always take the plain C++ form; builds with it take SSE2 unless told
// otherwise, so that a test can run both forms in one program and compare
// what they write. Both forms give the same result bit for bit.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define FRAMELARK_SSE2 1
#else
#define FRAMELARK_SSE2 0
#endif

namespace framelark {

// True when the SSE2 forms run (never on a build without SSE2).
bool VectorPathEnabled();
// Switches the SSE2 forms off (false) or back on; a build without SSE2
// ignores it. Takes effect for calls that start after it.
void EnableVectorPath(bool enabled);

}  // namespace framelark
