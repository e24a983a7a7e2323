#pragma once

// The names AT-SPI 2 gives its roles, states and relations, as its tools print them
// ("push button", "focusable", "labelled by"), by their numbers on the bus.

#include <cstdint>
#include <string>

namespace win16::atspi {

// The role's name; "role N" for a number past the table (a newer toolkit's role).
std::string roleName(std::uint32_t role);

// The state's name, for a bit number of the state set; "state N" past the table.
std::string stateName(std::uint32_t bit);

// The relation's name; "relation N" past the table.
std::string relationName(std::uint32_t relation);

} // namespace win16::atspi
