// LinkageCreator: the factory of the map builders.  It reads the marker data
// file and chooses the builder from its population kind and from whether
// both sexes recombine:
//   both sexes recombine: DH -> CrossDH, RI lines -> CrossRI, every other
//   kind -> CrossElse;
//   one sex without crossing-over: F2 family -> NocrossF2, backcross to P1
//   -> NocrossBC1; other kinds have no model and are refused.
// No state; the caller owns both objects it returns.
#pragma once

#include <memory>
#include <string>

#include "linkage/Linkage.h"
#include "linkage/mk_data.h"

class LinkageCreator {
public:
    // Reads the marker data file into mk (replacing what it held) and returns
    // a new builder of the matching class, not yet initialised.
    static std::unique_ptr<Linkage> MallocLinkage(const std::string& file, std::unique_ptr<mk_data>& mk);
};
