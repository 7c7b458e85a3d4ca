#include "mapping/mk_slct_DE.h"

mk_slct_DE::mk_slct_DE(data* popu) : mk_slct(popu), mk_slct_D(), mk_slct_E() {}

mk_slct_DE::mk_slct_DE() : mk_slct(), mk_slct_D(), mk_slct_E() {}

mk_slct_DE::~mk_slct_DE() = default;

void mk_slct_DE::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    if (_U[t].empty())
        throw "No environment design to cross the interval with! mk_slct_DE::ItvlCoeffMat";
    Matrix markers;
    mk_slct_D::ItvlCoeffMat(t, itvl, markers);
    MatFunc::inter_coeff(_U[t], markers, block);
}
