// The offscreen tests run without a display even inside a desktop session: the kit decides at
// its first window, which comes after this.
#include <cstdlib>

namespace {

struct WithoutDisplay {
	WithoutDisplay() { unsetenv("DISPLAY"); }
} sWithoutDisplay;

} // namespace
