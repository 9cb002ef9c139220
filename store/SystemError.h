// The text of a system error number, for messages.
#pragma once

#include <string>

namespace Store {

// The C library's text for the error number (errno), in English whatever the locale the
// program runs in sets for messages: the messages around it are English too. Thread-safe.
std::string SystemErrorText(int error);

} // namespace Store
