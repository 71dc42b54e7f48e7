#pragma once

// The options file: sections of key and value pairs held in memory, its text
// form, typed reads and writes, and the registry of read-or-write procedures
// through which every unit with settings loads and stores them.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/uDFile.h"
#include "base/uStrings.h"
#include "base/uTypes.h"
#include "platform/os/Geometry.h"

// A read-or-write procedure: Save = true writes the unit's values into the
// store, false reads them. Two procedures are equal when they have the same
// code and the same object, so a unit can unregister what it registered.
class TRWOptions {
public:
    using TCode = void (*)(void* Object, bool Save);

    constexpr TRWOptions() = default;
    constexpr TRWOptions(void* Object, TCode Code) : FObject(Object), FCode(Code) {}

    // A method of an object: TRWOptions::Of<&TUnit::RWOptions>(this).
    template <auto Method, class T> static TRWOptions Of(T* Object) { return {Object, &MethodThunk<Method, T>}; }
    // A free procedure void(bool): TRWOptions::Of<&RWUnitOptions>().
    template <auto Procedure> static TRWOptions Of() { return {nullptr, &ProcedureThunk<Procedure>}; }

    explicit operator bool() const { return FCode != nullptr; }
    void operator()(bool Save) const { FCode(FObject, Save); }
    friend bool operator==(const TRWOptions&, const TRWOptions&) = default;

private:
    template <auto Method, class T> static void MethodThunk(void* Object, bool Save) {
        (static_cast<T*>(Object)->*Method)(Save);
    }
    template <auto Procedure> static void ProcedureThunk(void*, bool Save) { Procedure(Save); }

    void* FObject = nullptr;
    TCode FCode = nullptr;
};

using TKeys = std::vector<TStringPair>;

struct TIniSection {
    std::string Name;
    TKeys Keys;
    int KeyCount() const { return static_cast<int>(Keys.size()); }
};
using PIniSection = TIniSection*;

// The identifiers of an enumeration, for the settings that store one by name.
struct TEnumInfo {
    std::string TypeName;           // TWindowState
    std::vector<std::string> Names; // wsNormal, wsMinimized, wsMaximized
};

// Conversions of stored text that need the expression evaluator. The base
// library cannot include it, so the evaluator installs them at its start
// (InstallIniConversions); until then these reads give their defaults.
struct TIniConversions {
    std::function<Extended(const std::string& Text, Extended Default)> ToExtended;
    std::function<TDateTime(const std::string& Text)> ToDate;
    std::function<TDateTime(const std::string& Text)> ToTimeOfDay;
    std::function<TDateTime(const std::string& Text)> ToDateTime;
};
void SetIniConversions(TIniConversions Conversions);

// Parses the text form of an options file into sections (appended to Sections). Lines that hold
// NUL or bytes that are not UTF-8 are read all the same, their numbers (from 1) go to BadLines.
void ParseIniText(const std::string& Text, std::vector<TIniSection>& Sections, std::vector<int>* BadLines = nullptr);
// Builds the text form: an empty line, then every section, CR LF line ends. A name or value that
// would not read back as it is (line breaks, NUL, bytes that are not UTF-8, a key with "=" or a
// leading "[") is written on an escaped line, so every value reads back byte for byte.
std::string BuildIniText(const std::vector<TIniSection>& Sections);

class TForm;
class TMenuItem;
class TComboBox;
class TCustomEdit;
class TControl;
class TCheckBox;
class TListViewColumns;
class TListBoxItems;

class TDIniFile : public TDFile {
public:
    explicit TDIniFile(const TFileName& FileName);
    ~TDIniFile() override;

    // Appends the file's content to the store (an empty name keeps the current
    // one). A missing file is an empty store. A file that cannot be read, or
    // that holds no section and lines that are not text, leaves the store
    // empty, and then the store never writes over the file until a later load
    // succeeds. Lines that are not text in a file with sections are reported
    // once and kept; the next save stores them escaped.
    bool LoadFromFile(const TFileName& FileName = {});
    // Several processes share the file: under a lock, the file is read again,
    // the keys this store changed since its load or last save are put into it
    // (counters by the amount they grew), every other key keeps what the file
    // holds, and the result is written and becomes the store. Another name
    // than the store's own writes the whole store there.
    bool SaveToFile(const TFileName& FileName = {});
    bool Save() { return SaveToFile(); }
    void FreeData();

    bool InMemory() const { return FInMemory; }
    bool FileSaved() const { return FFileSaved; }
    bool LoadFailed() const { return FLoadFailed; }

    int AddSection(const std::string& Section);
    void EmptySection(const std::string& Section);
    void DeleteSection(const std::string& Section);
    int AddValue(int SectionIndex, const std::string& Ident);
    void DeleteValue(const std::string& Section, const std::string& Ident);

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    bool SectionExists(const std::string& Section);
    bool ValueExists(const std::string& Section, const std::string& Ident);

    int SectionCount();
    int GetSectionIndex(const std::string& Section);
    int GetValueIndex(int SectionIndex, const std::string& Ident);
    int GetValueIndex(const TIniSection* Section, const std::string& Ident);
    PIniSection GetSection(const std::string& Section);
    std::string GetSectionName(int SectionIndex);
    std::string GetKeyValue(int SectionIndex, int ValueIndex);
    // Name=Value per key of the section; the list is emptied first.
    void ReadSection(const std::string& Section, TArrayOfString& Strings);

    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    int ReadNum(const std::string& Section, const std::string& Ident, int Default);
    S8 ReadNum(const std::string& Section, const std::string& Ident, S8 Default);
    Extended ReadNum(const std::string& Section, const std::string& Ident, Extended Default);
    void WriteNum(const std::string& Section, const std::string& Ident, int Value);
    void WriteNum(const std::string& Section, const std::string& Ident, S8 Value);
    void WriteNum(const std::string& Section, const std::string& Ident, Extended Value);
    TDateTime ReadDate(const std::string& Section, const std::string& Ident, TDateTime Default);
    void WriteDate(const std::string& Section, const std::string& Ident, TDateTime Value);
    TDateTime ReadTime(const std::string& Section, const std::string& Ident, TDateTime Default);
    void WriteTime(const std::string& Section, const std::string& Ident, TDateTime Value);
    TDateTime ReadDateTime(const std::string& Section, const std::string& Ident, TDateTime Default);
    void WriteDateTime(const std::string& Section, const std::string& Ident, TDateTime Value);
    // A number that other processes grow too (a run count, a total time): a save
    // adds what this store's value grew by to the number in the file.
    void MarkCounter(const std::string& Section, const std::string& Ident);

    // Logs the registration with a serial number and reads the unit's settings
    // at once. A procedure that is not set is ignored. A file that cannot be
    // read is tried (and asked about) once per run of the procedures here, in
    // UnregisterRW and in RWData, not once per value; outside them every access
    // tries again.
    void RegisterRW(TRWOptions RWOptions);
    // The procedure writes its settings, then its first registration is removed.
    void UnregisterRW(TRWOptions RWOptions);
    int RegisteredCount() const { return static_cast<int>(FRWList.size()); }
    bool IsRegistered(TRWOptions RWOptions) const;

    // false: empties the store, marks it not loaded and has every procedure read
    // again; true: every procedure writes, then the store is saved.
    void RWData(bool Save) override;

    // Read-or-write members: reading takes the value's current content as the
    // default, so a setting never saved keeps the program's initial value.
    void RWBool(const std::string& Section, const std::string& Ident, bool& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, S1& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, U1& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, S2& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, U2& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, S4& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, U4& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, S8& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, float& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, double& Value, bool Save);
    void RWNum(const std::string& Section, const std::string& Ident, Extended& Value, bool Save);
    // Stored by identifier under the type name without its leading "T".
    void RWEnum(const std::string& Section, const TEnumInfo& TypeInfo, U1& Value, bool Save);
    template <class E>
    requires std::is_enum_v<E>
    void RWEnum(const std::string& Section, const TEnumInfo& TypeInfo, E& Value, bool Save) {
        U1 Raw = static_cast<U1>(Value);
        RWEnum(Section, TypeInfo, Raw, Save);
        Value = static_cast<E>(Raw);
    }
    // X;Y
    void RWPoint(const std::string& Section, const std::string& Ident, TPoint& Value, bool Save);
    void RWDate(const std::string& Section, const std::string& Ident, TDateTime& Value, bool Save);
    void RWTime(const std::string& Section, const std::string& Ident, TDateTime& Value, bool Save);
    void RWDateTime(const std::string& Section, const std::string& Ident, TDateTime& Value, bool Save);
    void RWString(const std::string& Section, const std::string& Ident, std::string& Value, bool Save);
    void RWFileName(const std::string& Section, const std::string& Ident, TFileName& Value, bool Save);
    // Line breaks and other control characters are stored escaped, on one line.
    void RWMultilineString(const std::string& Section, const std::string& Ident, std::string& Value, bool Save);
    // "Count" and one key per entry named by its index; Ident is not used.
    void RWFileNames(const std::string& Section, const std::string& Ident, std::vector<TFileName>& Values, bool Save);
    std::string RWStringF(const std::string& Section, const std::string& Ident, const std::string& SaveVal,
                          const std::string& DefVal, bool Save);
    int RWSGF(const std::string& Section, const std::string& Ident, int SaveVal, int DefVal, bool Save);
    bool RWBGF(const std::string& Section, const std::string& Ident, bool SaveVal, bool DefVal, bool Save);
    Extended RWFGF(const std::string& Section, const std::string& Ident, Extended SaveVal, Extended DefVal, bool Save);
    // "LineCount" and "Line0".. ; reading replaces the list's lines.
    void RWStrings(const std::string& Section, TArrayOfString& Val, bool Save);

    // Settings bound to components. Forms use their Name as the section; menu
    // items their Name without its trailing number as the key; controls their
    // Name without the class prefix. Null components are ignored.
    // RWFormPos to RWCheckBox are defined in controls/uFormSettings.cpp: they
    // bind to the toolkit, which this library does not link.

    // WindowState, Width, Height, Left, Top. A stored position is kept only
    // when the window's centre lies on a screen that exists; otherwise (and
    // when nothing is stored) the form is centred on the first screen. A form
    // centred on the main form (poMainFormCenter) keeps that and stores no
    // Left and Top.
    void RWFormPos(TForm* Form, bool Save);
    // As RWFormPos, plus "Visible" (default true).
    void RWFormPosV(TForm* Form, bool Save);
    void RWBoolM(const std::string& Section, TMenuItem* MenuItem, bool Save);
    void RWBoolM(const std::string& Section, TMenuItem* MenuItem, bool& Value, bool Save, bool SubMenu);
    // With SubMenu, reading checks the sub-item at the value's index when there is one.
    void RWNumM(const std::string& Section, TMenuItem* MenuItem, S1& Value, bool Save, bool SubMenu);
    void RWNumM(const std::string& Section, TMenuItem* MenuItem, U1& Value, bool Save, bool SubMenu);
    void RWNumM(const std::string& Section, TMenuItem* MenuItem, S2& Value, bool Save, bool SubMenu);
    void RWNumM(const std::string& Section, TMenuItem* MenuItem, U2& Value, bool Save, bool SubMenu);
    void RWNumM(const std::string& Section, TMenuItem* MenuItem, S4& Value, bool Save, bool SubMenu);
    void RWNumM(const std::string& Section, TMenuItem* MenuItem, U4& Value, bool Save, bool SubMenu);
    void RWNumM(const std::string& Section, TMenuItem* MenuItem, S8& Value, bool Save, bool SubMenu);
    // Stored as RWEnum (under the type's name); reading checks the sub-item at the value's index.
    void RWEnumM(const std::string& Section, TMenuItem* MenuItem, const TEnumInfo& TypeInfo, U1& Value, bool Save);
    void RWMenuItem(const std::string& Section, TMenuItem* MenuItem, bool Save);
    // The item index of a drop-down list, else the text; the change event is
    // detached while the value is set. A stored value the control cannot take
    // (a text beyond a field's bound, an index the list has no item for) leaves
    // the control as it was, and stays stored until the user changes the control.
    void RWComboBox(const std::string& Section, TComboBox* ComboBox, bool Save);
    void RWEdit(const std::string& Section, TCustomEdit* Edit, bool Save);
    void RWCheckBox(const std::string& Section, TCheckBox* CheckBox, bool Save);
    // A toggle button's Down (the owner-drawn button); the key is the name
    // without its class prefix.
    template <class TToggle> void RWButton(const std::string& Section, TToggle* Button, bool Save) {
        if (!Button) return;
        const bool Down = RWBGF(Section, StripControlPrefix(Button->Name()), Button->Down(), Button->Down(), Save);
        if (!Save) Button->SetDown(Down);
    }
    // Section = the list's name: "Width" + i per column; with column dragging
    // "Index" + i holds the identifier of the column at position i, and reading
    // moves that column back to position i.
    void RWListView(TListViewColumns* ListView, bool Save);
    // Section = the list's name: "Index" + i per item, "0" or "1".
    void RWListBox(TListBoxItems* ListBox, bool Save);

private:
    template <class T>
    void RWNumMenu(const std::string& Section, TMenuItem* MenuItem, T& Value, bool Save, bool SubMenu);
    struct TRegistration {
        TRWOptions Procedure;
        unsigned Serial;
    };
    class TLoadRound;
    void EnsureLoaded();
    TIniSection* FindSection(const std::string& Section);
    TStringPair* FindKey(const std::string& Section, const std::string& Ident);
    template <class T> void RWInteger(const std::string& Section, const std::string& Ident, T& Value, bool Save);
    template <class T> void RWFloat(const std::string& Section, const std::string& Ident, T& Value, bool Save);
    // A bound field that could not take its stored value keeps its own; what it kept is noted, and
    // while the field still holds that, saving it leaves the stored value as it is.
    void NoteFieldRead(const std::string& Section, const std::string& Key, const std::string& Kept, bool Refused);
    bool FieldKeepsStored(const std::string& Section, const std::string& Key, const std::string& Holds);
    // The text of an edit or a combo box's line.
    void RWFieldText(const std::string& Section, const std::string& Key, TControl& Field, bool Save);

    using TKeyName = std::pair<std::string, std::string>;
    struct TChange {
        bool Deleted = false;
        std::string Value;
    };
    void Changed(const std::string& Section, const std::string& Ident, const std::string* Value);
    void TakeOwnView(const std::vector<TIniSection>& Sections, bool Replace);
    std::vector<TIniSection> Merged(std::vector<TIniSection> Disk) const;

    // The value each key had for this process when the file was last read or
    // saved, or that it last saved itself: a unit that writes back what it read
    // changes nothing, also when another process changed the key meanwhile.
    std::map<TKeyName, std::string> FOwn;
    std::map<TKeyName, TChange> FChanges;
    std::set<std::string> FDeletedSections;
    std::set<TKeyName> FCounters;
    // The stored values that bound fields refused: what each field kept instead.
    std::map<TKeyName, std::string> FRefusedByField;
    bool FInMemory = false;
    bool FFileSaved = true;
    // The last save failed and nothing was written since.
    bool FSaveFailed = false;
    bool FLoadFailed = false;
    // Nesting of the procedure runs, and whether a load failed in the outer one.
    int FRoundDepth = 0;
    bool FRoundLoadFailed = false;
    std::vector<TIniSection> FSections;
    std::vector<TRegistration> FRWList;
};

// The program's options file; the frame creates it at start and frees it at the end.
std::unique_ptr<TDIniFile>& MainIni();
