#pragma once
// A drawing surface handed to Paint handlers and to list cell painting. It draws
// straight onto the control for the time of the call; keep no Graphics beyond it.
// Coordinates are pixels from the surface's top-left corner.

#include "platform/Picture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx {

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0;
    constexpr Color() = default;
    constexpr Color(int r, int g, int b)
        : red(static_cast<std::uint8_t>(r)), green(static_cast<std::uint8_t>(g)),
          blue(static_cast<std::uint8_t>(b)) {}
    friend constexpr bool operator==(Color a, Color b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
};

class Graphics {
public:
    struct Impl;  // platform-internal (wraps a painter); see Control_p.h
    explicit Graphics(std::unique_ptr<Impl> impl);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int width() const;
    int height() const;

    // Colour of every following line, outline, fill and text.
    Color foreColor() const;
    void setForeColor(Color c);
    void setForeColor(int r, int g, int b) { setForeColor(Color(r, g, b)); }

    // Font of the following text. "System" and "" name the platform's font,
    // "SmallSystem" its small variant; size 0 is the font's default size.
    std::string textFont() const;
    void setTextFont(const std::string& name);
    int textSize() const;
    void setTextSize(int size);
    bool bold() const;
    void setBold(bool on);

    void fillRect(int x, int y, int width, int height);
    void drawRect(int x, int y, int width, int height);  // one-pixel outline inside the rectangle
    void drawLine(int x1, int y1, int x2, int y2);
    // Draws one line of text with its baseline at y; plain text, never markup.
    void drawString(const std::string& text, int x, int baseline);
    // A null picture draws nothing. The sized form scales the picture into the rectangle.
    void drawPicture(const PicturePtr& picture, int x, int y);
    void drawPicture(const PicturePtr& picture, int x, int y, int width, int height);
    void clearRect(int x, int y, int width, int height);  // back to the background

    int stringWidth(const std::string& text) const;
    int textAscent() const;
    int textHeight() const;  // line height of the current font

    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vx
