#pragma once
// The named pictures: the program's fixed artwork, each under a name and a fixed resource
// number. A getter reads its picture (and applies its mask) on the first call and returns
// that same object on every later call, so callers may compare a control's or a row's
// picture with a getter's result by identity; that comparison is how several windows
// keep state (the search mode, the case mode, a row's kind). Callers never change a
// named picture.
//
// Getters run on the main thread and inside cooperative threads; a call on a loaded
// picture only tests its slot. A missing resource gives nullptr (tried again on the next
// call). A missing mask picture leaves its picture unmasked for the rest of the run. A
// picture that is missing while its mask picture exists, and a missing picture whose
// white is transparent, raise NilObjectException.

#include "platform/Picture.h"

namespace vx {

// SQL maker case toggles, 10 x 10, each its own mask.
PicturePtr minicasesens();
PicturePtr minicasenosens();

// Tab icons, 16 x 16, and their masks.
PicturePtr iconsearchpic();
PicturePtr iconsearchmask();
PicturePtr iconbrowsepic();
PicturePtr iconbrowsemask();

// Row icons of lists, 16 x 16 (identity tells a row's kind). iconVRXdb's white is
// transparent; the others carry their own transparency.
PicturePtr iconVRXdb();
PicturePtr iconFile();
PicturePtr iconFolder();
PicturePtr iconDisk();
PicturePtr iconMotherDIR();
PicturePtr iconAlias();

// Picture buttons: highlighted look, idle look ("copy"), their shared mask. Toolbar
// 48 x 48 (settings, addnewdisk), catalogue pane 40 x 40, search bar 32 x 32.
PicturePtr settings();
PicturePtr settingscopy();
PicturePtr settingsmask();
PicturePtr addnewdisk();
PicturePtr addnewdiskcopy();
PicturePtr addnewdiskmask();
PicturePtr createnewdatabase();
PicturePtr createnewdatabasecopy();
PicturePtr createnewdatabasemask();
PicturePtr removedatabase();
PicturePtr removedatabasecopy();
PicturePtr removedatabasemask();
PicturePtr opendatabase();
PicturePtr opendatabasecopy();
PicturePtr opendatabasemask();
PicturePtr casenosens();
PicturePtr casenosenscopy();
PicturePtr casenosensmask();
PicturePtr casesens();
PicturePtr casesenscopy();
PicturePtr casesensmask();
PicturePtr searchbasic();
PicturePtr searchbasiccopy();
PicturePtr searchbasicmask();
PicturePtr searchfiles();
PicturePtr searchfilescopy();
PicturePtr searchfilesmask();
PicturePtr searchdirs();
PicturePtr searchdirscopy();
PicturePtr searchdirsmask();
PicturePtr searchsql();
PicturePtr searchsqlcopy();
PicturePtr searchsqlmask();
PicturePtr sqlhelp();
PicturePtr sqlhelpcopy();
PicturePtr sqlhelpmask();

// Stop button of a tab, 14 x 14: the icon (drawn on white) and the hover mask; the
// button's painter applies the masks (composeMasked).
PicturePtr stopicon();
PicturePtr stopiconmaskover();

// Window backdrops at their windows' sizes (lister 500 x 150, import/export 400 x 150,
// preferences 500 x 305, database functions 400 x 250), the splash (472 x 288) and the
// about picture (134 x 134), each with its mask.
PicturePtr wbglister();
PicturePtr wbglistermask();
PicturePtr vaultrixsplash();
PicturePtr vaultrixsplashmask();
PicturePtr wbgporter();
PicturePtr wbgportermask();
PicturePtr wbgpreferences();
PicturePtr wbgpreferencesmask();
PicturePtr SQLfunctions();
PicturePtr SQLfunctionsmask();
PicturePtr about();
PicturePtr aboutmask();

// Spotlight option, 24 x 24: on, off, their shared mask.
PicturePtr spotlight_pic();
PicturePtr spotlight_picbw();
PicturePtr spotlight_mask();

// List-cell icons, 25 x 17, with the masks their painter applies itself.
PicturePtr platformalinuxpic();
PicturePtr platformalinuxmask();
PicturePtr platformawinpic();
PicturePtr platformawinmask();
PicturePtr platformamacpic();
PicturePtr platformamacmask();
PicturePtr platformaspotlightpic();
PicturePtr platformaspotlightmask();
PicturePtr visvisiblepic();
PicturePtr visvisiblemask();
PicturePtr visinvisiblepic();
PicturePtr visinvisiblemask();
// Drops every cached picture. The application calls it after its event loop has ended;
// it also runs by itself when the GUI application object goes away. A getter called
// afterwards loads its picture again (a new object).
void releaseNamedPictures();

// How a named picture is given its transparency when it is loaded.
enum class PictureMask { None, Itself, MaskPicture, WhiteTransparent };

// The cache slot of one named picture: what every getter above is made of.
class NamedPictureSlot {
public:
    NamedPictureSlot(int resource, PictureMask rule, PicturePtr (*maskGetter)() = nullptr)
        : resource_(resource), rule_(rule), maskGetter_(maskGetter) {}

    // The cached picture, loading it first when the slot is empty.
    PicturePtr get();
    // Empties the slot.
    void release() { picture_.reset(); }
    bool loaded() const { return picture_ != nullptr; }

private:
    int resource_;
    PictureMask rule_;
    PicturePtr (*maskGetter_)();
    PicturePtr picture_;
};

} // namespace vx
