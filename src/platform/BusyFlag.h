#pragma once
// A flag that several jobs raise at once: it reads true while any job holds a Share of
// it. Each job takes its own share when it starts and lets it go on every way out (a
// Share is let go when it is destroyed, so an exception or a killed thread cannot leave
// the flag raised), and no job's end lowers the flag while another still holds a share.
//
// A share keeps the count it was taken from alive, so one that outlives a flag that was
// replaced (a state reset between tests) changes nothing but that old count.

#include <memory>
#include <utility>

namespace vx {

class BusyFlag {
public:
    class Share {
    public:
        Share() = default;
        ~Share() { release(); }
        Share(Share&& other) noexcept : count_(std::move(other.count_)) {}
        Share& operator=(Share&& other) noexcept {
            if (this != &other) {
                release();
                count_ = std::move(other.count_);
            }
            return *this;
        }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        bool held() const { return count_ != nullptr; }
        // Lets the share go now (nothing when it is not held).
        void release() {
            if (count_)
                --*count_;
            count_.reset();
        }

    private:
        friend class BusyFlag;
        explicit Share(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
        std::shared_ptr<int> count_;  // the flag's count this share adds one to; null when let go
    };

    // Lets a share kept in a member go when the scope ends, however it ends; code that
    // ends the job earlier may let it go before.
    class ReleaseAtExit {
    public:
        explicit ReleaseAtExit(Share& share) : share_(share) {}
        ~ReleaseAtExit() { share_.release(); }
        ReleaseAtExit(const ReleaseAtExit&) = delete;
        ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;

    private:
        Share& share_;
    };

    BusyFlag() = default;
    BusyFlag(BusyFlag&&) = default;
    BusyFlag& operator=(BusyFlag&&) = default;
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    // A new share: the flag reads true until it is let go.
    [[nodiscard]] Share hold() { return Share(count_); }
    explicit operator bool() const { return *count_ > 0; }

private:
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
};

} // namespace vx
