// The X server dies under the program: with an idle window and during a wait the loss is seen,
// the wait is cut, and from then on no request is made on the dead connection, not even by the
// toolkit when the windows go. The thread sanitizer's run of these (its ThreadTests) reports
// nothing: the call that found the loss leaves Xlib's lock as it found it.

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/LostDisplay.h"
#include "platform/ui/Menu.h"
#include "tests/support/PrivateXServer.h"

// The toolkit's record of a shown window (Fl_X).
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs work on a thread of its own while this thread serves the window, as the programs' waits do;
// cut is called once the wait is cut (the program's end, the display lost).
void RunServingMessages(const std::function<void()>& work, const std::function<void()>& cut) {
    platform::RunWaiting(
        [&](const platform::CancelToken& token) {
            const platform::CancelToken::Cut onCut(token, cut);
            work();
        },
        platform::ProgramEnd(), ServingMessages());
}

class DisplayLoss : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.Running()) << "Xvfb is needed";
        ASSERT_TRUE(Application().Initialize()) << "the private display did not open";
        Form = Application().CreateForm<TForm>();
        Form->SetBounds(40, 40, 300, 200);
        Form->Show();
        Application().ProcessPaintMessages(Form);
    }

    // The connection's next request number: it grows with every request the program makes.
    static unsigned long NextRequestNumber() { return NextRequest(fl_display); }

    // Destroys the windows as the program's end does and expects no request meanwhile.
    void ExpectWindowsGoSilently() {
        const unsigned long AtLoss = NextRequestNumber();
        EXPECT_FALSE(Form->Widget()->as_window()->shown()) << "the toolkit still takes the window for shown";
        EXPECT_EQ(Fl::first_window(), nullptr) << "the toolkit still lists the window";
        Form->Close();
        Application().ProcessMessages();
        Application().HandleMessage([] { return false; });
        Application().Finalize();
        EXPECT_EQ(NextRequestNumber(), AtLoss) << "requests were made on the dead connection";
    }

    void KillAndSeeTheLoss() {
        Server.Kill();
        const auto Until = Clock::now() + 10s;
        while (!Application().DisplayWasLost() && Clock::now() < Until)
            Application().HandleMessage([] { return true; });
        ASSERT_TRUE(Application().DisplayWasLost()) << "the loss was not seen";
    }

    TPrivateXServer Server;
    TForm* Form = nullptr;
};

// The window's record that the loss clears is the one the toolkit reads: were the toolkit's layout
// to change under the reach, a shown window would not read as shown through it.
TEST_F(DisplayLoss, TheRecordTheLossClearsIsTheToolkitsOwn) {
    Fl_Window* Window = Form->Widget()->as_window();
    ASSERT_TRUE(Window->shown());
    Fl_X* const Record = Fl_X::i(Window);
    ASSERT_NE(Record, nullptr);
    EXPECT_EQ(lost_display::WindowRecord(*Window), Record);
    lost_display::WindowRecord(*Window) = nullptr;
    EXPECT_FALSE(Window->shown());
    EXPECT_EQ(Fl_X::i(Window), nullptr);
    lost_display::WindowRecord(*Window) = Record;
    EXPECT_TRUE(Window->shown());
    Fl_Group::current(nullptr);
    Fl_Window Unshown(10, 10);
    Unshown.end();
    EXPECT_EQ(lost_display::WindowRecord(Unshown), nullptr);
    Application().Finalize();
}

TEST_F(DisplayLoss, AnIdleWindowSeesTheLossAndMakesNoRequestAfterIt) {
    KillAndSeeTheLoss();
    EXPECT_TRUE(platform::ProgramEnd().Cancelled());
    ExpectWindowsGoSilently();
}

// The surface of an OpenGL background holds a context, which goes with the surface: the lost
// display's surface stays, so that its context is never destroyed on the dead connection.
TEST_F(DisplayLoss, AWindowWithAnOpenGLSurfaceGoesWithoutARequest) {
    ASSERT_TRUE(Form->SetOpenGLSurface(true)) << "no OpenGL on this display";
    Application().ProcessPaintMessages(Form);
    ASSERT_TRUE(Form->MakeOpenGLCurrent()) << "the surface has no context";
    KillAndSeeTheLoss();
    ExpectWindowsGoSilently();
}

TEST_F(DisplayLoss, AWaitUnderWayIsCutWithin2s) {
    std::thread Killer([this] {
        std::this_thread::sleep_for(300ms);
        Server.Kill();
    });
    const auto Start = Clock::now();
    bool Cut = false;
    RunServingMessages(
        [&] {
            while (!platform::ProgramEnd().Cancelled() && Clock::now() - Start < 20s) std::this_thread::sleep_for(5ms);
        },
        [&] { Cut = true; });
    const auto Took = Clock::now() - Start;
    Killer.join();
    EXPECT_TRUE(Cut);
    EXPECT_TRUE(Application().DisplayWasLost());
    EXPECT_LT(Took, 300ms + 2s);
    ExpectWindowsGoSilently();
}

// A menu holds the input in a loop of its own, which the loss ends as it ends a wait.
TEST_F(DisplayLoss, AnOpenMenuEndsWithin2s) {
    TPopupMenu Popup(Form);
    Popup.Items()->Add("First");
    Popup.Items()->Add("Second");
    bool Opened = false;
    Popup.OnPopup = [&](TObject*) { Opened = true; };
    std::thread Killer([this] {
        std::this_thread::sleep_for(500ms);
        Server.Kill();
    });
    const auto Start = Clock::now();
    Popup.Popup(60, 60);
    const auto Took = Clock::now() - Start;
    Killer.join();
    EXPECT_TRUE(Opened);
    EXPECT_TRUE(Application().DisplayWasLost());
    EXPECT_LT(Took, 500ms + 2s) << "the menu went on after the loss";
    ExpectWindowsGoSilently();
}

} // namespace
