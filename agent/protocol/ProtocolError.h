#pragma once

// A message of the agent's protocol that breaks its rules: too short, too long, a field
// over its bound, an unknown kind. The text names the field and says what was wrong.

#include <stdexcept>

namespace agent {

class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace agent
