// The connection tests' child-process, peer and host helpers, shared rather than copied.
#include "../connection/harness_fixture.cpp"
