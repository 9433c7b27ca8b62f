/*
 * Builds a floppy's identity from its reads in their given order, or its one source, preferring
 * hashes to paths.
 */
#include "images/provenance.h"

namespace images {

std::string Provenance::identity() const {
  if (!reads.empty()) {
    std::string joined = "reads";
    for (const SourceFile& read : reads) joined += ":" + (read.sha256.empty() ? read.path : read.sha256);
    return joined;
  }
  return source.sha256.empty() ? source.format + ":" + source.path : "sha256:" + source.sha256;
}

}  // namespace images
