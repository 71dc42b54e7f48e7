#pragma once

// The dictionary's translation of this layer's controls: the captions of
// labels and the column captions of grid views.

// Registers the translators with the dictionary once; later calls do nothing.
void RegisterControlTranslators();
