/*
 * Drives forms through creation, showing, sizing, window states, opacity, Alt keys, closing and
 * modal runs, and checks both what the form reports and what its window was given. Most tests make
 * a form with MakeForm, set it up while hidden, show it and then let ProcessMessages handle the
 * waiting window events before they look. Handlers record into local variables, which have to
 * outlive the form's use of them. The test that loses the display has to stay last, because no
 * window can be shown after it.
 */
#include "platform/ui/Form.h"

#include "platform/ui/InputSimulation.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "tests/support/WindowFixture.h"

#include <stdexcept>

namespace {

// A form whose handlers use its own members, as a program's forms do.
class NoteForm : public TForm {
public:
    // The log is held by reference and OnDestroy still writes to it, so the caller's vector has to
    // outlive the form.
    NoteForm(TComponent* owner, std::vector<std::string>& log) : TForm(owner), Log(log) {
        Note = Make<TEdit>();
        Note->SetParent(this);
        Note->SetText("kept");
        OnCreate = [this](TObject*) { Log.push_back("create " + Note->Text()); };
        // Reads Note while the form is being destroyed, so the event must run before the form's
        // members and the controls it owns are gone.
        OnDestroy = [this](TObject*) { Log.push_back("destroy " + Note->Text()); };
    }
    TEdit* Note;
    std::vector<std::string>& Log;
};

using FormTest = WindowTest;

TEST_F(FormTest, CreateAndDestroyEventsSeeTheWholeForm) {
    std::vector<std::string> log;
    auto form = MakeForm<NoteForm>(log);
    form->DoCreate();
    form.reset();
    // Compared whole: each event ran once, and the edit still had its text in both.
    EXPECT_EQ(log, (std::vector<std::string>{"create kept", "destroy kept"}));
}

TEST_F(FormTest, ExceptionInOnCreateIsShown) {
    class Failing : public TForm {
    public:
        explicit Failing(TComponent* owner) : TForm(owner) {
            OnCreate = [](TObject*) { throw std::runtime_error("no resources"); };
        }
    };
    // The test makes no DoCreate call of its own, yet OnCreate runs and throws. The message lands
    // in Errors and the exception does not leave MakeForm.
    auto form = MakeForm<Failing>();
    EXPECT_EQ(Errors, (std::vector<std::string>{"no resources"}));
}

TEST_F(FormTest, SizeCaptionAndVisibility) {
    auto form = MakeForm<TForm>();
    form->SetCaption("Title");
    form->SetBorderStyle(bsSingle);
    form->SetClientSize(286, 58);
    EXPECT_EQ(form->Caption(), "Title");
    EXPECT_EQ(form->ClientWidth(), 286);
    EXPECT_EQ(form->ClientHeight(), 58);
    EXPECT_FALSE(form->Visible());
    std::vector<std::string> log;
    form->OnShow = [&log](TObject*) { log.push_back("show"); };
    form->OnHide = [&log](TObject*) { log.push_back("hide"); };
    form->Show();
    Application().ProcessMessages();
    EXPECT_TRUE(form->Visible());
    // Checked again after the window events, since the size the window system reports back must
    // not differ from the one set while hidden.
    EXPECT_EQ(form->ClientWidth(), 286);
    form->Hide();
    EXPECT_EQ(log, (std::vector<std::string>{"show", "hide"}));
}

// Without a window manager under Xvfb only the maximised bounds can be seen; an iconified
// window stays mapped there.
TEST_F(FormTest, WindowStateMaximisesToTheWorkAreaAndBack) {
    const TRect area = ScreenWorkArea(0);
    // The offsets give a form of 300 by 200 (310 - 10 and 220 - 20) that starts inside the work
    // area, so it differs from the maximised bounds in its position too.
    const TRect normal{area.Left + 10, area.Top + 20, area.Left + 310, area.Top + 220};
    auto form = MakeForm<TForm>();
    form->SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
    // A hidden form takes the state when it is shown.
    form->SetWindowState(wsMaximized);
    // The state is only remembered so far: the bounds stay normal until Show.
    EXPECT_EQ(form->BoundsRect(), normal);
    int resized = 0;
    form->OnResize = [&resized](TObject*) { ++resized; };
    form->Show();
    Application().ProcessMessages();
    EXPECT_EQ(form->WindowState(), wsMaximized);
    EXPECT_EQ(form->BoundsRect(), area);
    // Going straight to the maximised size counts as one resize; a form first shown at its normal
    // size and then enlarged could report more.
    EXPECT_EQ(resized, 1);
    // Hidden and shown again it keeps the normal bounds it had.
    form->Hide();
    form->Show();
    form->SetWindowState(wsNormal);
    EXPECT_EQ(form->BoundsRect(), normal);

    form->SetWindowState(wsMinimized);
    EXPECT_EQ(form->WindowState(), wsMinimized);
    form->SetWindowState(wsMaximized);
    EXPECT_EQ(form->BoundsRect(), area);
    // Bounds the program sets make the window normal with those bounds.
    form->SetBounds(normal.Left, normal.Top, 200, 100);
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(form->Width(), 200);
    form->SetWindowState(wsMaximized);
    form->SetWindowState(wsNormal);
    // The 200 set while maximised has replaced the old normal width of 300, so that is what a
    // return to normal restores.
    EXPECT_EQ(form->Width(), 200);

    // With caMinimize Close leaves the form minimised, and a minimised form still counts as
    // visible.
    form->OnClose = [](TObject*, TCloseAction& action) { action = caMinimize; };
    form->Close();
    EXPECT_EQ(form->WindowState(), wsMinimized);
    EXPECT_TRUE(form->Visible());
    form->Hide();
}

TEST_F(FormTest, OpacityHintFollowsAlphaBlend) {
    auto form = MakeForm<TForm>();
    // A value alone does not switch blending on; it is kept until SetAlphaBlend.
    form->SetAlphaBlendValue(128);
    EXPECT_FALSE(form->AlphaBlend());
    form->SetAlphaBlend(true);
    // Set before the window exists, it is put on the window when shown.
    form->Show();
    Application().ProcessMessages();
    EXPECT_EQ(form->WindowOpacity(), 128);
    // Covers both ends of the see-through range, 0 and 254. The last value, 17, is the one the
    // checks after the loop expect.
    for (int value : {0, 1, 254, 17}) {
        form->SetAlphaBlendValue(static_cast<std::uint8_t>(value));
        EXPECT_EQ(form->WindowOpacity(), value);
    }
    form->SetAlphaBlend(false);
    // With blending off the window is opaque at 255, while the form keeps 17 for when it is
    // switched on again.
    EXPECT_EQ(form->WindowOpacity(), 255);
    EXPECT_EQ(form->AlphaBlendValue(), 17);
    form->SetAlphaBlend(true);
    EXPECT_EQ(form->WindowOpacity(), 17);
    form->SetAlphaBlendValue(255);
    EXPECT_EQ(form->WindowOpacity(), 255);
    form->Hide();
}

TEST_F(FormTest, ConstraintsKeepTheClientSizeAboveTheMinimum) {
    auto form = MakeForm<TForm>();
    form->SetClientSize(200, 100);
    // Each side is held to its own minimum: the width of 200 grows to 300, the height of 100 is
    // above 80 and stays.
    form->SetConstraints({300, 80});
    EXPECT_EQ(form->ClientWidth(), 300) << "a form below the minimum grows to it";
    EXPECT_EQ(form->ClientHeight(), 100);
    form->SetClientSize(120, 60);
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 80);
    form->SetClientSize(400, 90);
    EXPECT_EQ(form->ClientWidth(), 400);
    form->Show();
    Application().ProcessMessages();
    EXPECT_EQ(form->WindowMinSize().MinWidth, 300);
    EXPECT_EQ(form->WindowMinSize().MinHeight, 80);
    // A minimum set while shown reaches the window manager too; no minimum is one pixel.
    form->SetConstraints({});
    Application().ProcessMessages();
    EXPECT_EQ(form->WindowMinSize().MinWidth, 1);
    EXPECT_EQ(form->WindowMinSize().MinHeight, 1);
    form->Hide();
}

// An edit with an accelerator of its own, as labels give their controls.
class AcceleratedEdit : public TEdit {
public:
    AcceleratedEdit(TComponent* owner, char accelerator) : TEdit(owner), Accelerator(accelerator) {}
    // Records the key before testing it, so Keys shows what was offered even when it is refused.
    // Only the key is lowered, so Accelerator has to be lower case: \"N\" becomes 'n' and matches.
    // Text of more than one byte is refused. The cast is needed because tolower is undefined for
    // negative char values.
    bool DialogChar(const std::string& key) override {
        Keys.push_back(key);
        if (key.size() != 1 || std::tolower(static_cast<unsigned char>(key[0])) != Accelerator) return false;
        SetFocus();
        return true;
    }
    char Accelerator;
    std::vector<std::string> Keys;
};

TEST_F(FormTest, AltKeysNoMenuTookGoToTheControlsAccelerators) {
    auto form = MakeForm<TForm>();
    form->SetClientSize(300, 200);
    TMainMenu* menu = form->Make<TMainMenu>();
    std::vector<std::string> clicked;
    menu->Items()->Add("&File")->OnClick = [&clicked](TObject*) { clicked.push_back("File"); };
    TMenuBar* bar = form->Make<TMenuBar>();
    bar->SetParent(form.get());
    bar->SetMenu(menu);
    auto* panel = form->Make<TPanel>();
    panel->SetParent(form.get());
    panel->SetBounds(0, 40, 300, 100);
    auto* name = form->Make<AcceleratedEdit>('n');
    name->SetParent(panel);
    name->SetBounds(10, 10, 100, 24);
    // Shares its letter with \"&File\" on purpose, so that Alt+F has two takers and the order
    // between them shows.
    auto* file = form->Make<AcceleratedEdit>('f');
    file->SetParent(panel);
    file->SetBounds(10, 50, 100, 24);
    auto* plain = form->Make<TEdit>();
    plain->SetParent(form.get());
    plain->SetBounds(10, 160, 100, 24);
    form->Show();
    Application().ProcessMessages();

    EXPECT_TRUE(SimulateKeyPress(*plain, 'N', ssAlt, "n"));
    EXPECT_TRUE(name->Focused()) << "the edit inside the panel took its accelerator";
    // A key taken as an accelerator must not be typed into the edit it was sent to.
    EXPECT_EQ(plain->Text(), "");
    EXPECT_TRUE(SimulateKeyPress(*plain, 'N', ssAlt | ssShift, "N"));
    EXPECT_EQ(name->Keys.back(), "N");
    // The menu bar's accelerator comes first.
    EXPECT_TRUE(SimulateKeyPress(*plain, 'F', ssAlt, "f"));
    EXPECT_EQ(clicked, std::vector<std::string>{"File"});
    // Had the edit with 'f' been asked, its DialogChar would have moved the focus to itself.
    EXPECT_TRUE(plain->Focused());
    name->Keys.clear();
    EXPECT_FALSE(SimulateKeyPress(*plain, 'Q', ssAlt, "q"));
    // Nobody took the key, but the edit was asked: the search offers a key and leaves the choice
    // to the control.
    EXPECT_EQ(name->Keys, std::vector<std::string>{"q"});
    // Neither a key without Alt, nor Ctrl+Alt, nor a hidden control.
    name->Keys.clear();
    SimulateKeyPress(*plain, 'N', ssCtrl | ssAlt);
    EXPECT_TRUE(name->Keys.empty());
    // The edit itself is not hidden, only the panel it sits on, and that is enough to keep keys
    // from it.
    panel->Hide();
    EXPECT_FALSE(SimulateKeyPress(*plain, 'N', ssAlt, "n"));
    EXPECT_TRUE(name->Keys.empty());
    EXPECT_TRUE(plain->Focused());
    form->Hide();
}

TEST_F(FormTest, CloseAsksFirst) {
    auto form = MakeForm<TForm>();
    form->Show();
    bool allow = false;
    TCloseAction chosen = caHide;
    // The first Close is stopped here, so OnClose does not get to choose. The second passes but
    // caNone keeps the form open, and the third hides it.
    form->OnCloseQuery = [&allow](TObject*, bool& canClose) { canClose = allow; };
    form->OnClose = [&chosen](TObject*, TCloseAction& action) {
        EXPECT_EQ(action, caHide);
        action = chosen;
    };
    form->Close();
    EXPECT_TRUE(form->Visible());
    allow = true;
    chosen = caNone;
    form->Close();
    EXPECT_TRUE(form->Visible());
    chosen = caHide;
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(Application().Terminated()) << "not the main form";
}

TEST_F(FormTest, ClosingTheMainFormEndsTheApplication) {
    // Made through Application and not MakeForm, which makes it the main form, so closing it ends
    // the program where other forms are just hidden.
    TForm* form = Application().CreateForm<TForm>();
    form->Show();
    form->Close();
    EXPECT_TRUE(Application().Terminated());
    Application().Finalize();
}

TEST_F(FormTest, ShowModalReturnsTheButtonsResult) {
    auto form = MakeForm<TForm>();
    auto* ok = form->Make<TButton>();
    ok->SetParent(form.get());
    ok->ModalResult = mrOk;
    ok->SetDefault(true);
    // ShowModal does not return until the form is closed, so the click is queued beforehand and
    // runs inside the modal loop.
    QueueMainThreadCall([ok] { ok->Click(); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_FALSE(form->Visible());
    // Closing without a button gives mrCancel, and the mrOk of the first run must not linger.
    QueueMainThreadCall([&form] { form->Close(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

// A dead X connection still hands the toolkit configure events, whose sizes are garbage: once the
// display is lost the form keeps the bounds it had, which the program saves at its end. Last in
// this file, as nothing is shown after the display is lost.
TEST_F(FormTest, SizesADeadConnectionDeliversLeaveTheBoundsAsTheyWere) {
    auto form = MakeForm<TForm>();
    form->SetBounds(100, 80, 400, 300);
    form->Show();
    Application().ProcessMessages();
    // While the display lives, what the window system reports is the form's size.
    SimulateWindowBounds(*form, form->Left(), form->Top(), 420, 310);
    const TRect Live = form->BoundsRect();
    // Guards the rest of the test: if simulated bounds never reached the form, the checks below
    // would pass without proving anything.
    ASSERT_NE(Live.Width(), 400) << "the reported size did not reach the form";
    int Resizes = 0;
    // Set after the good resize, so the count covers just what comes once the display is lost.
    form->OnResize = [&](TObject*) { ++Resizes; };
    Application().DisplayLost();
    // Covers empty and tiny sizes, the limits of 16-bit numbers, and a last one whose width of 420
    // is believable while its height of 1 is not.
    const struct {
        int X, Y, Width, Height;
    } Garbage[] = {{0, 0, 1, 1}, {0, 0, 0, 0}, {-32768, -32768, 65535, 65535}, {7, 9, 420, 1}};
    for (const auto& G : Garbage) {
        SCOPED_TRACE(std::to_string(G.Width) + "x" + std::to_string(G.Height));
        SimulateWindowBounds(*form, G.X, G.Y, G.Width, G.Height);
        EXPECT_EQ(form->BoundsRect(), Live);
    }
    EXPECT_EQ(Resizes, 0);
}

} // namespace
