#pragma once

// Results of the layer's calls that cannot be dropped unseen: the errno of a failure travels with
// the path it concerns, as LLVM's Expected<T> and SerenityOS's ErrorOr<T> carry theirs.

#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A failed call's errno and the path it concerns (empty for a call on an open handle).
struct Error {
    int Code = 0;
    std::string Path;
};

// The value of a call that may fail, or its error. Nothing is allocated for the path on success.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T Value) : Value_(std::move(Value)) {}
    // Code is not 0.
    Result(Error Failure) : Failure_(std::move(Failure)) {}

    explicit operator bool() const { return Failure_.Code == 0; }
    // 0 on success, else the errno of the failure.
    int ErrorCode() const { return Failure_.Code; }
    // The path the failure concerns; empty on success.
    const std::string& ErrorPath() const { return Failure_.Path; }

    // The value; after a failure the value the type starts with.
    const T& operator*() const& { return Value_; }
    T&& operator*() && { return std::move(Value_); }
    const T* operator->() const { return &Value_; }

private:
    T Value_{};
    Error Failure_;
};

// Whether a link is followed to what it points to, or the entry itself is meant.
enum class Follow : bool { NoLinks, Links };

// Drops a result on purpose. Why says in a line why nothing is lost (a close in a clean-up after an
// earlier failure, a hint that may be refused); it stays at the call for its reader.
template <typename R> void IgnoreError(R&& /*Dropped*/, std::string_view /*Why*/) {}

} // namespace platform
