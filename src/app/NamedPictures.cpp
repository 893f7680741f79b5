/*
 * Holds one cache slot per named picture in a table built on first use. The macro list gives each
 * picture its resource number, mask rule and mask getter. From that list the index enum, the slot
 * table and the getters are generated in the same order, so a getter's index names its own slot. A
 * slot's load may call another getter for the mask, so a mask picture is cached in its own slot as
 * well. releaseNamedPictures empties every slot, and the next call reloads.
 */
#include "app/NamedPictures.h"

#include "platform/Exceptions.h"

#include <array>
#include <string>

namespace vx {

PicturePtr NamedPictureSlot::get() {
    // A cached picture is returned at once with no mask step, so a mask is applied only on the
    // load that fills the slot.
    if (picture_)
        return picture_;
    // Stored even when nothing was read: the mask steps below look at the slot.
    picture_ = loadPictureResource(resource_);
    // The release hook is registered only after a successful load; a missing picture leaves the
    // slot empty, and the next get loads again.
    if (picture_)
        releaseBeforeApplicationEnds(&releaseNamedPictures);
    switch (rule_) {
    case PictureMask::None:
        break;
    case PictureMask::Itself:
        // A missing picture stays nothing (asking the slot again would only recurse).
        if (picture_)
            drawIntoMask(*picture_, *picture_);
        break;
    case PictureMask::MaskPicture: {
        // The mask getter fills the mask's own slot before the picture is checked, so the mask
        // stays cached even when the picture then throws.
        const PicturePtr mask = maskGetter_ ? maskGetter_() : nullptr;
        if (!mask)
            break;  // shown unmasked; the picture itself stays cached
        // This check is reached only with a mask in hand: a missing picture whose mask is also
        // missing returns nullptr instead of throwing. The throw leaves the slot empty.
        if (!picture_)
            throw NilObjectException("named picture " + std::to_string(resource_) + " is missing");
        drawIntoMask(*picture_, *mask);
        break;
    }
    case PictureMask::WhiteTransparent:
        // Unlike MaskPicture, a missing picture throws here whatever else exists; nothing is
        // cached, so the next call tries the resource again.
        if (!picture_)
            throw NilObjectException("named picture " + std::to_string(resource_) + " is missing");
        setWhiteTransparent(*picture_);
        break;
    }
    return picture_;
}

namespace {

// name, resource number, mask rule, mask picture getter
#define VX_NAMED_PICTURES(X) \
    X(minicasesens, 174, Itself, nullptr) \
    X(minicasenosens, 175, Itself, nullptr) \
    X(iconsearchpic, 185, MaskPicture, &iconsearchmask) \
    X(iconsearchmask, 186, None, nullptr) \
    X(iconbrowsepic, 187, MaskPicture, &iconbrowsemask) \
    X(iconbrowsemask, 188, None, nullptr) \
    X(platformalinuxpic, 189, None, nullptr) \
    X(iconVRXdb, 190, WhiteTransparent, nullptr) \
    X(iconFile, 191, None, nullptr) \
    X(iconFolder, 192, None, nullptr) \
    X(iconDisk, 193, None, nullptr) \
    X(iconMotherDIR, 194, None, nullptr) \
    X(iconAlias, 195, None, nullptr) \
    X(settings, 237, MaskPicture, &settingsmask) \
    X(settingscopy, 238, MaskPicture, &settingsmask) \
    X(settingsmask, 239, None, nullptr) \
    X(addnewdisk, 240, MaskPicture, &addnewdiskmask) \
    X(addnewdiskcopy, 241, MaskPicture, &addnewdiskmask) \
    X(addnewdiskmask, 242, None, nullptr) \
    X(createnewdatabase, 243, MaskPicture, &createnewdatabasemask) \
    X(createnewdatabasecopy, 244, MaskPicture, &createnewdatabasemask) \
    X(createnewdatabasemask, 245, None, nullptr) \
    X(removedatabase, 246, MaskPicture, &removedatabasemask) \
    X(removedatabasecopy, 247, MaskPicture, &removedatabasemask) \
    X(removedatabasemask, 248, None, nullptr) \
    X(opendatabase, 249, MaskPicture, &opendatabasemask) \
    X(opendatabasecopy, 250, MaskPicture, &opendatabasemask) \
    X(opendatabasemask, 251, None, nullptr) \
    X(casenosens, 252, MaskPicture, &casenosensmask) \
    X(casenosenscopy, 253, MaskPicture, &casenosensmask) \
    X(casenosensmask, 254, None, nullptr) \
    X(casesens, 255, MaskPicture, &casesensmask) \
    X(casesenscopy, 256, MaskPicture, &casesensmask) \
    X(casesensmask, 257, None, nullptr) \
    X(searchbasic, 258, MaskPicture, &searchbasicmask) \
    X(searchbasiccopy, 259, MaskPicture, &searchbasicmask) \
    X(searchbasicmask, 260, None, nullptr) \
    X(searchfiles, 261, MaskPicture, &searchfilesmask) \
    X(searchfilescopy, 262, MaskPicture, &searchfilesmask) \
    X(searchfilesmask, 263, None, nullptr) \
    X(searchdirs, 264, MaskPicture, &searchdirsmask) \
    X(searchdirscopy, 265, MaskPicture, &searchdirsmask) \
    X(searchdirsmask, 266, None, nullptr) \
    X(searchsql, 267, MaskPicture, &searchsqlmask) \
    X(searchsqlcopy, 268, MaskPicture, &searchsqlmask) \
    X(searchsqlmask, 269, None, nullptr) \
    X(sqlhelp, 270, MaskPicture, &sqlhelpmask) \
    X(sqlhelpcopy, 271, MaskPicture, &sqlhelpmask) \
    X(sqlhelpmask, 272, None, nullptr) \
    X(wbglister, 273, MaskPicture, &wbglistermask) \
    X(stopicon, 274, None, nullptr) \
    X(stopiconmaskover, 275, None, nullptr) \
    X(wbglistermask, 278, None, nullptr) \
    X(vaultrixsplash, 279, MaskPicture, &vaultrixsplashmask) \
    X(vaultrixsplashmask, 280, None, nullptr) \
    X(wbgporter, 281, MaskPicture, &wbgportermask) \
    X(wbgportermask, 282, None, nullptr) \
    X(wbgpreferences, 283, MaskPicture, &wbgpreferencesmask) \
    X(wbgpreferencesmask, 284, None, nullptr) \
    X(SQLfunctions, 285, MaskPicture, &SQLfunctionsmask) \
    X(SQLfunctionsmask, 286, None, nullptr) \
    X(about, 287, MaskPicture, &aboutmask) \
    X(aboutmask, 288, None, nullptr) \
    X(spotlight_pic, 291, MaskPicture, &spotlight_mask) \
    X(spotlight_picbw, 292, MaskPicture, &spotlight_mask) \
    X(spotlight_mask, 293, None, nullptr) \
    X(platformalinuxmask, 294, None, nullptr) \
    X(platformawinpic, 295, None, nullptr) \
    X(platformawinmask, 296, None, nullptr) \
    X(platformamacpic, 297, None, nullptr) \
    X(platformamacmask, 298, None, nullptr) \
    X(visvisiblepic, 299, None, nullptr) \
    X(visvisiblemask, 300, None, nullptr) \
    X(visinvisiblemask, 301, None, nullptr) \
    X(visinvisiblepic, 302, None, nullptr) \
    X(platformaspotlightpic, 303, None, nullptr) \
    X(platformaspotlightmask, 304, None, nullptr)

// There is one enumerator per macro entry, in list order; Count is the number of named pictures
// and sizes the slot array.
enum class Id {
#define VX_ID(name, number, rule, mask) name,
    VX_NAMED_PICTURES(VX_ID)
#undef VX_ID
    Count
};

// The process-wide cache slots, one per named picture.
std::array<NamedPictureSlot, std::size_t(Id::Count)>& slots() {
    // Built once, on the first call, from the same list in the same order as Id, so Id::name is
    // the index of name's slot. The mask getters are the generated getter functions, called only
    // later from get.
    static std::array<NamedPictureSlot, std::size_t(Id::Count)> table{{
#define VX_SLOT(name, number, rule, mask) NamedPictureSlot(number, PictureMask::rule, mask),
        VX_NAMED_PICTURES(VX_SLOT)
#undef VX_SLOT
    }};
    return table;
}

} // namespace

// Each generated getter forwards to its slot. For example, iconsearchpic() reads slot
// Id::iconsearchpic, which loads resource 185 and masks it with iconsearchmask(), resource 186.
#define VX_GETTER(name, number, rule, mask) \
    PicturePtr name() { return slots()[std::size_t(Id::name)].get(); }
VX_NAMED_PICTURES(VX_GETTER)
#undef VX_GETTER

void releaseNamedPictures() {
    // Only the cached pictures are dropped; resource numbers, rules and mask getters stay, so each
    // slot reloads on its next get.
    for (NamedPictureSlot& slot : slots())
        slot.release();
}

} // namespace vx
