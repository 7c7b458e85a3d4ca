// Effect estimation, variance components and heritabilities of MCIM.
//
// The estimation step of the pipeline is not in this build yet: each
// operation refuses to run with a clear message rather than leave the result
// lists silently empty.

#include "mapping/MCIM.h"

void MCIM::full_mdl(long)
{
    throw "Genetic effect estimation is not available in this build! MCIM::full_mdl";
}

void MCIM::O_QTLHeadLine(long, long, long)
{
    throw "The QTL effect table is not available in this build! MCIM::O_QTLHeadLine";
}

void MCIM::DivVarComp(long, Matrix&, std::vector<Matrix>&)
{
    throw "Variance components are not available in this build! MCIM::DivVarComp";
}

void MCIM::CalcuRC(long, Matrix&, std::vector<Matrix>&)
{
    throw "QTL heritabilities are not available in this build! MCIM::CalcuRC";
}

void MCIM::OutputRC(long, long)
{
    throw "The heritability block is not available in this build! MCIM::OutputRC";
}

void MCIM::OutputVarComp(long, long)
{
    throw "The variance-components block is not available in this build! MCIM::OutputVarComp";
}

double MCIM::VarComp(long, Hend3_ST*, Matrix&, std::vector<Matrix>&)
{
    throw "Variance components are not available in this build! MCIM::VarComp";
}

void MCIM::CalcuFixRC(long, double, Hend3_ST*, Matrix&, long, long, std::vector<double>&)
{
    throw "QTL heritabilities are not available in this build! MCIM::CalcuFixRC";
}

double MCIM::DivFixRC(long, double, Hend3_ST*, Matrix&, long, long, double&)
{
    throw "Variance shares are not available in this build! MCIM::DivFixRC";
}

void MCIM::InitFixEff()
{
    throw "Effect preparation is not available in this build! MCIM::InitFixEff";
}

void MCIM::AdjFixEff()
{
    throw "Effect preparation is not available in this build! MCIM::AdjFixEff";
}
