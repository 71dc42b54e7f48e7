#include "graphics/uDBitmapKernels.h"

namespace bitmap_kernels {

// The clones stay local to this file: a compiler may want the attribute on
// every declaration of a cloned function, so callers get a plain one.
namespace {

VECTOR_CLONES void WideMix(const TRows& rows, U4 s, unsigned n) {
    MixRows(rows, s, n);
}

VECTOR_CLONES void WideAdd(const TRows& rows, U4 s) {
    AddRows(rows, s);
}

VECTOR_CLONES void WideSub(const TRows& rows, U4 s) {
    SubRows(rows, s);
}

VECTOR_CLONES void WideNeg(const TRows& rows) {
    NegRows(rows);
}

VECTOR_CLONES void WideFill(const TRows& rows, U4 c) {
    FillRows(rows, c);
}

VECTOR_CLONES_V4 void WideFillKeyed(const TRows& rows, U4 c, U4 key) {
    FillRowsKeyed(rows, c, key);
}

} // namespace

void BarMix(const TRows& rows, U4 s, unsigned n) {
    WideMix(rows, s, n);
}

void BarAdd(const TRows& rows, U4 s) {
    WideAdd(rows, s);
}

void BarSub(const TRows& rows, U4 s) {
    WideSub(rows, s);
}

void BarNeg(const TRows& rows) {
    WideNeg(rows);
}

void BarFill(const TRows& rows, U4 c) {
    WideFill(rows, c);
}

void BarFillKeyed(const TRows& rows, U4 c, U4 key) {
    WideFillKeyed(rows, c, key);
}

} // namespace bitmap_kernels
