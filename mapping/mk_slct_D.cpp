/*
 * Builds a four-column interval design from stored marker codes; uses_mk_D answers true so that
 * init prepares the dominance columns read here.
 */
#include "mapping/mk_slct_D.h"

#include <sstream>
#include <string>

mk_slct_D::mk_slct_D(data* popu) : mk_slct(popu) {}

mk_slct_D::mk_slct_D() : mk_slct() {}

bool mk_slct_D::uses_mk_D() const
{
    return true;
}

mk_slct_D::~mk_slct_D() = default;

void mk_slct_D::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    // Interval 4 reads columns 3 and 4, so with 5 markers it is the last one accepted.
    if (itvl < 1 || itvl >= _mk_num) {
        std::ostringstream os;
        os << "Interval " << itvl << " is not a marker interval of the map! mk_slct_D::ItvlCoeffMat";
        throw os.str();
    }
    block.resize(4);
    block[0] = _X_mk_A[t][itvl - 1];
    block[1] = _X_mk_A[t][itvl];
    block[2] = _X_mk_D[t][itvl - 1];
    block[3] = _X_mk_D[t][itvl];
}
