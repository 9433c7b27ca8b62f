#pragma once
#include <string>
#include <vector>

#include "images/track_flux.h"

// What a read says of the disk and of the drive beyond its sectors: each a sentence for the page.
namespace report {

// From the flux: a 2HD disk, a drive turning off speed, no index pulse.
std::vector<std::string> flux_diagnosis(const std::vector<images::TrackFlux>& flux);

// The share read well of each cylinder, in the order the read took them, falls the way a head does that clogs as
// it reads (a mouldy floppy): the sentence that says so, or "" when it does not.
std::string fall_along_the_read(const std::vector<double>& shares);

// Of disks in the order they were read, the one at which a fall of their shares read well, floppy after floppy,
// is clear: the drive's head, not the floppies, is then the likely cause. -1 while no fall is clear; a share below
// 0 (a disk not read) is passed over.
int head_clog_from(const std::vector<double>& shares);

}  // namespace report
