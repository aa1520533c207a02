#pragma once

#include <cstdint>
#include <string>

namespace smpsforge::info {

// What an error code of the converter's unexpected-error line means, in the
// user's words.
std::string codeMeaning(int code);
// The step of the run a location number names.
std::string stepMeaning(std::uint16_t location);
// "error 5 at step 1720 (...): ...": a failure as info reports it.
std::string failureText(int code, std::uint16_t location);

}  // namespace smpsforge::info
