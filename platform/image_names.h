#pragma once

// How a disk image and its volume are named: by the user (IMAGE@@OFFSET, VELLMORA_DRIVE naming an
// image), and to the restart (VELLMORA_IMAGE_VOLUME); and what the restart's emulator makes of
// them: how DOSBox 0.74 mounts the volume, so that the restart reads no partition table of its own.

#include <string>
#include <string_view>
#include <vector>

#include "platform/image_drive.h"

namespace vellmora::platform {

// IMAGE@@OFFSET as the user writes it: the image's name and the offset. A name without "@@" and
// digits after its last one is the image's name as a whole.
VolumeChoice SplitImageName(std::string_view name, std::string& image);

// When VELLMORA_DRIVE names a disk image (IMAGE[@@OFFSET], whose IMAGE is there and no folder)
// rather than a folder: the image's name and the volume's offset.
bool DriveSettingNamesImage(std::string& image, VolumeChoice& choice);

// VELLMORA_IMAGE_VOLUME read back: a partition's number, or @@BYTES; false for anything else.
bool ReadVolumeName(std::string_view text, VolumeChoice& choice);

// The IMGMOUNT drive letter and options with which DOSBox mounts the volume of the image that
// choice names ("C -t hdd -fs fat -size 512,63,16,130", "A -t floppy"), or why DOSBox cannot mount
// it or would mount another volume (a line for the user that names the image). The image is only
// read: the run that asks may hold a card's device, and a journal beside the image is the reason.
std::string DosboxMountLine(const std::string& image, const VolumeChoice& choice,
                            std::string& line);

// The numbers of the image's FAT partitions, as --partition takes them; or why the image cannot
// be read. It is never written: a journal left beside it is the reason, not rolled back.
std::string FatPartitionNumbers(const std::string& image, std::vector<int>& numbers);

}  // namespace vellmora::platform
