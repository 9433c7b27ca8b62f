#pragma once
#include <optional>
#include <string>
#include <vector>

#include "images/track_flux.h"
#include "report/report_facts.h"

// What a read says of the disk and of the drive beyond its sectors: findings, and the page's words for them.
namespace report {

// From the flux: a 2HD disk, a drive turning off speed, no index pulse.
std::vector<Finding> flux_findings(const std::vector<images::TrackFlux>& flux);
// The same, in the page's words.
std::vector<std::string> flux_diagnosis(const std::vector<images::TrackFlux>& flux);

// The share read well of each cylinder, in the order the read took them, falls the way a head does that clogs as
// it reads (a mouldy floppy): the finding that says so, when it does.
// Its numbers: the sectors read well and the sectors of each quarter of the read, cylinders of sectors_each.
std::optional<Finding> clogging_along_the_read(const std::vector<double>& shares, int sectors_each = 16);
// The same in the page's words, or "".
std::string fall_along_the_read(const std::vector<double>& shares);

// Of disks in the order they were read, the one at which a fall of their shares read well, floppy after floppy,
// is clear: the drive's head, not the floppies, is then the likely cause. -1 while no fall is clear; a share below
// 0 (a disk not read) is passed over.
int head_clog_from(const std::vector<double>& shares);

// A finding as the page says it: a sentence, which begins with the name of its kind where it has one ("2HD: ",
// "blank: ", "speed off: "...).
std::string page_words(const Finding& finding);

// A finding as the index says it beside its disk, in a few words.
std::string index_words(const Finding& finding);
// The row's why and notice in the index's words, from its findings: what the state needs said, and what a person
// should act on before the next floppy (a head that clogged).
void word_row(DiskRow& row);

// The name a kind of finding has in the index's file; nullptr for none.
const char* finding_name(FindingKind kind);
// The kind of that name, or false.
bool finding_kind_named(const std::string& name, FindingKind& kind);

// "cylinder 2 sector 4, 5 and 6; cylinder 11 sector 2": sectors by cylinder, in the order given.
std::string places_text(const std::vector<SectorPlace>& places);

}  // namespace report
