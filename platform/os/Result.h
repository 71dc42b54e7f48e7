#pragma once

// Results of the layer's calls that cannot be dropped or misread unseen: the errno of a failure
// travels with the path it concerns, as LLVM's Expected<T> and SerenityOS's ErrorOr<T> carry
// theirs. The value of a failed result does not exist: reading it is a fault of the caller, and it
// ends the program at once (in every build) instead of handing on a value made up for it.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

// A failed call's errno and the path it concerns (empty for a call on an open handle).
struct Error {
    int Code = 0;
    std::string Path;
    // For a read or a write: the bytes that moved before it failed.
    std::size_t Moved = 0;
    // What failed in words, where a rule of the program's own refused a step that the system would
    // have made (Code then is the nearest errno); empty where the errno says it.
    std::string Cause = {};
};

// Ends the program with a line on standard error that names the failure: its value, or the
// failure of a success, was read.
[[noreturn]] void FailedResultRead(const Error& Failure);
[[noreturn]] void SuccessFailureRead();

namespace result_detail {
inline const std::string& NoPath() {
    static const std::string Empty;
    return Empty;
}
} // namespace result_detail

// The value of a call that may fail, or its error.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T Value) : State_(std::in_place_index<0>, std::move(Value)) {}
    // Failure.Code is not 0.
    Result(Error Failure) : State_(std::in_place_index<1>, std::move(Failure)) {}

    explicit operator bool() const { return State_.index() == 0; }
    // 0 on success, else the errno of the failure.
    int ErrorCode() const { return *this ? 0 : std::get<1>(State_).Code; }
    // The path the failure concerns; empty on success.
    const std::string& ErrorPath() const { return *this ? result_detail::NoPath() : std::get<1>(State_).Path; }
    // The failure; only after one.
    const Error& Failure() const {
        if (*this) SuccessFailureRead();
        return std::get<1>(State_);
    }

    // The value; only after a success.
    const T& operator*() const& { return Checked(); }
    T& operator*() & { return const_cast<T&>(Checked()); }
    T&& operator*() && { return std::move(const_cast<T&>(Checked())); }
    const T* operator->() const { return &Checked(); }
    T* operator->() { return &const_cast<T&>(Checked()); }
    // The value, or Fallback after a failure.
    T ValueOr(T Fallback) const& { return *this ? std::get<0>(State_) : std::move(Fallback); }

private:
    const T& Checked() const {
        if (!*this) FailedResultRead(std::get<1>(State_));
        return std::get<0>(State_);
    }

    std::variant<T, Error> State_;
};

// A step that gives no value: success, or its error and the path it concerns.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    // A Code of 0 is success.
    Result(Error Failure) : Failure_(std::move(Failure)) {}

    explicit operator bool() const { return Failure_.Code == 0; }
    int ErrorCode() const { return Failure_.Code; }
    const std::string& ErrorPath() const { return Failure_.Path; }
    const Error& Failure() const {
        if (*this) SuccessFailureRead();
        return Failure_;
    }

private:
    Error Failure_;
};

// Success for Code 0, else the failure of Code at Path: the form of a call that returns an errno.
inline Result<void> ResultOf(int Code, std::string Path = {}) {
    if (Code == 0) return {};
    return Error{Code, std::move(Path)};
}

// Keeps the first failure of a run of steps that goes on after one.
inline void KeepFirst(Result<void>& First, const Result<void>& Next) {
    if (First) First = Next;
}

// Whether a link is followed to what it points to, or the entry itself is meant.
enum class Follow : bool { NoLinks, Links };

// Drops a result on purpose. Why says in a line why nothing is lost (a close in a clean-up after an
// earlier failure, a hint that may be refused); it stays at the call for its reader.
template <typename R> void IgnoreError(R&& /*Dropped*/, std::string_view /*Why*/) {}

} // namespace platform
