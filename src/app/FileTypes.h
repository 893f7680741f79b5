#pragma once
// The four document file types: the catalogue type, whose files the program creates
// and opens, and three generic ones through which it accepts any file, disks and
// folders (drops and dialog filters name a type by its name text).

#include "platform/FileItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct FileType {
    std::string name;
    std::vector<std::string> extensions;  // one or none
    std::string macType;
    std::string macCreator;
};

namespace FileTypes {

// Makes the four types known by name (drops, dialog filters). Called once at start,
// before the application object exists; calling it again changes nothing.
void InitFileTypes();

const FileType& pVaultrixDatabase();  // "Vaultrix database", ".vrx", BINA / VtRx
const FileType& pSpecialAny();        // "special/any", ????/????
const FileType& pSpecialDisk();       // "special/disk", disk / MACS
const FileType& pSpecialFolder();     // "special/folder", fold / MACS

// The four in creation order.
const std::vector<FileType>& all();

// The name ends in ".vrx", letter case ignored.
bool hasCatalogueExtension(std::string_view name);

// An item handed to the program (opened from the desktop, dropped on a window) is a
// catalogue when its Mac type and creator are "BINA" and "VtRx" or its name ends in
// ".vrx". A folder is never a catalogue, whatever its name: it is listed instead.
bool isCatalogue(const FileItem& item);

} // namespace FileTypes

} // namespace vx
