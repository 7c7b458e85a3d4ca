#include "mapping/mk_slct_E.h"

#include <sstream>
#include <string>

mk_slct_E::mk_slct_E(data* popu) : mk_slct(popu) {}

mk_slct_E::mk_slct_E() : mk_slct() {}

mk_slct_E::~mk_slct_E() = default;

void mk_slct_E::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    if (itvl < 1 || itvl >= _mk_num) {
        std::ostringstream os;
        os << "Interval " << itvl << " is not a marker interval of the map! mk_slct_E::ItvlCoeffMat";
        throw os.str();
    }
    if (_U[t].empty())
        throw "No environment design to cross the interval with! mk_slct_E::ItvlCoeffMat";
    const Matrix markers = {_X_mk_A[t][itvl - 1], _X_mk_A[t][itvl]};
    MatFunc::inter_coeff(_U[t], markers, block);
}
