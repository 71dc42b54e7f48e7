#include "controls/uControlTranslators.h"

#include "base/uDictionary.h"
#include "controls/uDLabel.h"
#include "controls/uDView.h"

void RegisterControlTranslators() {
    static bool Registered = false;
    if (Registered) return;
    Registered = true;
    RegisterComponentTranslator([](TDictionary& Dictionary, TComponent* Component) {
        if (auto* Label = dynamic_cast<TDLabel*>(Component)) {
            Label->SetCaption(Dictionary.Translate(Label->Caption()));
            return true;
        }
        if (auto* View = dynamic_cast<TDView*>(Component)) {
            for (int I = 0; I < View->ColumnCount(); ++I)
                View->SetColumnCaption(I, Dictionary.Translate(View->Columns()[static_cast<size_t>(I)].Caption));
            View->Invalidate();
            return true;
        }
        return false;
    });
}
