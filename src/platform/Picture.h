#pragma once
// A picture (with its mask) that windows and lists draw. Named pictures are shared:
// the getter of a name returns the same object every time, so identity comparisons
// of row pictures are meaningful.

#include <memory>
#include <string>

namespace vx {

class Picture {
public:
    Picture();
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int width() const;
    int height() const;
    bool isNull() const;

    struct Impl;  // platform-internal (holds the Qt pixmap)
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

using PicturePtr = std::shared_ptr<const Picture>;

} // namespace vx
