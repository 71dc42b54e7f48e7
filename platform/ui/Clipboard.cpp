/*
 * Moves text to and from the clipboard and the primary selection through FLTK, and does nothing
 * without an open display. ClipboardText turns FLTK's asynchronous paste into a blocking call: a
 * temporary PasteReceiver takes the answer while the event loop runs.
 */
#include "platform/ui/Clipboard.h"

#include "platform/ui/Application.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include <chrono>

namespace {

// Receives the FL_PASTE answer that Fl::paste sends.
class PasteReceiver : public Fl_Widget {
public:
    PasteReceiver() : Fl_Widget(0, 0, 0, 0) {}
    void draw() override {}
    int handle(int event) override {
        if (event != FL_PASTE) return 0;
        Text.assign(Fl::event_text() ? Fl::event_text() : "", static_cast<std::size_t>(Fl::event_length()));
        Received = true;
        return 1;
    }
    std::string Text;
    bool Received = false;
};

} // namespace

void SetClipboardText(const std::string& text) {
    if (!Application().DisplayOpen()) return;
    Fl::copy(text.data(), static_cast<int>(text.size()), 1);
}

void SetSelectionText(const std::string& text) {
    if (!Application().DisplayOpen()) return;
    Fl::copy(text.data(), static_cast<int>(text.size()), 0);
}

std::string ClipboardText() {
    if (!Application().DisplayOpen()) return {};
    PasteReceiver receiver;
    Fl::paste(receiver, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Fl::wait dispatches other events too, so the program's handlers can run before this returns.
    // Received ends the wait rather than Text, since an answer may be empty.
    while (!receiver.Received && Application().DisplayOpen() && std::chrono::steady_clock::now() < deadline)
        Fl::wait(0.01);
    return receiver.Text;
}
