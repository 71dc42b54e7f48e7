#pragma once

// Pictures to the clipboard and the save dialog of picture files.

#include <string>

// Puts Width x Height pixels (blue, green, red and a fourth byte each, rows
// TopRow, TopRow + Stride, ...) on the clipboard as a picture. False without a
// display or for an empty picture.
bool CopyPictureToClipboard(const void* TopRow, long Stride, int Width, int Height);

// A save dialog with the overwrite question. Filter is in the library's form
// ("Description (*.a;*.b)|*.a;*.b|..."); FileName is the preset name and gets
// the chosen full path. False when cancelled or without a display.
bool RunSaveFileDialog(std::string& FileName, const std::string& InitialDir, const std::string& Filter);
