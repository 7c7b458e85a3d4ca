/*
 * Collects pointers to the additive and dominance columns of an interval and has CrossEnv multiply
 * them by the environment columns, without copying the marker codes first.
 */
#include "mapping/mk_slct_DE.h"

#include <sstream>
#include <string>

// The most derived class initialises a virtual base, so popu must be passed to mk_slct here.
mk_slct_DE::mk_slct_DE(data* popu) : mk_slct(popu), mk_slct_D(), mk_slct_E() {}

mk_slct_DE::mk_slct_DE() : mk_slct(), mk_slct_D(), mk_slct_E() {}

mk_slct_DE::~mk_slct_DE() = default;

void mk_slct_DE::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    if (itvl < 1 || itvl >= _mk_num) {
        std::ostringstream os;
        os << "Interval " << itvl << " is not a marker interval of the map! mk_slct_DE::ItvlCoeffMat";
        throw os.str();
    }
    if (_U[t].empty())
        throw "No environment design to cross the interval with! mk_slct_DE::ItvlCoeffMat";
    // The four columns of mk_slct_D, each crossed with the environments.
    const std::vector<double>* markers[4] = {&_X_mk_A[t][itvl - 1], &_X_mk_A[t][itvl],
                                             &_X_mk_D[t][itvl - 1], &_X_mk_D[t][itvl]};
    // With 3 environment columns, block receives 4 * 3 = 12 columns.
    CrossEnv(_U[t], markers, 4, block);
}
