// mill-arena --signature: a hash of the records of a small fixed run, so that a change in
// how any player plays shows as a changed signature.
#pragma once

#include <string>

namespace mill::arena {

// "<16 hex digits> (<games> games)".
std::string playSignature();

}  // namespace mill::arena
