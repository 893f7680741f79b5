/*
 * Gives each tab list its out-of-line destructor and makes new control-set members tablistboxes.
 */
#include "engines/tablistbox.h"

#include "engines/browserE.h"
#include "engines/searchRobot.h"

namespace vx {

tablistbox::~tablistbox() = default;

std::unique_ptr<ListBox> tablistbox::newOfKind(Window& owner) const { return std::make_unique<tablistbox>(owner); }

} // namespace vx
