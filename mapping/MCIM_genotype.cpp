// Superior-genotype prediction of MCIM.
//
// The prediction is not in this build yet: each operation refuses to run with
// a clear message rather than leave the genotype lists silently empty.

#include "mapping/MCIM.h"

void MCIM::SupGenPre()
{
    throw "Superior-genotype prediction is not available in this build! MCIM::SupGenPre";
}

void MCIM::InitGen()
{
    throw "Superior-genotype prediction is not available in this build! MCIM::InitGen";
}

double MCIM::CalcuGenVal(const std::vector<long>&, const std::vector<double>&,
                         const std::vector<double>&, const std::vector<double>&,
                         const std::vector<double>&, const std::vector<double>&,
                         const std::vector<double>&, const std::vector<std::vector<long>>&) const
{
    throw "Genotypic values are not available in this build! MCIM::CalcuGenVal";
}

void MCIM::CalcuParentGenVal(const std::vector<std::vector<long>>&,
                             const std::vector<std::vector<double>>&,
                             const std::vector<std::vector<double>>&,
                             const std::vector<std::vector<double>>&,
                             const std::vector<std::vector<double>>&,
                             const std::vector<std::vector<double>>&,
                             const std::vector<std::vector<double>>&,
                             const std::vector<std::vector<std::vector<long>>>&,
                             std::vector<double>&)
{
    throw "Genotypic values are not available in this build! MCIM::CalcuParentGenVal";
}

void MCIM::SupLinePre(const std::vector<std::vector<long>>&,
                      const std::vector<std::vector<double>>&,
                      const std::vector<std::vector<double>>&,
                      const std::vector<std::vector<double>>&,
                      const std::vector<std::vector<double>>&,
                      const std::vector<std::vector<double>>&,
                      const std::vector<std::vector<double>>&,
                      const std::vector<std::vector<std::vector<long>>>&, std::vector<double>&,
                      std::vector<std::vector<long>>&, bool)
{
    throw "Superior-line search is not available in this build! MCIM::SupLinePre";
}

long MCIM::DetermQTLGenSL(long, double, double&, bool)
{
    throw "Superior-line search is not available in this build! MCIM::DetermQTLGenSL";
}

void MCIM::OutputSupGen(long, long)
{
    throw "The genotype blocks are not available in this build! MCIM::OutputSupGen";
}

void MCIM::OutputQTLGen(long, std::ostream&, long)
{
    throw "The genotype blocks are not available in this build! MCIM::OutputQTLGen";
}
