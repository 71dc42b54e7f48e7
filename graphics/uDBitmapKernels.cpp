#include "graphics/uDBitmapKernels.h"

namespace bitmap_kernels {

VECTOR_CLONES void BarMix(const TRows& rows, U4 s, unsigned n) {
    MixRows(rows, s, n);
}

VECTOR_CLONES void BarAdd(const TRows& rows, U4 s) {
    AddRows(rows, s);
}

VECTOR_CLONES void BarSub(const TRows& rows, U4 s) {
    SubRows(rows, s);
}

VECTOR_CLONES void BarFill(const TRows& rows, U4 c) {
    FillRows(rows, c);
}

VECTOR_CLONES void BarFillKeyed(const TRows& rows, U4 c, U4 key) {
    FillRowsKeyed(rows, c, key);
}

} // namespace bitmap_kernels
