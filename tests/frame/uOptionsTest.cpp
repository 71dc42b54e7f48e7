/*
 * Checks how option values turn into text and back, get their defaults and names, and travel
 * through an ini section. A TOption row describes style, range and default, while a TParam at the
 * same index holds the value in Num, Float or Str, depending on the style. The first tests convert
 * single rows; the fixture then names a whole table and sends it through ReadWriteOptions in both
 * directions. The two routes treat bad input differently: TextToParam throws, whereas reading the
 * ini file clamps numbers or keeps the default with a warning.
 */
#include "frame/uOptions.h"

#include "base/uDIniFile.h"
#include "base/uOutputFormat.h"
#include "evaluator/uInputFormat.h"
#include "platform/ui/Colors.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const std::string Section = "Options";

// Every row starts out named "Key", so a table that goes to an ini file needs InitOptionNames
// first to give its rows distinct keys.
TOption Opt(TVisualStyle Typ, S4 Default = 0, S4 Minimum = 0, S4 Maximum = 0, std::string DefaultStr = {}) {
    TOption O;
    O.Name = "Key";
    O.Typ = Typ;
    O.Default = Default;
    O.Minimum = Minimum;
    O.Maximum = Maximum;
    O.DefaultStr = std::move(DefaultStr);
    return O;
}

TParam Num(S4 N) {
    TParam P;
    P.Num = N;
    return P;
}

// Items are separated by tabs and Num is the item's index, so the range 0..1 matches the two
// items.
const TOption Combo = Opt(vsCombo, 0, 0, 1, "Low\tHigh");

TEST(OptionText, EachStyleToText) {
    struct Case {
        TOption Option;
        TParam Param;
        bool ForEdit;
        std::string Text;
    };
    TParam Float;
    Float.Float = 2.5;
    TParam Str;
    Str.Str = "a\nb";
    // A combo shows its item's text, but the bare index for editing or when no item has that index
    // (5, -1). Colours are printed as eight hex digits with the lowest and third bytes swapped:
    // 0x00123456 gives 00563412. The top byte stays, so the system colour 0xFF00000F gives
    // FF0F0000.
    const Case Cases[] = {
        {Opt(vsCheck), Num(0), false, "false"},
        {Opt(vsCheck), Num(-1), false, "true"},
        {Opt(vsCheck), Num(7), false, "true"},
        {Opt(vsSpin), Num(-42), false, "-42"},
        {Opt(vsTime), Num(1500), true, "1500"},
        {Opt(vsFloat), Float, false, "2.5"},
        {Combo, Num(1), false, "High"},
        {Combo, Num(1), true, "1"},
        {Combo, Num(5), false, "5"},
        {Combo, Num(-1), false, "-1"},
        {Opt(vsStrings), Str, false, "a\nb"},
        {Opt(vsColor), Num(clRed), false, "00FF0000"},
        {Opt(vsColor), Num(0x00123456), false, "00563412"},
        {Opt(vsColor), Num(clBtnFace), false, "FF0F0000"},
        {Opt(vsButton), Num(3), false, ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(ParamToText(C.Option, C.Param, C.ForEdit), C.Text) << C.Text;
    // The colour's base and grouping are the caller's again afterwards.
    EXPECT_EQ(NumberBase(), 10);
    EXPECT_TRUE(UseGroupSeparator());
}

TEST(OptionText, TextToEachStyle) {
    TParam P;
    TextToParam(Opt(vsCheck), "true", P);
    EXPECT_EQ(P.Num, -1);
    // A checked box is stored as -1, not 1.
    TextToParam(Opt(vsCheck), "false", P);
    EXPECT_EQ(P.Num, 0);
    // Number texts are evaluated as expressions, so 10*5 gives 50, and the range applies to the
    // result.
    TextToParam(Opt(vsSpin, 5, 0, 100), "10*5", P);
    EXPECT_EQ(P.Num, 50);
    // An empty text selects the row's default, here 5, instead of failing.
    TextToParam(Opt(vsSpin, 5, 0, 100), "", P);
    EXPECT_EQ(P.Num, 5);
    TextToParam(Opt(vsTime, 0, 0, 100000), "60000", P);
    EXPECT_EQ(P.Num, 60000);
    TextToParam(Opt(vsFloat, 1, 0, 10), "1/4", P);
    EXPECT_DOUBLE_EQ(P.Float, 0.25);
    TextToParam(Combo, "High", P);
    EXPECT_EQ(P.Num, 1);
    TextToParam(Combo, "Low", P);
    EXPECT_EQ(P.Num, 0);
    // A text that is no item's name is taken as an index.
    TextToParam(Combo, "1", P);
    EXPECT_EQ(P.Num, 1);
    TextToParam(Opt(vsDirectory), "/x/", P);
    EXPECT_EQ(P.Str, "/x/");
    // The typed digits run red, green, blue, so $00FF0000 becomes 0x000000FF. The full integer
    // range leaves room for system colours, which are negative.
    TextToParam(Opt(vsColor, 0, INT_MIN, INT_MAX), "$00FF0000", P);
    EXPECT_EQ(P.Num, clRed);

    // The 9 is a marker: a button has no value, so its text must leave the parameter untouched.
    P.Num = 9;
    TextToParam(Opt(vsButton), "1", P);
    EXPECT_EQ(P.Num, 9);
}

TEST(OptionText, RejectedTexts) {
    TParam P;
    // Only the exact lower-case words count for a check, so even "1" and an empty text are
    // refused, with EOptionError rather than the EConvertError of the other styles.
    for (const char* Text : {"True", "1", ""}) {
        try {
            TextToParam(Opt(vsCheck), Text, P);
            ADD_FAILURE() << Text;
        } catch (const EOptionError& E) {
            EXPECT_STREQ(E.what(), "Invalid parameter value.");
        }
    }
    // An item's text is case-sensitive; other texts must be numbers in range.
    EXPECT_THROW(TextToParam(Combo, "high", P), EConvertError);
    EXPECT_THROW(TextToParam(Combo, "2", P), EConvertError);
    EXPECT_THROW(TextToParam(Opt(vsSpin, 5, 0, 100), "101", P), EConvertError);
    EXPECT_THROW(TextToParam(Opt(vsSpin, 5, 0, 100), "5+", P), EConvertError);
}

TEST(OptionDefaults, DefaultAndIsDefaultByStyle) {
    TParam P;
    DefaultParam(Opt(vsCheck, 1), P);
    EXPECT_EQ(P.Num, -1);
    // Num(1) counts as the default although DefaultParam itself writes -1 for it.
    EXPECT_TRUE(IsDefaultParam(Opt(vsCheck, 1), Num(1)));
    EXPECT_FALSE(IsDefaultParam(Opt(vsCheck, 1), Num(0)));
    DefaultParam(Opt(vsCheck, 0), P);
    EXPECT_EQ(P.Num, 0);

    DefaultParam(Opt(vsFloat, 3), P);
    EXPECT_DOUBLE_EQ(P.Float, 3);
    EXPECT_TRUE(IsDefaultParam(Opt(vsFloat, 3), P));
    P.Float = 3.5;
    EXPECT_FALSE(IsDefaultParam(Opt(vsFloat, 3), P));

    DefaultParam(Opt(vsString, 0, 0, 0, "abc"), P);
    EXPECT_EQ(P.Str, "abc");
    EXPECT_TRUE(IsDefaultParam(Opt(vsString, 0, 0, 0, "abc"), P));

    DefaultParam(Opt(vsSpin, 12), P);
    EXPECT_EQ(P.Num, 12);
    EXPECT_FALSE(IsDefaultParam(Opt(vsSpin, 12), Num(13)));
    EXPECT_TRUE(IsDefaultParam(Opt(vsButton), Num(13)));

    std::vector<TOption> Table{Opt(vsSpin, 4), Opt(vsString, 0, 0, 0, "s"), Opt(vsSpin, 8)};
    std::vector<TParam> Values(3);
    // The 2 is a count: rows 0 and 1 are filled and Values[2] keeps its zero.
    DefaultParams(Table, 2, Values);
    EXPECT_EQ(Values[0].Num, 4);
    EXPECT_EQ(Values[1].Str, "s");
    EXPECT_EQ(Values[2].Num, 0);

    // The unary plus turns both lambdas into plain function pointers, giving the list a single
    // element type.
    for (auto Call : {+[] { IsDefaultParam(Opt(vsUnknown), TParam()); },
                      +[] {
                          TParam Q;
                          DefaultParam(Opt(vsUnknown), Q);
                      }}) {
        try {
            Call();
            ADD_FAILURE();
        } catch (const EOptionError& E) {
            EXPECT_STREQ(E.what(), "Invalid option type.");
        }
    }
}

TEST(OptionNames, NamesFromIdentifiersAndColourRange) {
    constexpr std::string_view Ids[] = {"goShowSplash", "goBackgroundColor", "goUnused"};
    std::vector<TOption> Table{Opt(vsCheck, 0, 0, 1), Opt(vsColor, 5, 0, 10), Opt(vsSpin, 0, 1, 2)};
    // The 1 is the last index, not a count, so rows 0 and 1 are named and row 2 stays "Key". The
    // two-letter prefix is dropped, and a colour row has its range widened to all integers.
    InitOptionNames(Ids, Table, 1);
    EXPECT_EQ(Table[0].Name, "ShowSplash");
    EXPECT_EQ(Table[0].Maximum, 1);
    EXPECT_EQ(Table[1].Name, "BackgroundColor");
    EXPECT_EQ(Table[1].Minimum, INT_MIN);
    EXPECT_EQ(Table[1].Maximum, INT_MAX);
    EXPECT_EQ(Table[2].Name, "Key");
}

class OptionsFileTest : public ::testing::Test {
protected:
    OptionsFileTest() : Ini(Folder / "options.ini") {
        constexpr std::string_view Ids[] = {"ooCheck", "ooSpin", "ooFloat", "ooCombo", "ooButton", "ooText",
                                            "ooFile",  "ooDir",  "ooLines", "ooTime",  "ooColor"};
        // The order must match Ids above, and the tests address Values by these positions: 0 is
        // Check, 3 is Combo, 10 is Color.
        Table = {Opt(vsCheck, 1),
                 Opt(vsSpin, 5, 1, 10),
                 Opt(vsFloat, 2, -100, 100),
                 Combo,
                 Opt(vsButton),
                 Opt(vsString, 0, 0, 0, "text"),
                 Opt(vsFilename, 0, 0, 0, "a.txt"),
                 Opt(vsDirectory, 0, 0, 0, "dir/"),
                 Opt(vsStrings, 0, 0, 0, "one\ntwo"),
                 Opt(vsTime, 1000, 0, 60000),
                 Opt(vsColor, clWhite)};
        InitOptionNames(Ids, Table, static_cast<int>(Table.size()) - 1);
        Values.resize(Table.size());
    }
    void Read() { ReadWriteOptions(Table, static_cast<int>(Table.size()), Values, false, Section, Ini); }
    void Write() { ReadWriteOptions(Table, static_cast<int>(Table.size()), Values, true, Section, Ini); }
    // The fallback text tells a key that was never written from one stored empty.
    std::string Stored(const std::string& Key) { return Ini.ReadString(Section, Key, "<missing>"); }
    void Store(const std::string& Key, const std::string& Value) { Ini.WriteString(Section, Key, Value); }

    // Folder must stay declared before Ini: members are built in this order, and Ini's path is
    // made from Folder.
    TTempFolder Folder;
    TDIniFile Ini;
    TOptions Table;
    TParams Values;
};

TEST_F(OptionsFileTest, MissingKeysGiveDefaults) {
    // Stale values show that a missing key overwrites the parameter with the default.
    Values[1].Num = 99;
    Values[5].Str = "old";
    Read();
    // Reading gives 1 here, where DefaultParam would give -1, so a set check can hold either
    // number.
    EXPECT_EQ(Values[0].Num, 1);
    EXPECT_EQ(Values[1].Num, 5);
    EXPECT_DOUBLE_EQ(Values[2].Float, 2);
    EXPECT_EQ(Values[3].Num, 0);
    EXPECT_EQ(Values[5].Str, "text");
    EXPECT_EQ(Values[8].Str, "one\ntwo");
    EXPECT_EQ(Values[9].Num, 1000);
    EXPECT_EQ(Values[10].Num, clWhite);
}

TEST_F(OptionsFileTest, WritesEachStyleAndReadsItBack) {
    Values[0].Num = -1;
    Values[1].Num = 7;
    Values[2].Float = -1.25;
    Values[3].Num = 1;
    Values[5].Str = "x=y";
    Values[6].Str = "%HOME%/f.txt";
    Values[7].Str = "/tmp/";
    Values[8].Str = "line 1\nline 2";
    Values[9].Num = 30000;
    Values[10].Num = clBtnFace;
    Write();
    EXPECT_EQ(Stored("Check"), "-1");
    EXPECT_EQ(Stored("Spin"), "7");
    EXPECT_EQ(Stored("Float"), "-1.25");
    EXPECT_EQ(Stored("Combo"), "High");
    EXPECT_EQ(Stored("Button"), "<missing>");
    EXPECT_EQ(Stored("Text"), "x=y");
    // The line feed must be encoded, because an ini value occupies one line.
    EXPECT_EQ(Stored("Lines").find('\n'), std::string::npos);
    // The file holds a colour as a signed decimal, not in the hex form of ParamToText.
    EXPECT_EQ(Stored("Color"), std::to_string(clBtnFace));

    const TParams Written = Values;
    // Clearing the values first proves that what follows comes from the file.
    Values.assign(Table.size(), TParam());
    Read();
    EXPECT_EQ(Values[0].Num, 1); // the lowest bit of -1
    for (int I : {1, 3, 9, 10}) EXPECT_EQ(Values[I].Num, Written[I].Num) << Table[I].Name;
    EXPECT_DOUBLE_EQ(Values[2].Float, -1.25);
    for (int I : {5, 6, 7, 8}) EXPECT_EQ(Values[I].Str, Written[I].Str) << Table[I].Name;
}

TEST_F(OptionsFileTest, StoredNumbersAreCutToTheStyle) {
    struct Case {
        const char* Key;
        const char* Stored;
        S4 Expected;
    };
    // A check keeps the lowest bit, so 2 gives 0 and 3 gives 1. Spin and time values are clamped:
    // 999 becomes 10, -5 becomes 1. An empty combo falls back to its default.
    const Case Cases[] = {
        {"Check", "-1", 1},
        {"Check", "2", 0},
        {"Check", "3", 1},
        {"Spin", "999", 10},
        {"Spin", "-5", 1},
        {"Spin", "1,0", 10},
        {"Time", "99999999999", 60000},
        {"Combo", "Low", 0},
        {"Combo", "1", 1},
        {"Combo", "", 0},
        {"Color", "-16777201", clBtnFace},
    };
    for (const Case& C : Cases) {
        Store(C.Key, C.Stored);
        Read();
        // Key must equal a row's name without its prefix, since the position found indexes Values
        // directly.
        const auto It = std::find_if(Table.begin(), Table.end(), [&](const TOption& O) { return O.Name == C.Key; });
        EXPECT_EQ(Values[It - Table.begin()].Num, C.Expected) << C.Key << "=" << C.Stored;
    }
}

TEST_F(OptionsFileTest, BadValuesKeepTheDefaultWithAWarning) {
    TMessageScript Messages;
    Store("Check", "yes");
    Store("Spin", "12x");
    Store("Float", "2+");
    Store("Combo", "Medium");
    Store("Time", "1:00");
    Store("Color", "clRed");
    Read();
    EXPECT_EQ(Values[0].Num, 1);
    EXPECT_EQ(Values[1].Num, 5);
    EXPECT_DOUBLE_EQ(Values[2].Float, 2);
    EXPECT_EQ(Values[3].Num, 0);
    EXPECT_EQ(Values[9].Num, 1000);
    EXPECT_EQ(Values[10].Num, clWhite);
    ASSERT_EQ(Messages.Posted.size(), 6u);
    // Warnings come in table order, so the fourth belongs to Combo.
    EXPECT_EQ(Messages.Posted[3].Level, mlWarning);
    EXPECT_EQ(Messages.Posted[3].Params, (TArrayOfString{"Medium", "Combo", Section}));

    // An evaluation error of a stored float is a bad value too.
    Store("Float", "1/0");
    Read();
    EXPECT_DOUBLE_EQ(Values[2].Float, 2);
    // The other five bad values are still stored, so the second read posts six more warnings.
    EXPECT_EQ(Messages.Posted.size(), 12u);
}

TEST_F(OptionsFileTest, UnknownStyleStopsTheTableAfterTheEntriesBefore) {
    Table[2].Typ = vsUnknown;
    Store("Spin", "8");
    // Loading comes first, so the save then writes the loaded values: Check's default goes out as
    // 1. Both passes stop at row 2, which is why Combo in row 3 is never stored.
    for (bool Save : {false, true}) {
        try {
            ReadWriteOptions(Table, static_cast<int>(Table.size()), Values, Save, Section, Ini);
            ADD_FAILURE();
        } catch (const EOptionError& E) {
            EXPECT_STREQ(E.what(), "Invalid option visual style.");
        }
    }
    EXPECT_EQ(Values[1].Num, 8);
    EXPECT_EQ(Stored("Check"), "1");
    EXPECT_EQ(Stored("Combo"), "<missing>");
}

} // namespace
