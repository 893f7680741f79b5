/*
 * Keeps the four file types in one table built on first use and registers them by name.
 * isCatalogue judges an item first by its resolved kind, then by its Mac type and creator, then by
 * its name.
 */
#include "app/FileTypes.h"

#include "platform/Dialogs.h"

#include <optional>

namespace vx::FileTypes {

namespace {

const std::vector<FileType>& types() {
    // The accessors below index this vector, so its order (catalogue, any, disk, folder) must stay
    // as it is.
    static const std::vector<FileType> t{
        {"Vaultrix database", {".vrx"}, "BINA", "VtRx"},
        {"special/any", {}, "????", "????"},
        {"special/disk", {}, "disk", "MACS"},
        {"special/folder", {}, "fold", "MACS"},
    };
    return t;
}

// Only ASCII letters are lowered; any other byte is compared unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

void InitFileTypes() {
    for (const FileType& t : types())
        registerFileType(t.name, t.extensions);
}

const FileType& pVaultrixDatabase() { return types()[0]; }
const FileType& pSpecialAny() { return types()[1]; }
const FileType& pSpecialDisk() { return types()[2]; }
const FileType& pSpecialFolder() { return types()[3]; }
const std::vector<FileType>& all() { return types(); }

bool hasCatalogueExtension(std::string_view name) {
    static constexpr std::string_view ext = ".vrx";
    if (name.size() < ext.size())
        return false;
    // Example: "Home.VRX" gives the tail ".VRX", which is lowered to ".vrx" and matches; "vrx" is
    // shorter than four characters and fails at once.
    std::string_view tail = name.substr(name.size() - ext.size());
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (lower(tail[i]) != ext[i])
            return false;
    return true;
}

bool isCatalogue(const FileItem& item) {
    // A folder (or a link to one) named "x.vrx" cannot be searched: it is listed.
    if (std::optional<FileItem> target = item.Resolved(); target && target->Directory())
        return false;
    // An item with no resolved target is not refused here: it is judged by type, creator and name
    // like a file.
    const FileType& db = pVaultrixDatabase();
    if (item.MacType() == db.macType && item.MacCreator() == db.macCreator)
        return true;
    return hasCatalogueExtension(item.Name());
}

} // namespace vx::FileTypes
