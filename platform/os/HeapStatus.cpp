/*
 * Copies one mallinfo2 reading into the program's own struct, so callers need no malloc.h.
 */
#include "platform/os/HeapStatus.h"

#include <malloc.h>

namespace platform {

THeapFigures ReadHeapFigures() {
    const struct mallinfo2 Info = ::mallinfo2();
    THeapFigures Figures;
    Figures.Arena = Info.arena;
    // Arena leaves mapped blocks out, so the space taken from the system is Arena plus
    // MappedBytes.
    Figures.MappedBytes = Info.hblkhd;
    Figures.MappedBlocks = Info.hblks;
    Figures.Allocated = Info.uordblks;
    Figures.Free = Info.fordblks;
    Figures.FreeSmall = Info.fsmblks;
    Figures.Releasable = Info.keepcost;
    return Figures;
}

} // namespace platform
