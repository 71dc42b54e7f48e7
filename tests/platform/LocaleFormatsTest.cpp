/*
 * Checks that times are formatted completely or not at all, and that the current locale's
 * conventions are filled in, whichever locale that is.
 */
#include "platform/os/LocaleFormats.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleFormats, TimesAreWrittenWholeOrNotAtAll) {
    std::tm T{};
    // tm_year counts from 1900 and tm_mon from 0, so 110 and 4 mean May 2010.
    T.tm_year = 110;
    T.tm_mon = 4;
    T.tm_mday = 1;
    T.tm_hour = 8;
    EXPECT_EQ(platform::FormatLocaleTime(T, "%Y-%m-%d %H"), "2010-05-01 08");
    EXPECT_EQ(platform::FormatLocaleTime(T, std::string(255, 'x')), std::string(255, 'x'));
    EXPECT_EQ(platform::FormatLocaleTime(T, std::string(256, 'x')), "") << "never a cut text";
    EXPECT_EQ(platform::FormatLocaleTime(T, ""), "");
}

TEST(LocaleFormats, EveryLocaleHasADecimalPointAndPatterns) {
    const std::optional<platform::TLocaleConventions> C = platform::LocaleConventions();
    ASSERT_TRUE(C.has_value());
    EXPECT_FALSE(C->DecimalPoint.empty());
    EXPECT_FALSE(C->DateFormat.empty());
    EXPECT_FALSE(C->TimeFormat.empty());
    EXPECT_GE(C->GroupSize, 0);
}

} // namespace
