#pragma once

// A display of the test's own whose desktop asks for a larger text size, as
// desktops do through the Xft.dpi resource, opened by the application; and
// the captions that the display's fonts would cut.

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/OwnerDrawButton.h"
#include "platform/ui/StdControls.h"
#include "tests/support/PrivateXServer.h"

#include <memory>
#include <string>
#include <vector>

class TScaledDisplay {
public:
    explicit TScaledDisplay(int Dpi) {
        if (!FServer.Running()) {
            FWhyNot = "its own Xvfb could not be started";
            return;
        }
        platform::ChildProcess Set;
        const std::string Resources = "Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(Dpi) + "\n";
        if (Set.Start({"xprop", "-display", FServer.Display(), "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                       "RESOURCE_MANAGER", Resources},
                      "/") != 0 ||
            !Set.Wait().Ok) {
            FWhyNot = "xprop (x11-utils) could not set the resources";
            return;
        }
        if (!Application().Initialize()) FWhyNot = "the application could not open the display";
    }
    // Empty when the display is open with the resource set.
    const std::string& WhyNot() const { return FWhyNot; }
    const std::string& Display() const { return FServer.Display(); }

private:
    TPrivateXServer FServer;
    std::string FWhyNot;
};

// The controls under Root whose caption, in the display's font, needs more pixels than the
// control has: "Name "Caption" needs N pixels, has M". Owner-drawn buttons paint in units and are
// magnified whole, so they are not measured.
inline void CollectCutCaptions(const TWinControl& Root, std::vector<std::string>& Cut) {
    for (int I = 0; I < Root.ControlCount(); ++I) {
        TControl* Control = Root.Controls(I);
        if (auto* Child = dynamic_cast<TWinControl*>(Control)) CollectCutCaptions(*Child, Cut);
        if (!Control->Visible() || Control->Caption().empty()) continue;
        if (dynamic_cast<TOwnerDrawButton*>(Control)) continue;
        const TSize Text = LabelTextExtent(Control->Font(), Control->Caption());
        int Need = platform::UnitsToPixels(Text.cx);
        if (dynamic_cast<TCheckBox*>(Control))
            // The box is as high as the text, with two pixels either side and after it.
            Need += platform::UnitsToPixels(Text.cy) + 6;
        else if (dynamic_cast<TButton*>(Control))
            Need += 4;
        else if (!dynamic_cast<TLabel*>(Control))
            continue;
        const int Has = platform::SpanToPixels(Control->Left(), Control->Width());
        if (Need > Has)
            Cut.push_back(Control->Name() + " \"" + Control->Caption() + "\" needs " + std::to_string(Need) +
                          " pixels, has " + std::to_string(Has));
    }
}

inline std::vector<std::string> CutCaptions(const TWinControl& Root) {
    std::vector<std::string> Cut;
    CollectCutCaptions(Root, Cut);
    return Cut;
}
