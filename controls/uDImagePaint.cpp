#include "controls/uDImage.h"

void TDImage::FillBitmap() {
    TDWinControl::FillBitmap();
}

void TDImage::PrepareSource(S8, S8, double) {}
void TDImage::DrawUserBitmap() {}
void TDImage::DrawScrollBars() {}
void TDImage::DrawFrameRate() {}
