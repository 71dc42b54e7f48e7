#pragma once

// BMI's main window made on the display for a test, with the errors that reach the application
// collected instead of shown, and the two looks of a field: greyed (a text without a value) and
// normal.

#include "bmi/uMain.h"

#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class BMIFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Application().Initialize()) << "the window tests need a display (run them under xvfb-run)";
        Application().OnException = [this](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
        Form = MakeForm<TfMain>();
    }
    void TearDown() override {
        Form.reset();
        Application().OnException = nullptr;
    }

    static bool Greyed(const TControl& Edit) { return Edit.Font().Color == clGrayText && Edit.Color() == clWhite; }
    static bool Normal(const TControl& Edit) { return Edit.Font().Color == clWindowText && Edit.Color() == clWindow; }

    TComponentPtr<TfMain> Form;
    std::vector<std::string> Errors;
};
