/*
 * Searches an ascending array by estimating the position of the value from the values at both ends
 * of the remaining range, which shrinks after each miss. On a hit, two binary searches can widen
 * the result to the whole run of equal values.
 */
#include "base/uInterpolationSearch.h"

#include <algorithm>

bool InterpolationSearch(std::span<const S4> Values, S4& Lo, S4& Hi, bool FindRange, S4 Value) {
    // Keep the probes inside the array whatever range the caller passed.
    if (Lo < 0) Lo = 0;
    if (Hi >= static_cast<S8>(Values.size())) Hi = static_cast<S4>(Values.size()) - 1;
    if (Hi < Lo) {
        Hi = Lo;
        return false;
    }
    while (Lo <= Hi) {
        S4 Probe;
        const S8 VLo = Values[Lo], VHi = Values[Hi];
        // Equal ends would make the divisor below zero, so the middle is probed.
        if (VLo == VHi) {
            Probe = Lo + (Hi - Lo) / 2;
        } else {
            // In 10, 20, 30, 40, looking for 30 gives 0 + 20 * 3 / 30 = 2, a hit at once.
            const S8 P = Lo + (static_cast<S8>(Value) - VLo) * (Hi - Lo) / (VHi - VLo);
            Probe = static_cast<S4>(std::clamp<S8>(P, Lo, Hi));
        }
        if (Values[Probe] < Value) {
            Lo = Probe + 1;
        } else if (Values[Probe] > Value) {
            Hi = Probe - 1;
        } else {
            if (!FindRange) {
                Lo = Hi = Probe;
                return true;
            }
            // Everything outside Lo..Hi is known to differ from Value.
            auto First = std::lower_bound(Values.begin() + Lo, Values.begin() + Probe, Value);
            auto Last = std::upper_bound(Values.begin() + Probe, Values.begin() + Hi + 1, Value);
            Lo = static_cast<S4>(First - Values.begin());
            Hi = static_cast<S4>(Last - Values.begin()) - 1;
            return true;
        }
    }
    Hi = Lo - 1;
    return false;
}
