#include "SystemError.h"

#include <clocale>
#include <cstring>
#include <locale.h>

namespace Store {

std::string SystemErrorText(int error)
{
    // The "C" locale's texts are the library's own, untranslated.
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t {});
    if (english)
        return ::strerror_l(error, english);
    return "error " + std::to_string(error);
}

} // namespace Store
