/*
 * Makes one locale object from the environment on first use, then reads conventions and formats
 * times through it, leaving the C library's global locale untouched.
 */
#include "platform/os/LocaleFormats.h"

#include <climits>
#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace {

locale_t ProcessLocale() {
    // Initialised once even when threads race here; later changes to the environment's locale
    // variables have no effect.
    static const locale_t Locale = [] {
        for (const char* Name : {"", "C.UTF-8", "C"}) {
            locale_t L = newlocale(LC_ALL_MASK, Name, static_cast<locale_t>(0));
            if (L != static_cast<locale_t>(0)) return L;
        }
        return static_cast<locale_t>(0);
    }();
    return Locale;
}

} // namespace

std::optional<TLocaleConventions> LocaleConventions() {
    const locale_t L = ProcessLocale();
    if (L == static_cast<locale_t>(0)) return std::nullopt;
    auto Info = [L](nl_item Item) { return std::string(nl_langinfo_l(Item, L)); };
    TLocaleConventions C;
    C.DecimalPoint = Info(RADIXCHAR);
    C.ThousandsSeparator = Info(THOUSEP);
    const char* Grouping = nl_langinfo_l(GROUPING, L);
    // The first byte of GROUPING is the group next to the point: 3 gives GroupSize 3, while 0 or
    // CHAR_MAX leaves it 0.
    if (Grouping != nullptr && Grouping[0] > 0 && Grouping[0] != CHAR_MAX) C.GroupSize = Grouping[0];
    C.DateFormat = Info(D_FMT);
    C.TimeFormat = Info(T_FMT);
    C.AMString = Info(AM_STR);
    C.PMString = Info(PM_STR);
    return C;
}

std::string FormatLocaleTime(const std::tm& Time, const std::string& Pattern) {
    char Buffer[256];
    const locale_t L = ProcessLocale();
    const std::size_t N = L != static_cast<locale_t>(0) ? strftime_l(Buffer, sizeof Buffer, Pattern.c_str(), &Time, L)
                                                        : std::strftime(Buffer, sizeof Buffer, Pattern.c_str(), &Time);
    // strftime returns 0 when text and terminator exceed 256 bytes, leaving Buffer unspecified, so
    // N decides the length.
    return std::string(Buffer, N);
}

} // namespace platform
