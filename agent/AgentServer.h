#pragma once

// Answers Quarrow's requests on the agent's standard input and output until the input ends.
// The first request must be Hello in the version the agent speaks; a request that breaks
// the protocol is answered with Error, and the agent then stops, as nothing after it can be
// trusted.

namespace agent {

// The exit status: 0 once the input ends cleanly, 1 after a broken request or a failed
// write.
int serveRequests();

} // namespace agent
