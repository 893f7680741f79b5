/*
 * Draws through a borrowed QPainter for Graphics. makeGraphics wraps the painter, its size and a
 * base font in an Impl, which must not outlive the painter. Each setter stores its state in Impl
 * and pushes it to the painter at once. Font name, size and boldness are kept apart and recombined
 * by fontFor on every change.
 */
#include "platform/Graphics.h"

#include "platform/Control_p.h"
#include "platform/Picture_p.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace vx {

namespace detail {

// "SmallSystem" with no size scales the base font to 85%, at least 8 pixels or 6 points, so 13px
// becomes 11px. An empty name or "System" keeps the base family, and any other name sets the
// family. A positive size then overrides the result as a pixel size.
QFont fontFor(const QFont& base, const std::string& name, int size, bool bold) {
    QFont f = base;
    if (name == "SmallSystem") {
        if (size <= 0) {
            if (base.pixelSize() > 0)
                f.setPixelSize(std::max(8, base.pixelSize() * 85 / 100));
            else
                f.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.85));
        }
    } else if (!name.empty() && name != "System") {
        f.setFamily(toQ(name));
    }
    // Sizes come from a 72-dpi design: a size of n is n pixels high on screen.
    if (size > 0)
        f.setPixelSize(size);
    f.setBold(bold);
    return f;
}

// The painter starts with the base font and a black pen. Impl's font fields are left as they are
// until a setter calls applyFont.
std::unique_ptr<Graphics> makeGraphics(QPainter& painter, int width, int height, const QFont& font) {
    auto impl = std::make_unique<Graphics::Impl>();
    impl->painter = &painter;
    impl->width = width;
    impl->height = height;
    impl->baseFont = font;
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    return std::make_unique<Graphics>(std::move(impl));
}

// A null or empty picture draws nothing. A negative width or height draws the pixmap at its own
// size; otherwise the pixmap is scaled into the rectangle.
void drawPicture(QPainter& p, const PicturePtr& picture, int x, int y, int w, int h) {
    if (!picture || picture->isNull())
        return;
    const QPixmap& pm = picture->impl().pixmap;
    if (pm.isNull())
        return;
    if (w < 0 || h < 0)
        p.drawPixmap(x, y, pm);
    else
        p.drawPixmap(QRect(x, y, w, h), pm);
}

} // namespace detail

namespace {

QColor qcolor(Color c) { return QColor(c.red, c.green, c.blue); }

// The font is rebuilt from the base every time, so setting the size back to 0 returns to the base
// or SmallSystem size rather than keeping the last pixel size.
void applyFont(Graphics::Impl& g) {
    g.painter->setFont(detail::fontFor(g.baseFont, g.fontName, g.fontSize, g.bold));
}

} // namespace

Graphics::Graphics(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Graphics::~Graphics() = default;

int Graphics::width() const { return impl_->width; }
int Graphics::height() const { return impl_->height; }

Color Graphics::foreColor() const { return impl_->fore; }
void Graphics::setForeColor(Color c) {
    impl_->fore = c;
    // The pen is set here so that drawLine and drawString use this color. fillRect and drawRect
    // read fore themselves.
    impl_->painter->setPen(qcolor(c));
}

std::string Graphics::textFont() const { return impl_->fontName; }
void Graphics::setTextFont(const std::string& name) {
    impl_->fontName = name;
    applyFont(*impl_);
}
int Graphics::textSize() const { return impl_->fontSize; }
void Graphics::setTextSize(int size) {
    impl_->fontSize = size;
    applyFont(*impl_);
}
bool Graphics::bold() const { return impl_->bold; }
void Graphics::setBold(bool on) {
    impl_->bold = on;
    applyFont(*impl_);
}

void Graphics::fillRect(int x, int y, int width, int height) {
    // Empty or negative rectangles are skipped.
    if (width > 0 && height > 0)
        impl_->painter->fillRect(x, y, width, height, qcolor(impl_->fore));
}

void Graphics::drawRect(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    QPainter& p = *impl_->painter;
    p.save();
    p.setPen(QPen(qcolor(impl_->fore), 1));
    p.setBrush(Qt::NoBrush);
    // With a 1-pixel pen, the shortened rectangle covers exactly width by height pixels, so 10x5
    // at 0,0 covers columns 0 to 9. save and restore keep the caller's pen and brush.
    p.drawRect(x, y, width - 1, height - 1);
    p.restore();
}

void Graphics::drawLine(int x1, int y1, int x2, int y2) {
    impl_->painter->drawLine(x1, y1, x2, y2);
}

void Graphics::drawString(const std::string& text, int x, int baseline) {
    // drawText with a point never interprets markup.
    impl_->painter->drawText(QPoint(x, baseline), detail::toQ(text));
}

void Graphics::drawPicture(const PicturePtr& picture, int x, int y) {
    detail::drawPicture(*impl_->painter, picture, x, y);
}

void Graphics::drawPicture(const PicturePtr& picture, int x, int y, int width, int height) {
    detail::drawPicture(*impl_->painter, picture, x, y, width, height);
}

void Graphics::clearRect(int x, int y, int width, int height) {
    QPainter& p = *impl_->painter;
    // On screen, clearing shows the window's background again; only an offscreen
    // picture goes back to transparent.
    if (auto* widget = dynamic_cast<QWidget*>(p.device())) {
        p.fillRect(x, y, width, height, widget->palette().brush(widget->backgroundRole()));
        return;
    }
    // The Clear mode erases to transparent whatever the fill, and the previous mode is restored
    // afterwards.
    auto mode = p.compositionMode();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(x, y, width, height, Qt::transparent);
    p.setCompositionMode(mode);
}

int Graphics::stringWidth(const std::string& text) const {
    // Metrics come from the painter's current font, so they follow the last font setter.
    return QFontMetrics(impl_->painter->font()).horizontalAdvance(detail::toQ(text));
}

int Graphics::textAscent() const { return QFontMetrics(impl_->painter->font()).ascent(); }
int Graphics::textHeight() const { return QFontMetrics(impl_->painter->font()).height(); }

} // namespace vx
