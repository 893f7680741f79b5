/*
 * Keeps each picture as an ARGB32 source image, an optional greyscale mask and a white-transparent
 * flag, and rebuilds the shown pixmap from these three through Impl::refresh whenever one of them
 * changes. The function composite turns the parts into alpha: pure white becomes fully transparent
 * when the flag is set, and mask grey scales the remaining alpha down. Pictures come from the
 * embedded resources (registered once, on the first load), from a transparent canvas painted
 * through Graphics, or from a picture drawn onto a canvas and then masked. Release functions
 * registered here run once each, newest first, from a Qt post routine while the application object
 * is destroyed.
 */
#include "platform/Picture_p.h"

#include "platform/Control_p.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <vector>

// The resources live in a static library; their registration function must be called by
// name from the global namespace.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace vx {

Picture::Picture() : impl_(std::make_unique<Impl>()) {}
Picture::~Picture() = default;

int Picture::width() const { return impl_->pixmap.width(); }
int Picture::height() const { return impl_->pixmap.height(); }
bool Picture::isNull() const { return impl_->pixmap.isNull(); }
bool Picture::hasMask() const { return !impl_->mask.isNull(); }
int Picture::transparent() const { return impl_->whiteTransparent ? 1 : 0; }

// Any coordinate outside the source, or a picture with no source, answers 0.
std::uint32_t Picture::pixel(int x, int y) const {
    const QImage& src = impl_->source;
    if (src.isNull() || x < 0 || y < 0 || x >= src.width() || y >= src.height())
        return 0;
    // Computed from the parts rather than read back from the pixmap, so the answer does
    // not depend on the window system's pixmap format.
    const QImage one = picture_internal::composite(src.copy(x, y, 1, 1),
                                                   impl_->mask.isNull() ? QImage() : impl_->mask.copy(x, y, 1, 1),
                                                   impl_->whiteTransparent);
    return one.convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
}

void Picture::Impl::refresh() {
    if (source.isNull()) {
        pixmap = QPixmap();
        return;
    }
    pixmap = QPixmap::fromImage(picture_internal::composite(source, mask, whiteTransparent));
}

namespace picture_internal {

QString resourcePath(int number) {
    return QStringLiteral(":/pictures/%1.png").arg(number);
}

void ensureResources() {
    // The static's initialiser runs once, on the first call, so the resources are registered a
    // single time.
    static const bool done = (initPictureResources(), true);
    (void)done;
}

PicturePtr makePicture(const QImage& image) {
    if (image.isNull())
        return nullptr;
    auto picture = std::make_shared<Picture>();
    // Converted to ARGB32 so composite and pixel can read every row as QRgb values.
    picture->impl().source = image.convertToFormat(QImage::Format_ARGB32);
    picture->impl().refresh();
    return picture;
}

QImage composite(const QImage& source, const QImage& mask, bool whiteTransparent) {
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    const bool masked = !mask.isNull();
    const QImage grey = masked ? mask.convertToFormat(QImage::Format_Grayscale8) : QImage();
    // With neither mask nor flag, the converted source is the result unchanged.
    if (!masked && !whiteTransparent)
        return out;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* m = masked && y < grey.height() ? grey.constScanLine(y) : nullptr;
        for (int x = 0; x < out.width(); ++x) {
            QRgb px = row[x];
            int alpha = qAlpha(px);
            // Only exact white counts, whatever its alpha: 0x80FFFFFF becomes transparent, while
            // 0xFFFEFFFF keeps its alpha.
            if (whiteTransparent && (px & 0x00ffffffu) == 0x00ffffffu)
                alpha = 0;
            // Mask grey g scales alpha by (255 - g) / 255: alpha 255 under g = 128 gives 255 * 127
            // / 255 = 127; g = 255 hides the pixel, g = 0 shows it. Pixels beyond the mask's size
            // keep their alpha.
            if (m && x < grey.width())
                alpha = alpha * (255 - m[x]) / 255;
            row[x] = qRgba(qRed(px), qGreen(px), qBlue(px), alpha);
        }
    }
    return out;
}

PicturePtr loadWithRule(int number, MaskRule rule, const Picture* maskPicture) {
    PicturePtr picture = loadPictureResource(number);
    if (!picture)
        return nullptr;
    switch (rule) {
    case MaskRule::None:
        break;
    case MaskRule::Itself:
        drawIntoMask(*picture, *picture);
        break;
    case MaskRule::MaskPicture:
        // A missing or empty mask picture leaves the picture unmasked.
        if (maskPicture && !maskPicture->isNull())
            drawIntoMask(*picture, *maskPicture);
        break;
    case MaskRule::WhiteTransparent:
        setWhiteTransparent(*picture);
        break;
    }
    return picture;
}

} // namespace picture_internal

PicturePtr loadPictureResource(int number) {
    picture_internal::ensureResources();
    const QString path = picture_internal::resourcePath(number);
    if (!QFile::exists(path))
        return nullptr;
    QImage image(path);
    return picture_internal::makePicture(image);
}

void drawIntoMask(const Picture& picture, const Picture& mask) {
    Picture::Impl& target = picture.impl();
    if (target.source.isNull())
        throw NilObjectException("picture has no image to mask");
    // The mask is made at the source's size on first use, so it always covers the whole picture.
    if (target.mask.isNull()) {
        target.mask = QImage(target.source.size(), QImage::Format_Grayscale8);
        target.mask.fill(0);  // a fresh mask lets the whole picture show
    }
    // The mask picture as grey levels, flattened onto white: where it is transparent it
    // hides nothing it was not meant to.
    const QImage& from = mask.impl().source;
    // A mask picture without an image leaves the fresh all-zero mask, which changes nothing shown.
    if (from.isNull())
        return;
    QImage flat(from.size(), QImage::Format_ARGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, from);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    QImage updated = target.mask;
    QPainter p(&updated);
    // The flattened grey is opaque, so it replaces the mask where the mask picture reaches and
    // keeps the earlier mask elsewhere, letting several masks build up.
    p.drawImage(0, 0, grey);
    p.end();
    target.mask = updated.convertToFormat(QImage::Format_Grayscale8);
    target.refresh();
}

void setWhiteTransparent(const Picture& picture) {
    Picture::Impl& target = picture.impl();
    if (target.source.isNull())
        throw NilObjectException("picture has no image");
    // The flag stays set; every later refresh applies it again.
    target.whiteTransparent = true;
    target.refresh();
}

PicturePtr composeMasked(int width, int height, const Picture& picture, const Picture* mask) {
    // Sizes below 1 are raised to 1, so the canvas is never empty.
    QImage canvas(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter p(&canvas);
        // The composited pixmap is drawn, so the picture's own mask and white transparency arrive
        // as the canvas's alpha; anything past the canvas is clipped.
        p.drawPixmap(0, 0, picture.impl().pixmap);
    }
    PicturePtr result = picture_internal::makePicture(canvas);
    if (mask && !mask->isNull())
        drawIntoMask(*result, *mask);
    return result;
}

PicturePtr paintedPicture(int width, int height, const std::function<void(Graphics&)>& paint) {
    QImage canvas(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        // The block ends the painter, and the Graphics made on it first, before makePicture reads
        // the canvas.
        const std::unique_ptr<Graphics> g = detail::makeGraphics(p, canvas.width(), canvas.height(), QApplication::font());
        paint(*g);
    }
    return picture_internal::makePicture(canvas);
}

namespace {

// A function-local static, so the list exists whenever a release is registered, however early.
std::vector<void (*)()>& pendingReleases() {
    static std::vector<void (*)()> list;
    return list;
}

void runReleases() {
    // Taken out first: a release may load nothing, but must not find itself still listed.
    std::vector<void (*)()> list;
    list.swap(pendingReleases());
    // Newest registration runs first.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)();
}

} // namespace

void releaseBeforeApplicationEnds(void (*release)()) {
    auto& list = pendingReleases();
    // A function already listed is not added twice.
    if (std::find(list.begin(), list.end(), release) != list.end())
        return;
    // The post routine is added only when the list is empty; once runReleases has emptied it, the
    // next registration adds it again.
    if (list.empty())
        qAddPostRoutine(runReleases);
    list.push_back(release);
}

} // namespace vx
