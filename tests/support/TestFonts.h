#pragma once

// Pins fontconfig to the DejaVu fonts, so text metrics are the same on every
// machine. Call before the first text is measured (fontconfig reads its
// configuration once).

#include <gtest/gtest.h>

#include <cstdlib>

inline void PinTestFonts() {
    setenv("FONTCONFIG_FILE", RENOVO_TEST_DATA_DIR "/fonts.conf", 1);
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { PinTestFonts(); }
};
