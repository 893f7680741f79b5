#pragma once
// Platform-internal side of Picture: the Qt image data and the mask arithmetic that
// the canvases, lists and tab strip use when they draw a picture.

#include "platform/Picture.h"

#include <QImage>
#include <QPixmap>
#include <QString>

namespace vx {

struct Picture::Impl {
    // The picture as loaded, before any mask (ARGB32).
    QImage source;
    // Grey-level mask (Grayscale8, picture size): black shows, white hides. Null: no mask.
    QImage mask;
    // Transparency mode 1: pure white pixels are not drawn.
    bool whiteTransparent = false;
    // What is drawn: `source` with `mask` and the transparency applied as alpha. Kept in
    // step with the three fields above by refresh(); painters draw only this.
    QPixmap pixmap;

    void refresh();
};

namespace picture_internal {

// How a picture resource is given its transparency when it is loaded.
enum class MaskRule { None, Itself, MaskPicture, WhiteTransparent };

// The resource path of picture number `number` (":/pictures/<number>.png").
QString resourcePath(int number);

// Makes the compiled-in picture resources available (idempotent); called before the
// first resource read.
void ensureResources();

// A new Picture holding `image`; nullptr for a null image.
PicturePtr makePicture(const QImage& image);

// Reads picture `number` and applies `rule`; `maskPicture` serves MaskPicture. The
// result is nullptr when the resource is missing; a missing mask leaves it unmasked.
PicturePtr loadWithRule(int number, MaskRule rule, const Picture* maskPicture = nullptr);

// `source` with the grey-level `mask` (may be null) and white transparency applied.
QImage composite(const QImage& source, const QImage& mask, bool whiteTransparent);

} // namespace picture_internal
} // namespace vx
