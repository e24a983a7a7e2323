// Compiled by the layer tests (tests/CMakeLists.txt) as part of one library, including a
// header that the library must not see; the test passes when the compiler cannot find it.
#include PROBE_HEADER
