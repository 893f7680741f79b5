#pragma once
// A picture (with its mask) that windows and lists draw. Named pictures are shared:
// the getter of a name returns the same object every time, so identity comparisons
// of row pictures are meaningful.
//
// Masks are read by their grey level: black lets the picture show fully, white hides
// it, greys in between give partial cover (the smooth edges of the artwork). A mask
// picture is therefore drawn black on white.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vx {

class Graphics;

class Picture {
public:
    Picture();
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int width() const;
    int height() const;
    bool isNull() const;

    // True once a mask has been drawn into the picture.
    bool hasMask() const;
    // 1 when white pixels are not drawn, else 0.
    int transparent() const;
    // The pixel at (x, y) as the picture draws it, mask and transparency applied, as
    // 0xAARRGGBB (not premultiplied); 0 outside the picture.
    std::uint32_t pixel(int x, int y) const;

    struct Impl;  // platform-internal (holds the Qt pixmap)
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

using PicturePtr = std::shared_ptr<const Picture>;

// A new picture read from the application's picture resources under `number`; nullptr
// when there is no such resource. Every call reads afresh: caching is the caller's.
PicturePtr loadPictureResource(int number);

// Draws `mask` at (0, 0), at its own size and unscaled, into the mask of `picture`; the
// mask is created at the picture's size (fully showing) when the picture has none yet.
// Throws NilObjectException when `picture` is null (no image to mask).
void drawIntoMask(const Picture& picture, const Picture& mask);

// Transparency mode 1: white pixels of `picture` are not drawn from now on.
// Throws NilObjectException when `picture` is null.
void setWhiteTransparent(const Picture& picture);

// A new width x height picture, transparent where nothing is drawn, with `picture` drawn
// at (0, 0) at its own size and, when `mask` is given, `mask` drawn at (0, 0) into the new
// picture's mask. The composites of painters (splash, stop button, list-cell icons).
PicturePtr composeMasked(int width, int height, const Picture& picture, const Picture* mask);

// A new width x height picture, transparent until `paint` draws into it through a
// Graphics, as canvases and list cells are drawn on the screen.
PicturePtr paintedPicture(int width, int height, const std::function<void(Graphics&)>& paint);

// Registers `release` to run when the GUI application object goes away, before the
// window system's pixmaps become invalid. A cache of pictures registers its release
// function here so no picture outlives the application. Registering the same function
// again while it is pending does nothing.
void releaseBeforeApplicationEnds(void (*release)());

} // namespace vx
