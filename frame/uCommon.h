#pragma once

// The common start and end of a library program: CommonCreate before the
// program's own start-up, CommonFree after its run. A Minimal start (a run
// without windows, such as Renovo's automatic update) creates only the options
// file and the translation dictionary.

void CommonCreate(bool Minimal);
void CommonFree();
