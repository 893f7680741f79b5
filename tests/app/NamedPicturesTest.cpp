// The named pictures: every getter gives its picture at the size its control expects, the
// same object every time, with the transparency its rule asks for.
#include "app/NamedPictures.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

using Getter = vx::PicturePtr (*)();

// One row of the table: a getter of vx and the width and height its picture must have.
struct Expected {
    // The getter's own name as text, used only to label failures through SCOPED_TRACE.
    const char* name;
    Getter get;
    int width, height;
};

// Stringizes the getter's name and takes its address, so each row names its getter once:
// ENTRY(about, 134, 134) gives {"about", &vx::about, 134, 134}.
#define ENTRY(name, w, h) Expected{#name, &vx::name, w, h}

// The sizes follow the controls that show the pictures.
const Expected kAll[] = {
    ENTRY(minicasesens, 10, 10), ENTRY(minicasenosens, 10, 10),
    ENTRY(iconsearchpic, 16, 16), ENTRY(iconsearchmask, 16, 16),
    ENTRY(iconbrowsepic, 16, 16), ENTRY(iconbrowsemask, 16, 16),
    ENTRY(iconVRXdb, 16, 16), ENTRY(iconFile, 16, 16), ENTRY(iconFolder, 16, 16),
    ENTRY(iconDisk, 16, 16), ENTRY(iconMotherDIR, 16, 16), ENTRY(iconAlias, 16, 16),
    ENTRY(settings, 48, 48), ENTRY(settingscopy, 48, 48), ENTRY(settingsmask, 48, 48),
    ENTRY(addnewdisk, 48, 48), ENTRY(addnewdiskcopy, 48, 48), ENTRY(addnewdiskmask, 48, 48),
    ENTRY(createnewdatabase, 40, 40), ENTRY(createnewdatabasecopy, 40, 40), ENTRY(createnewdatabasemask, 40, 40),
    ENTRY(removedatabase, 40, 40), ENTRY(removedatabasecopy, 40, 40), ENTRY(removedatabasemask, 40, 40),
    ENTRY(opendatabase, 40, 40), ENTRY(opendatabasecopy, 40, 40), ENTRY(opendatabasemask, 40, 40),
    ENTRY(casenosens, 32, 32), ENTRY(casenosenscopy, 32, 32), ENTRY(casenosensmask, 32, 32),
    ENTRY(casesens, 32, 32), ENTRY(casesenscopy, 32, 32), ENTRY(casesensmask, 32, 32),
    ENTRY(searchbasic, 32, 32), ENTRY(searchbasiccopy, 32, 32), ENTRY(searchbasicmask, 32, 32),
    ENTRY(searchfiles, 32, 32), ENTRY(searchfilescopy, 32, 32), ENTRY(searchfilesmask, 32, 32),
    ENTRY(searchdirs, 32, 32), ENTRY(searchdirscopy, 32, 32), ENTRY(searchdirsmask, 32, 32),
    ENTRY(searchsql, 32, 32), ENTRY(searchsqlcopy, 32, 32), ENTRY(searchsqlmask, 32, 32),
    ENTRY(sqlhelp, 32, 32), ENTRY(sqlhelpcopy, 32, 32), ENTRY(sqlhelpmask, 32, 32),
    ENTRY(stopicon, 14, 14), ENTRY(stopiconmaskover, 14, 14),
    ENTRY(wbglister, 500, 150), ENTRY(wbglistermask, 500, 150),
    ENTRY(vaultrixsplash, 472, 288), ENTRY(vaultrixsplashmask, 472, 288),
    ENTRY(wbgporter, 400, 150), ENTRY(wbgportermask, 400, 150),
    ENTRY(wbgpreferences, 500, 305), ENTRY(wbgpreferencesmask, 500, 305),
    ENTRY(SQLfunctions, 400, 250), ENTRY(SQLfunctionsmask, 400, 250),
    ENTRY(about, 134, 134), ENTRY(aboutmask, 134, 134),
    ENTRY(spotlight_pic, 24, 24), ENTRY(spotlight_picbw, 24, 24), ENTRY(spotlight_mask, 24, 24),
    ENTRY(platformalinuxpic, 25, 17), ENTRY(platformalinuxmask, 25, 17),
    ENTRY(platformawinpic, 25, 17), ENTRY(platformawinmask, 25, 17),
    ENTRY(platformamacpic, 25, 17), ENTRY(platformamacmask, 25, 17),
    ENTRY(platformaspotlightpic, 25, 17), ENTRY(platformaspotlightmask, 25, 17),
    ENTRY(visvisiblepic, 25, 17), ENTRY(visvisiblemask, 25, 17),
    ENTRY(visinvisiblepic, 25, 17), ENTRY(visinvisiblemask, 25, 17),
};
#undef ENTRY

// Pixels are read as 32-bit ARGB: alpha is the top byte and red the byte below it.
int alpha(std::uint32_t argb) { return int(argb >> 24); }
int red(std::uint32_t argb) { return int((argb >> 16) & 0xff); }
// Weighs red, green and blue by 11, 16 and 5 out of 32. White 0xFFFFFFFF gives 255*32/32 = 255,
// and black gives 0.
int grey(std::uint32_t argb) {
    return (int((argb >> 16) & 0xff) * 11 + int((argb >> 8) & 0xff) * 16 + int(argb & 0xff) * 5) / 32;
}

// Each test releases the cached pictures when it ends, so pointers loaded in one test never meet
// those of the next.
class NamedPicturesTest : public ::testing::Test {
protected:
    void TearDown() override { vx::releaseNamedPictures(); }
};

// For every row, the picture must exist, have its size, and come back as the same pointer on a
// second call.
TEST_F(NamedPicturesTest, EveryPictureLoadsAtItsSizeAndKeepsItsIdentity) {
    for (const Expected& e : kAll) {
        SCOPED_TRACE(e.name);
        const vx::PicturePtr first = e.get();
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->isNull());
        EXPECT_EQ(first->width(), e.width);
        EXPECT_EQ(first->height(), e.height);
        // Compares pointers, not pixels: the second call must hand back the very object of the
        // first.
        EXPECT_EQ(e.get(), first);
    }
}

// Two looks of one button must be separate objects whose pixels truly differ, not one picture
// handed out twice.
TEST_F(NamedPicturesTest, IdentityNotContentTellsLooksApart) {
    EXPECT_NE(vx::settings(), vx::settingscopy());
    EXPECT_NE(vx::searchbasic(), vx::searchbasiccopy());
    // The idle and highlighted looks share a mask but must look different.
    const vx::PicturePtr hot = vx::settings(), idle = vx::settingscopy();
    int differing = 0;
    for (int y = 0; y < hot->height(); ++y)
        for (int x = 0; x < hot->width(); ++x) {
            // Alpha must match at every pixel because both looks are cut by the one mask; only the
            // colour may differ.
            EXPECT_EQ(alpha(hot->pixel(x, y)), alpha(idle->pixel(x, y)));
            differing += hot->pixel(x, y) != idle->pixel(x, y);
        }
    // More than a third of the pixels must change. For the 48 by 48 settings picture that is more
    // than 2304 / 3 = 768.
    EXPECT_GT(differing, hot->width() * hot->height() / 3);
}

TEST_F(NamedPicturesTest, SeparateMaskGivesTheCoverage) {
    // A picture with a separate mask must carry it as a mask and report transparent() as 0.
    for (Getter g : {&vx::settings, &vx::settingscopy, &vx::iconsearchpic, &vx::vaultrixsplash}) {
        const vx::PicturePtr pic = g();
        ASSERT_TRUE(pic->hasMask());
        EXPECT_EQ(pic->transparent(), 0);
    }
    const vx::PicturePtr pic = vx::settings(), mask = vx::settingsmask();
    // The mask picture itself is plain, with no mask of its own.
    EXPECT_FALSE(mask->hasMask());
    for (int y = 0; y < pic->height(); ++y)
        for (int x = 0; x < pic->width(); ++x)
            ASSERT_NEAR(alpha(pic->pixel(x, y)), 255 - red(mask->pixel(x, y)), 1) << x << "," << y;
    EXPECT_EQ(alpha(pic->pixel(0, 0)), 0);        // outside the rounded tile
    EXPECT_EQ(alpha(pic->pixel(24, 24)), 255);    // inside it
    EXPECT_EQ(alpha(vx::wbglister()->pixel(250, 75)), 255);  // backdrops cover their window
}

// The other two rules: white as the transparent colour without a mask object, and no transparency
// at all.
TEST_F(NamedPicturesTest, WhiteTransparentAndOwnMask) {
    const vx::PicturePtr db = vx::iconVRXdb();
    // transparent() is 1 for the white-transparent rule, where iconFile below gives 0.
    EXPECT_EQ(db->transparent(), 1);
    EXPECT_FALSE(db->hasMask());
    EXPECT_EQ(alpha(db->pixel(0, 0)), 0);     // white corner
    EXPECT_EQ(alpha(db->pixel(8, 8)), 255);   // the drawing

    const vx::PicturePtr file = vx::iconFile();
    EXPECT_EQ(file->transparent(), 0);
    EXPECT_FALSE(file->hasMask());

    // A picture that is its own mask: dark ink shows, white vanishes.
    const vx::PicturePtr mini = vx::minicasesens();
    // A picture masked by itself still reports a mask.
    ASSERT_TRUE(mini->hasMask());
    for (int y = 0; y < mini->height(); ++y)
        for (int x = 0; x < mini->width(); ++x) {
            const std::uint32_t px = mini->pixel(x, y);
            // Alpha is 255 minus the pixel's own grey, within 2, so the darker the ink the more it
            // covers.
            ASSERT_NEAR(alpha(px), 255 - grey(px), 2) << x << "," << y;
        }
}

TEST_F(NamedPicturesTest, ReleaseThenGetLoadsAgain) {
    const vx::PicturePtr before = vx::settingscopy();
    vx::releaseNamedPictures();
    const vx::PicturePtr after = vx::settingscopy();
    ASSERT_TRUE(after);
    // A new object, since the release dropped the cached one while before still points at the old
    // one.
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->hasMask());
    EXPECT_EQ(after->width(), 48);
    // The reloaded picture is cached again, exactly as on the first load.
    EXPECT_EQ(vx::settingscopy(), after);
}

TEST_F(NamedPicturesTest, MissingResourcesFollowTheirRule) {
    // A resource number with no picture behind it, tried under each mask rule in turn.
    constexpr int kMissing = 9999;
    {   // no mask: nothing, tried again on the next call
        vx::NamedPictureSlot slot(kMissing, vx::PictureMask::None);
        EXPECT_EQ(slot.get(), nullptr);
        EXPECT_EQ(slot.get(), nullptr);
        // A missing picture with no mask is not remembered, so loaded() stays false and the next
        // get() tries again.
        EXPECT_FALSE(slot.loaded());
    }
    {   // own mask: nothing
        vx::NamedPictureSlot slot(kMissing, vx::PictureMask::Itself);
        EXPECT_EQ(slot.get(), nullptr);
    }
    {   // its mask exists but the picture does not: an error, every time
        vx::NamedPictureSlot slot(kMissing, vx::PictureMask::MaskPicture, &vx::settingsmask);
        // A picture that should have a mask but is missing throws NilObjectException on every call
        // rather than returning null.
        EXPECT_THROW(slot.get(), vx::NilObjectException);
        EXPECT_THROW(slot.get(), vx::NilObjectException);
    }
    {
        vx::NamedPictureSlot slot(kMissing, vx::PictureMask::WhiteTransparent);
        EXPECT_THROW(slot.get(), vx::NilObjectException);
    }
    {   // the mask picture is missing: the picture stays unmasked, cached
        // Resource 191 loads, but its mask getter returns an empty pointer. The unary plus turns
        // the captureless lambda into a plain function pointer.
        vx::NamedPictureSlot slot(191, vx::PictureMask::MaskPicture, +[] { return vx::PicturePtr(); });
        const vx::PicturePtr pic = slot.get();
        ASSERT_TRUE(pic);
        EXPECT_FALSE(pic->hasMask());
        // The unmasked fallback is cached like any loaded picture.
        EXPECT_EQ(slot.get(), pic);
    }
}

TEST_F(NamedPicturesTest, PainterCompositesApplyTheirMasks) {
    // The stop button: its own mask hides the white cross; the hover mask shows the disc.
    const vx::PicturePtr normal = vx::composeMasked(14, 14, *vx::stopicon(), vx::stopicon().get());
    const vx::PicturePtr hover = vx::composeMasked(14, 14, *vx::stopicon(), vx::stopiconmaskover().get());
    EXPECT_EQ(alpha(normal->pixel(7, 7)), 0);
    // A point on the disc's edge is only partly covered: alpha lies strictly between 0 and 255.
    EXPECT_GT(alpha(normal->pixel(7, 2)), 0);
    EXPECT_LT(alpha(normal->pixel(7, 2)), 255);
    // Under the hover mask the centre is fully covered, while the corner stays clear.
    EXPECT_EQ(alpha(hover->pixel(7, 7)), 255);
    EXPECT_EQ(alpha(hover->pixel(0, 0)), 0);

    // A list-cell icon drawn through its mask; the composite is larger than nothing drawn.
    const vx::PicturePtr cell = vx::composeMasked(25, 17, *vx::visvisiblepic(), vx::visvisiblemask().get());
    // The composite takes the requested size, 25 by 17, the size of the list-cell pictures.
    EXPECT_EQ(cell->width(), 25);
    EXPECT_EQ(alpha(cell->pixel(0, 0)), 0);
    EXPECT_EQ(alpha(cell->pixel(12, 8)), 255);
    // composeMasked returns a new picture, not the cached source.
    EXPECT_NE(cell, vx::visvisiblepic());
}

} // namespace
