#pragma once

// A grid view in a shown window over four rows of a small table of applications (name, version,
// mode), shared by the view's own window tests and those of the windows that work on a view.

#include "controls/uDView.h"
#include "platform/ui/Form.h"
#include "tests/support/TestFonts.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

class FourRowViewTest : public WindowTest {
protected:
    using TTable = std::vector<std::vector<std::string>>;

    void SetUp() override {
        PinTestFonts();
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        BeforeView();
        Form = MakeForm<TForm>();
        Form->SetName("Main");
        Form->SetBounds(100, 100, 340, 200);
        View = Form->Make<TDView>();
        View->SetName("Apps");
        View->SetParent(Form.get());
        View->SetBounds(10, 10, 320, 180);
        View->AddColumn("Name", 110);
        View->AddColumn("Version", 80, taRightJustify);
        View->AddColumn("Mode", 70, taCenter, false);
        View->OnGetRowCount = [this](TObject*) { return static_cast<int>(Rows.size()); };
        View->OnGetData = [this](TObject* Sender, std::string& Data, int Col, int Row, const TRect&) {
            EXPECT_EQ(Sender, View);
            Data = Rows.at(static_cast<std::size_t>(Row)).at(static_cast<std::size_t>(Col));
        };
        View->SetRowCount(static_cast<int>(Rows.size()));
        View->DataChanged();
        Form->Show();
    }
    void TearDown() override {
        Form.reset();
        WindowTest::TearDown();
    }
    // What a test sets up before the window is made (an options file, a window's hook).
    virtual void BeforeView() {}

    TTable Rows{{"Renovo", "1.10", "Auto"},
                {"BMI", "1.2", "Manual"},
                {"Calculator", "2.0", "Disabled"},
                {"Audio Player", "0.9", "Auto"}};
    TComponentPtr<TForm> Form;
    TDView* View = nullptr;
};
