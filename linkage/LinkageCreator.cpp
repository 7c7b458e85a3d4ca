#include "linkage/LinkageCreator.h"

#include <sstream>

#include "linkage/CrossDH.h"
#include "linkage/CrossElse.h"
#include "linkage/CrossRI.h"
#include "linkage/NocrossBC1.h"
#include "linkage/NocrossF2.h"

std::unique_ptr<Linkage> LinkageCreator::MallocLinkage(const std::string& file, std::unique_ptr<mk_data>& mk)
{
    mk = std::make_unique<mk_data>(file);
    const long kind = mk->PopuType();
    if (mk->HaveCrossOver()) {
        if (kind == 1) return std::make_unique<CrossDH>();
        if (kind == 2) return std::make_unique<CrossRI>();
        return std::make_unique<CrossElse>();
    }
    if (kind == 3) return std::make_unique<NocrossF2>();
    if (kind == 4) return std::make_unique<NocrossBC1>();
    // The backcross model would give every marker of another kind the wrong
    // ratios, and the segregation filter would then remove them all.
    std::ostringstream os;
    os << "Marker data file \"" << file << "\": a map of population \"" << mk->popu_name()
       << "\" with sex codes 1 and 2 (no crossing-over in one sex) can not be built; "
          "such maps are built for F2 (F2, IF2DH, IF2RI, RIX) and backcrosses to P1 (B1, BC1)";
    os << "!";
    throw os.str();
}
