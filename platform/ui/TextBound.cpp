/*
 * Words the refusals for texts above a field's bound, with GroupedBytes formatting the figures in
 * them.
 */
#include "platform/ui/TextBound.h"

namespace platform {

std::string GroupedBytes(std::size_t Bytes) {
    std::string digits = std::to_string(Bytes);
    // Goes from right to left, so an inserted comma never shifts the places still to come: 1234567
    // gets one at 4, then at 1. The signed index starts at 0 or below for up to three digits.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string PasteTooLongText(std::size_t Pasted, std::size_t Kept, std::size_t Limit) {
    std::string text = "The text to paste is too long (" + GroupedBytes(Pasted) + " bytes); the field takes at most " +
                       GroupedBytes(Limit) + " bytes";
    if (Kept > 0) text += " and keeps " + GroupedBytes(Kept) + " of its own";
    return text + ".";
}

std::string FieldFullText(std::size_t Limit) {
    return "The field is full: it takes at most " + GroupedBytes(Limit) + " bytes.";
}

std::string TextTooLongText(std::size_t Bytes) {
    return "The text is too long for a field (" + GroupedBytes(Bytes) + " bytes); a field holds at most " +
           GroupedBytes(MaxTextBytes) + " bytes.";
}

} // namespace platform
